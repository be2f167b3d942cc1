// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// A file opened for reading. Opening refuses anything that is not a regular file without blocking on it,
/// so a named pipe or a device among the selected files is reported rather than waited on.
class InputFile
{
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens a regular file (a symbolic link to one is followed); returns false with `error()` set.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    /// Status of the opened file.
    const filesystem::FileStatus& status() const { return m_status; }

    /// Reads up to `size` bytes at the current position (fewer only at the end); -1 on error.
    long long read(void* buffer, size_t size);
    /// Reads exactly `size` bytes at `offset`; false on error or a short file.
    bool readAt(void* buffer, size_t size, uint64_t offset);
    /// The same, safe to call from several threads at once: the reason of a failure goes to `error`.
    bool readAt(void* buffer, size_t size, uint64_t offset, std::string& error) const;

    /// Whether the file still has the size and modification time it had when it was opened: false when
    /// another program wrote to it meanwhile (or its status cannot be read), with `error()` set.
    bool unchangedSinceOpen();

    /// The reason of the last failure, in the system's words.
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_path;
    uint64_t m_position = 0;
    filesystem::FileStatus m_status;
    std::string m_error;
};
