// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip/ZipReader.h"

#include "zip/CentralDirectory.h"
#include "zip/ZipFormat.h"

#include <algorithm>

using namespace zipformat;

// Records the reason and empties the entry list, so a failed open never leaves a partial listing;
// returns false so callers can write `return fail(...)`.
bool ZipReader::fail(const std::string& reason)
{
    m_error = reason;
    m_entries.clear();
    return false;
}

bool ZipReader::open(const std::string& path)
{
    m_entries.clear();
    m_comment.clear();
    if (!m_file.open(path))
        return fail(m_file.error());
    const uint64_t fileSize = m_file.status().size;
    if (fileSize < EndSize)
        return fail("it is too short to be a ZIP archive");

    // The end record sits in the last 22 bytes plus at most 65,535 bytes of comment.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, EndSize + 0xffff);
    std::string tail(tailSize, '\0');
    if (!m_file.readAt(tail.data(), tail.size(), fileSize - tailSize))
        return fail(m_file.error());
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    long endPos = -1;
    // Scans backwards from the last place a 22-byte record fits, and accepts a signature only when
    // its comment length (offset 20) makes the record end exactly at the end of the file; e.g. a
    // 100-byte file with no comment matches at i = 78, since 78 + 22 + 0 = 100.
    for (long i = long(tailSize - EndSize); i >= 0; --i) {
        if (get32(t + i) == EndSignature && uint64_t(i) + EndSize + get16(t + i + 20) == tailSize) {
            endPos = i;
            break;
        }
    }
    if (endPos < 0)
        return fail("no end of central directory record was found");
    const unsigned char* e = t + endPos;
    const uint64_t endOffset = fileSize - tailSize + uint64_t(endPos);
    uint64_t count = get16(e + 10);
    uint64_t cdSize = get32(e + 12);
    uint64_t cdOffset = get32(e + 16);
    m_comment.assign(reinterpret_cast<const char*>(e + EndSize), get16(e + 20));
    // Disk numbers at offsets 4 and 6 must be zero, and this disk's entry count (8) must equal the
    // total (10).
    if (get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != get16(e + 10))
        return fail("it is split over several disks");

    // A ZIP64 locator, when present, sits directly before the end record, and the 64-bit count,
    // size and offset of the ZIP64 end record replace the narrower values read above.
    if (endOffset >= Zip64LocatorSize) {
        unsigned char loc[Zip64LocatorSize];
        if (!m_file.readAt(loc, sizeof loc, endOffset - Zip64LocatorSize))
            return fail(m_file.error());
        if (get32(loc) == Zip64LocatorSignature) {
            uint64_t z64Offset = get64(loc + 8);
            unsigned char z[Zip64EndSize];
            if (z64Offset + Zip64EndSize > endOffset || !m_file.readAt(z, sizeof z, z64Offset) ||
                get32(z) != Zip64EndSignature)
                return fail("its ZIP64 end record is damaged");
            if (get32(z + 16) != 0 || get32(z + 20) != 0)
                return fail("it is split over several disks");
            count = get64(z + 32);
            cdSize = get64(z + 40);
            cdOffset = get64(z + 48);
        }
    }
    // Subtracting instead of adding keeps the check free of overflow: the directory must end at or
    // before the end record.
    if (cdOffset > endOffset || cdSize > endOffset - cdOffset)
        return fail("its central directory lies outside the file");
    // Each central header takes at least 46 bytes, so e.g. a 460-byte directory can hold at most
    // 10 entries; this also bounds the reserve below.
    if (count > cdSize / CentralHeaderSize)
        return fail("its central directory is damaged");

    std::string cd(cdSize, '\0');
    if (!m_file.readAt(cd.data(), cd.size(), cdOffset))
        return fail(m_file.error());
    const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
    size_t pos = 0;
    m_entries.reserve(count);
    m_directoryOffset = cdOffset;
    for (uint64_t i = 0; i < count; ++i) {
        ZipEntry entry;
        std::string why;
        // parse reads one header at pos and advances pos past it, so entries are taken in
        // directory order.
        if (!centraldirectory::parse(c, cd.size(), pos, entry, why))
            return fail(why);
        // The first test guarantees localOffset is below cdOffset, so the subtraction in the
        // second cannot wrap.
        if (entry.localOffset + LocalHeaderSize > cdOffset ||
            entry.compressedSize > cdOffset - entry.localOffset)
            return fail("entry " + entry.name + " lies outside the file");
        m_entries.push_back(std::move(entry));
    }
    return true;
}

// Takes the list as given, without the checks open applies; the directory offset stays the one
// open found.
void ZipReader::setEntries(std::vector<ZipEntry> entries)
{
    m_entries = std::move(entries);
}

// Unlike fail, errors here only set the message and keep the entry list.
bool ZipReader::locateData(const ZipEntry& entry, uint64_t& dataOffset, std::string& localExtra)
{
    unsigned char h[LocalHeaderSize];
    if (!m_file.readAt(h, sizeof h, entry.localOffset) || get32(h) != LocalHeaderSignature) {
        m_error = "the local header of entry " + entry.name + " is damaged";
        return false;
    }
    const size_t nameLen = get16(h + 26), extraLen = get16(h + 28);
    std::string extra(extraLen, '\0');
    if (extraLen && !m_file.readAt(extra.data(), extraLen, entry.localOffset + LocalHeaderSize + nameLen)) {
        m_error = "the local header of entry " + entry.name + " is damaged";
        return false;
    }
    localExtra = withoutExtra(extra, Zip64ExtraId);
    // Data follows the fixed header, the name (length at offset 26) and the extra block (length at
    // offset 28).
    dataOffset = entry.localOffset + LocalHeaderSize + nameLen + extraLen;
    if (dataOffset + entry.compressedSize > m_file.status().size) {
        m_error = "the data of entry " + entry.name + " lies outside the file";
        return false;
    }
    return true;
}

// Touches no member state and reports into the caller's string, which lets several threads call it
// at once; it skips reading the extra block.
bool ZipReader::dataOffset(const ZipEntry& entry, uint64_t& offset, std::string& error) const
{
    unsigned char h[LocalHeaderSize];
    if (!m_file.readAt(h, sizeof h, entry.localOffset, error) || get32(h) != LocalHeaderSignature) {
        error = "its local header is damaged";
        return false;
    }
    offset = entry.localOffset + LocalHeaderSize + get16(h + 26) + get16(h + 28);
    if (offset > m_file.status().size || entry.compressedSize > m_file.status().size - offset) {
        error = "its data lies outside the file";
        return false;
    }
    return true;
}
