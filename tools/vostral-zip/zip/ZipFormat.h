// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

/// Record layouts, limits and little-endian helpers of the ZIP file format.
namespace zipformat {

constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t Zip64EndSignature = 0x06064b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint32_t DataDescriptorSignature = 0x08074b50;

constexpr size_t LocalHeaderSize = 30;
constexpr size_t CentralHeaderSize = 46;
constexpr size_t EndSize = 22;
constexpr size_t Zip64EndSize = 56;
constexpr size_t Zip64LocatorSize = 20;

constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t TimestampExtraId = 0x5455;

constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;

constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDataDescriptor = 0x0008;
constexpr uint16_t FlagUtf8 = 0x0800;

constexpr uint16_t VersionDefault = 20;
constexpr uint16_t VersionZip64 = 45;
/// "Made by" host: Unix, so that unzip tools restore the permission bits kept in the external attributes.
constexpr uint16_t HostUnix = 3;

constexpr uint32_t Max32 = 0xffffffffu;
constexpr uint16_t Max16 = 0xffffu;

inline void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

inline void put32(std::string& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

inline void put64(std::string& out, uint64_t v)
{
    put32(out, uint32_t(v & 0xffffffffu));
    put32(out, uint32_t(v >> 32));
}

inline uint16_t get16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(const unsigned char* p)
{
    return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16);
}
inline uint64_t get64(const unsigned char* p)
{
    return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}

/// MS-DOS date and time of a moment in local time; moments before 1980 become 1 January 1980.
struct DosTime
{
    uint16_t time = 0;
    uint16_t date = (1 << 5) | 1;
};

inline DosTime toDosTime(int64_t unixSeconds)
{
    DosTime result;
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return result;
    if (tm.tm_year > 207) {
        tm = std::tm{};
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    result.time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    result.date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return result;
}

/// Calls visit(id, position, size) for each well-formed field of an extra block, in order; a malformed
/// tail ends the walk.
template <typename Visit> void forEachExtra(const std::string& extra, Visit visit)
{
    size_t pos = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    while (pos + 4 <= extra.size()) {
        const uint16_t tag = get16(p + pos);
        const uint16_t size = get16(p + pos + 2);
        if (pos + 4 + size > extra.size())
            break;
        visit(tag, pos, size_t(size));
        pos += 4 + size;
    }
}

/// Returns the extra field with the given id inside an extra block, or an empty text.
inline std::string findExtra(const std::string& extra, uint16_t id)
{
    std::string found;
    bool seen = false;
    forEachExtra(extra, [&](uint16_t tag, size_t pos, size_t size) {
        if (tag == id && !seen) {
            found = extra.substr(pos + 4, size);
            seen = true;
        }
    });
    return found;
}

/// The extra block without the fields of the given id (malformed tails are dropped).
inline std::string withoutExtra(const std::string& extra, uint16_t id)
{
    std::string out;
    forEachExtra(extra, [&](uint16_t tag, size_t pos, size_t size) {
        if (tag != id)
            out.append(extra, pos, 4 + size);
    });
    return out;
}

} // namespace zipformat
