// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip/CentralDirectory.h"

#include "zip/ZipFormat.h"

#include <algorithm>

using namespace zipformat;

namespace centraldirectory {

// Builds the record in three steps: the ZIP64 values, the extra field, then the fixed header. The
// ZIP64 field holds only the values that reach 32 bits, in the order size, compressed size,
// offset. Each such header slot is written as Max32, which is how parse knows to take that value
// back from the field in the same order.
std::string record(const ZipEntry& e)
{
    std::string z64;
    if (e.size >= Max32)
        put64(z64, e.size);
    if (e.compressedSize >= Max32)
        put64(z64, e.compressedSize);
    if (e.localOffset >= Max32)
        put64(z64, e.localOffset);
    std::string extra;
    if (!z64.empty()) {
        put16(extra, Zip64ExtraId);
        put16(extra, uint16_t(z64.size()));
        extra += z64;
    }
    extra += e.extra;
    // When the entry's own extra fields push the total past a 16-bit length, only the ZIP64 field
    // is kept (4 header bytes plus its values), since the sizes depend on it.
    if (extra.size() > Max16)
        extra = extra.substr(0, 4 + z64.size());
    std::string h;
    put32(h, CentralHeaderSignature);
    uint16_t madeBy = e.versionMadeBy;
    uint16_t needed = e.versionNeeded;
    // The low byte of madeBy is the version and the high byte the host, so only the version is
    // raised to VersionZip64 and the host is kept.
    if (!z64.empty()) {
        madeBy = uint16_t((madeBy & 0xff00) | std::max<uint16_t>(madeBy & 0xff, VersionZip64));
        needed = std::max<uint16_t>(needed, VersionZip64);
    }
    put16(h, madeBy);
    put16(h, needed);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.time);
    put16(h, e.date);
    put32(h, e.crc);
    put32(h, e.compressedSize >= Max32 ? Max32 : uint32_t(e.compressedSize));
    put32(h, e.size >= Max32 ? Max32 : uint32_t(e.size));
    put16(h, uint16_t(e.name.size()));
    put16(h, uint16_t(extra.size()));
    put16(h, uint16_t(e.comment.size()));
    put16(h, 0);
    put16(h, e.internalAttributes);
    put32(h, e.externalAttributes);
    put32(h, e.localOffset >= Max32 ? Max32 : uint32_t(e.localOffset));
    h += e.name;
    h += extra;
    h += e.comment;
    return h;
}

bool parse(const unsigned char* c, size_t size, size_t& pos, ZipEntry& entry, std::string& error)
{
    // The fixed header is checked first so its length fields can be read; pos moves past the name,
    // extra and comment only once they are known to fit.
    if (pos + CentralHeaderSize > size || get32(c + pos) != CentralHeaderSignature) {
        error = "its central directory is damaged";
        return false;
    }
    const unsigned char* h = c + pos;
    entry = ZipEntry();
    entry.versionMadeBy = get16(h + 4);
    entry.versionNeeded = get16(h + 6);
    entry.flags = get16(h + 8);
    entry.method = get16(h + 10);
    entry.time = get16(h + 12);
    entry.date = get16(h + 14);
    entry.crc = get32(h + 16);
    entry.compressedSize = get32(h + 20);
    entry.size = get32(h + 24);
    const size_t nameLen = get16(h + 28), extraLen = get16(h + 30), commentLen = get16(h + 32);
    const uint16_t disk = get16(h + 34);
    entry.internalAttributes = get16(h + 36);
    entry.externalAttributes = get32(h + 38);
    entry.localOffset = get32(h + 42);
    if (pos + CentralHeaderSize + nameLen + extraLen + commentLen > size) {
        error = "its central directory is damaged";
        return false;
    }
    const char* base = reinterpret_cast<const char*>(c) + pos + CentralHeaderSize;
    entry.name.assign(base, nameLen);
    std::string extra(base + nameLen, extraLen);
    entry.comment.assign(base + nameLen + extraLen, commentLen);
    pos += CentralHeaderSize + nameLen + extraLen + commentLen;

    const std::string z64 = findExtra(extra, Zip64ExtraId);
    const auto* z = reinterpret_cast<const unsigned char*>(z64.data());
    size_t zp = 0;
    auto take64 = [&](uint64_t& field) {
        if (zp + 8 > z64.size())
            return false;
        field = get64(z + zp);
        zp += 8;
        return true;
    };
    // A 32-bit field equal to Max32 means its value is in the ZIP64 field, taken in the order
    // size, compressed size, offset. A value that is absent fails the whole record.
    if ((entry.size == Max32 && !take64(entry.size)) ||
        (entry.compressedSize == Max32 && !take64(entry.compressedSize)) ||
        (entry.localOffset == Max32 && !take64(entry.localOffset))) {
        error = "the ZIP64 sizes of entry " + entry.name + " are missing";
        return false;
    }
    // Only disk 0, or the Max16 marker, is accepted.
    if (disk != 0 && disk != Max16) {
        error = "it is split over several disks";
        return false;
    }
    // The ZIP64 field is left out of the kept extra because record writes a fresh one from the
    // sizes.
    entry.extra = withoutExtra(extra, Zip64ExtraId);
    return true;
}

// The ZIP64 end record and locator are written only when a count or value overflows its 16- or
// 32-bit slot. In that case the classic end record carries Max16 or Max32 in those slots.
// z64Offset is where the ZIP64 record starts, right after the directory: a directory at 5000 of
// 300 bytes gives 5300.
std::string end(uint64_t count, uint64_t cdSize, uint64_t cdOffset, const std::string& comment)
{
    std::string end;
    if (count >= Max16 || cdOffset >= Max32 || cdSize >= Max32) {
        const uint64_t z64Offset = cdOffset + cdSize;
        put32(end, Zip64EndSignature);
        // The size field leaves out the record's own first 12 bytes (the signature and this size).
        put64(end, Zip64EndSize - 12);
        put16(end, uint16_t((HostUnix << 8) | VersionZip64));
        put16(end, VersionZip64);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, cdSize);
        put64(end, cdOffset);
        put32(end, Zip64LocatorSignature);
        put32(end, 0);
        put64(end, z64Offset);
        put32(end, 1);
    }
    put32(end, EndSignature);
    put16(end, 0);
    put16(end, 0);
    put16(end, count >= Max16 ? Max16 : uint16_t(count));
    put16(end, count >= Max16 ? Max16 : uint16_t(count));
    put32(end, cdSize >= Max32 ? Max32 : uint32_t(cdSize));
    put32(end, cdOffset >= Max32 ? Max32 : uint32_t(cdOffset));
    put16(end, uint16_t(comment.size()));
    end += comment;
    return end;
}

// The 20 bytes are the local ZIP64 field (a 4-byte header and two 8-byte sizes), added when either
// size overflows. The descriptor is 16 bytes with 32-bit sizes or 24 with 64-bit ones. For
// example, a 5-byte name, no extra, 100 compressed bytes and a descriptor give LocalHeaderSize + 5
// + 100 + 16.
uint64_t storedSpan(const ZipEntry& e)
{
    const bool z64 = e.size >= Max32 || e.compressedSize >= Max32;
    const uint64_t descriptor = (e.flags & FlagDataDescriptor) ? (z64 ? 24 : 16) : 0;
    return LocalHeaderSize + e.name.size() + e.extra.size() + (z64 ? 20 : 0) + e.compressedSize + descriptor;
}

} // namespace centraldirectory
