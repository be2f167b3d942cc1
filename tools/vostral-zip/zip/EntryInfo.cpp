// SPDX-License-Identifier: GPL-3.0-or-later
#include "vostral-zip/EntryInfo.h"

#include "deflate/Deflater.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"

#include <QFile>

#include <ctime>

using namespace zipformat;

namespace {

constexpr uint16_t NtfsExtraId = 0x000a;
constexpr uint16_t UnixOldExtraId = 0x5855;
constexpr uint16_t UnicodePathExtraId = 0x7075;

// Unix file-type bits of a mode, which sits in the high 16 bits of the external attributes for
// hosts that are not DOS ones.
constexpr uint32_t TypeMask = 0170000;
constexpr uint32_t TypeFolder = 0040000;
constexpr uint32_t TypeLink = 0120000;
constexpr uint32_t DosReadOnly = 0x01;
constexpr uint32_t DosFolder = 0x10;

/// Hosts whose names are in an OEM code page and whose attributes are DOS attributes: MS-DOS (FAT),
/// OS/2 HPFS, Windows NTFS and VFAT.
bool isDosHost(uint16_t versionMadeBy)
{
    const int host = versionMadeBy >> 8;
    return host == 0 || host == 6 || host == 10 || host == 14;
}

// Characters for bytes 0x80 to 0xff in fromCp437; lower bytes map to themselves.
const char16_t Cp437High[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee,
    0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6,
    0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa,
    0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0};

QString fromCp437(const std::string& bytes)
{
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += b < 0x80 ? QChar(b) : QChar(Cp437High[b - 0x80]);
    }
    return out;
}

/// The UTF-8 text of bytes that are valid UTF-8, or a null string.
QString strictUtf8(const std::string& bytes)
{
    // Decoding and re-encoding give back the same bytes only for valid UTF-8, because invalid
    // sequences are replaced while decoding.
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return text.toUtf8() == QByteArray::fromStdString(bytes) ? text : QString();
}

/// The UTF-8 name of a Unicode path field, when it belongs to the stored name (its CRC-32 matches).
std::string unicodePath(const ZipEntry& entry)
{
    const std::string field = findExtra(entry.extra, UnicodePathExtraId);
    // The field is a version byte that must be 1, then a CRC-32 of the stored name, then the UTF-8
    // name. A field whose CRC does not match the stored name is ignored.
    if (field.size() < 5 || field[0] != 1)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(field.data());
    if (get32(p + 1) != Deflater::crc32(0, entry.name.data(), entry.name.size()))
        return {};
    return field.substr(5);
}

// Reads year-since-1980, month and day from the date, and hours, minutes and halved seconds from
// the time. A zero month or day is raised to 1, and tm_isdst -1 lets mktime settle daylight
// saving. For example, date 0x0021 is 1980-01-01.
int64_t fromDosTime(uint16_t date, uint16_t time)
{
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7f) + 80;
    tm.tm_mon = std::max(1, (date >> 5) & 0x0f) - 1;
    tm.tm_mday = std::max(1, date & 0x1f);
    tm.tm_hour = (time >> 11) & 0x1f;
    tm.tm_min = (time >> 5) & 0x3f;
    tm.tm_sec = (time & 0x1f) * 2;
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
}

/// The modification time: the extended timestamp, the NTFS times or the old Unix field when the archive
/// has one of them (they are exact and in UTC), otherwise the DOS time, which is local time.
int64_t modifiedTime(const ZipEntry& entry)
{
    const std::string ut = findExtra(entry.extra, TimestampExtraId);
    // Bit 0 of the flags byte says a 32-bit modification time follows.
    if (ut.size() >= 5 && (ut[0] & 1))
        return int64_t(get32(reinterpret_cast<const unsigned char*>(ut.data()) + 1));
    const std::string ntfs = findExtra(entry.extra, NtfsExtraId);
    // After 4 leading bytes the field is a run of tag and size attributes. Each one's length is
    // checked against the field before it is read, and the first 8 bytes of tag 1 are taken.
    for (size_t pos = 4; pos + 4 <= ntfs.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(ntfs.data()) + pos;
        const uint16_t tag = get16(p), size = get16(p + 2);
        if (tag == 1 && size >= 24 && pos + 4 + size <= ntfs.size())
            return int64_t(get64(p + 4) / 10000000) - 11644473600ll;
        pos += 4 + size;
    }
    const std::string old = findExtra(entry.extra, UnixOldExtraId);
    if (old.size() >= 8)
        return int64_t(int32_t(get32(reinterpret_cast<const unsigned char*>(old.data()) + 4)));
    return fromDosTime(entry.date, entry.time);
}

