// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/InputFile.h"

#include <cstdint>
#include <string>
#include <vector>

/// One entry of an archive's central directory, with the ZIP64 sizes already folded in.
struct ZipEntry
{
    std::string name;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::string extra; ///< central extra fields, without the ZIP64 field
    std::string comment;
};

/// Reads the central directory of an existing archive and gives access to its entries' stored data.
class ZipReader
{
public:
    /// Opens and checks an archive; false with `error()` set when it is not a ZIP archive this program
    /// can update (damaged, split over several disks, unreadable).
    bool open(const std::string& path);

    const std::vector<ZipEntry>& entries() const { return m_entries; }
    /// Puts another listing of the same file in place of its central directory's (an earlier state of an
    /// archive that keeps its versions).
    void setEntries(std::vector<ZipEntry> entries);
    /// Where the central directory starts: every entry's data lies before it.
    uint64_t directoryOffset() const { return m_directoryOffset; }
    const std::string& comment() const { return m_comment; }
    const filesystem::FileStatus& status() const { return m_file.status(); }

    /// Offset of an entry's stored data and the extra fields of its local header; false when the local
    /// header is damaged.
    bool locateData(const ZipEntry& entry, uint64_t& dataOffset, std::string& localExtra);
    /// Reads stored bytes of the archive.
    bool readAt(void* buffer, size_t size, uint64_t offset) { return m_file.readAt(buffer, size, offset); }

    /// The same two, safe to call from several threads at once: the reason of a failure goes to `error`.
    bool dataOffset(const ZipEntry& entry, uint64_t& offset, std::string& error) const;
    bool readAt(void* buffer, size_t size, uint64_t offset, std::string& error) const
    {
        return m_file.readAt(buffer, size, offset, error);
    }

    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& reason);

    InputFile m_file;
    std::vector<ZipEntry> m_entries;
    std::string m_comment;
    std::string m_error;
    uint64_t m_directoryOffset = 0;
};
