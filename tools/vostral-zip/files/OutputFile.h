// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/// The new archive while it is written: a temporary file beside the target, buffered, that replaces the
/// target only by `commit`. Until then the target is untouched; `discard` (also run by the destructor)
/// removes the temporary file.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the temporary file beside `target` with the permissions `mode`; false with `error()` set.
    bool create(const std::string& target, uint32_t mode);

    /// Opens the existing file `target` itself for writing from `offset` on, for an archive updated in place:
    /// `commit` then cuts it where writing ended and flushes it, and `discard` only closes it (putting back
    /// what was overwritten is the caller's). False with `error()` set.
    bool openInPlace(const std::string& target, uint64_t offset);

    /// Appends bytes; false with `error()` set.
    bool write(const void* data, size_t size);
    bool write(const std::string& data) { return write(data.data(), data.size()); }
    /// Overwrites bytes already written (a header whose sizes were not known in advance); what reaches past
    /// the end extends the file, and writing goes on after it.
    bool patch(uint64_t offset, const std::string& data);
    /// Reads back `size` bytes written at `offset`; false with `error()` set.
    bool readAt(uint64_t offset, void* data, size_t size);
    /// Drops everything written from `offset` on (an entry whose file failed half-way).
    bool truncate(uint64_t offset);

    /// Bytes written so far: the offset of the next write.
    uint64_t offset() const { return m_offset; }

    /// Flushes the file to the disk, renames it over the target and flushes the folder. When it fails,
    /// `replaced()` tells whether the new file is in place all the same (only the folder flush failed).
    bool commit();
    bool replaced() const { return m_replaced; }
    void discard();

    const std::string& temporaryPath() const { return m_tempPath; }
    const std::string& error() const { return m_error; }

    /// Whether a file name is one of the temporary files this class creates (for any target).
    static bool isTemporary(const std::string& fileName);
    /// Removes a temporary file whose writer has gone: every writer holds a lock on its temporary file
    /// while it lives. A file that is locked, cannot be locked (a file system without locks) or is not a
    /// regular file stays. Returns whether it was removed.
    static bool removeIfAbandoned(const std::string& path);
    /// The pattern of the temporary file's name beside `target` ("XXXXXX" stands for what makes it
    /// unique); the target's name is shortened, at a character boundary, so that the whole fits in
    /// `nameMax` bytes.
    static std::string temporaryTemplate(const std::string& targetName, size_t nameMax);

private:
    bool flushBuffer();
    bool fail(const std::string& what, int error);

    int m_fd = -1;
    std::string m_target;
    std::string m_tempPath;
    std::string m_buffer;
    uint64_t m_offset = 0;
    bool m_replaced = false;
    bool m_inPlace = false;
    std::string m_error;
};