bool isDriveLetter(const std::string& part)
{
    // Only a letter followed by ':' at the start counts, as in "C:" or "c:foo".
    const char c = part.size() >= 2 && part[1] == ':' ? part[0] : 0;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// The name is decoded from the first source that applies: a Unicode path field, the UTF-8 flag,
// the DOS code page for DOS hosts, strict UTF-8, and finally the DOS code page. bytes is what gets
// split into path parts; for DOS hosts it is re-encoded from the decoded text into the local
// file-name encoding.
EntryInfo EntryInfo::of(const ZipEntry& entry, size_t index)
{
    EntryInfo info;
    info.index = index;
    info.size = entry.size;
    info.compressedSize = entry.compressedSize;
    info.crc = entry.crc;
    info.modified = modifiedTime(entry);

    const bool dos = isDosHost(entry.versionMadeBy);
    std::string bytes = entry.name;
    QString shown;
    if (const std::string unicode = unicodePath(entry); !unicode.empty()) {
        bytes = unicode;
        shown = QString::fromUtf8(unicode.data(), qsizetype(unicode.size()));
    } else if (entry.flags & FlagUtf8) {
        shown = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    } else if (dos) {
        shown = fromCp437(bytes);
        bytes = QFile::encodeName(shown).toStdString();
    } else {
        shown = strictUtf8(bytes);
        if (shown.isNull())
            shown = fromCp437(bytes);
    }

    // Hosts that are not DOS ones carry a Unix mode in the high 16 bits. When that mode is zero,
    // the DOS attribute bits are used instead.
    const uint32_t unixMode = dos ? 0 : entry.externalAttributes >> 16;
    if (unixMode) {
        info.permissions = unixMode & 0777;
        info.hasPermissions = true;
        info.isFolder = (unixMode & TypeMask) == TypeFolder;
        info.isLink = (unixMode & TypeMask) == TypeLink;
    } else {
        info.isFolder = entry.externalAttributes & DosFolder;
        info.readOnly = entry.externalAttributes & DosReadOnly;
    }

    // Whether a name leads out of the target is decided on both separators, whatever the host: a name such
    // as "..\x" is refused everywhere.
    const auto isSeparator = [&](char c) { return c == '/' || c == '\\'; };
    // A trailing backslash marks a folder only for DOS hosts, where it is a separator.
    if (!bytes.empty() && (bytes.back() == '/' || (dos && bytes.back() == '\\')))
        info.isFolder = true;
    if (bytes.find('\0') != std::string::npos)
        info.refusal = QStringLiteral("its name contains a NUL character");
    else if (!bytes.empty() && isSeparator(bytes.front()))
        info.refusal = QStringLiteral("its name is an absolute path");
    else if (isDriveLetter(bytes))
        info.refusal = QStringLiteral("its name begins with a drive letter");
    // Checks each component between either separator, up to and including the last one. Only a
    // component of exactly ".." is refused: "a/..b" passes while "a\..\b" does not.
    for (size_t pos = 0; pos <= bytes.size() && info.refusal.isEmpty();) {
        size_t next = pos;
        while (next < bytes.size() && !isSeparator(bytes[next]))
            ++next;
        if (bytes.compare(pos, next - pos, "..") == 0 && next - pos == 2)
            info.refusal = QStringLiteral("its name leads out of the folder with \"..\"");
        pos = next + 1;
    }

    // Splits on backslash only for DOS hosts, so elsewhere "a\b" stays one part. Empty and "."
    // parts are dropped, so "./a//b/" gives ["a","b"].
    for (size_t pos = 0; pos <= bytes.size();) {
        size_t next = pos;
        while (next < bytes.size() && !(bytes[next] == '/' || (dos && bytes[next] == '\\')))
            ++next;
        std::string part = bytes.substr(pos, next - pos);
        if (!part.empty() && part != ".")
            info.parts.push_back(std::move(part));
        pos = next + 1;
    }
    if (dos)
        shown.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& p : shown.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p != QLatin1String("."))
            info.name += (info.name.isEmpty() ? QString() : QStringLiteral("/")) + p;
    }
    // A folder with no parts stands for the target folder itself and is allowed.
    if (info.refusal.isEmpty() && info.parts.empty() && !info.isFolder)
        info.refusal = QStringLiteral("it has no name");
    // A refused name is shown as it is stored, so that it can be recognised.
    if (info.name.isEmpty() || !info.refusal.isEmpty())
        info.name = shown.isEmpty() ? QStringLiteral("(no name)") : shown;
    return info;
}

// Matches the prefix against the leading components of the shown name but removes them from parts.
// For example, prefix ["top"] with "top/a/b" leaves parts ["a","b"]; "top" by itself is kept only
// when it is a folder.
bool EntryInfo::stripPrefix(const QStringList& folder)
{
    if (folder.isEmpty())
        return true;
    const QStringList names = name.split(QLatin1Char('/'));
    if (!refusal.isEmpty() || names.size() < folder.size() || names.mid(0, folder.size()) != folder ||
        parts.size() < size_t(folder.size()))
        return false;
    parts.erase(parts.begin(), parts.begin() + folder.size());
    return !parts.empty() || isFolder;
}

// Stored Unix permissions are applied as they are, without the umask. Otherwise a default is
// masked: with umask 022, a read-only file gets 0444 and a writable one 0644.
uint32_t EntryInfo::modeToApply(uint32_t umask) const
{
    if (hasPermissions)
        return permissions;
    const uint32_t base = isFolder ? 0777u : readOnly ? 0444u : 0666u;
    return base & ~umask;
}
