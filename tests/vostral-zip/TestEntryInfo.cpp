// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflate/Deflater.h"
#include "vostral-zip/EntryInfo.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"

#include <QTest>

#include <ctime>

using namespace zipformat;

/// How entries of archives written by any tool are read: names in their encodings, folders, links,
/// permissions, times, and the names that must never be written.
class TestEntryInfo : public QObject
{
    Q_OBJECT
private slots:
    void readsNamesAndKinds_data();
    void readsNamesAndKinds();
    void readsTimes_data();
    void readsTimes();
    void stripsAFolderOffTheFront_data();
    void stripsAFolderOffTheFront();
};

namespace {

// Host numbers from the high byte of the zip "version made by" field: 0 for MS-DOS, 3 for Unix, 10
// for NTFS.
constexpr int Dos = 0, Unix = 3, Ntfs = 10;

// Builds a ZipEntry holding only what these tests vary, with a fixed DOS date and time that
// readsTimes expects when no time field is present.
ZipEntry entry(const QByteArray& name, int host, uint16_t flags = 0, uint32_t external = 0,
               const std::string& extra = std::string())
{
    ZipEntry e;
    e.name = name.toStdString();
    // High byte is the host system; the low byte 20 is zip specification version 2.0.
    e.versionMadeBy = uint16_t((host << 8) | 20);
    e.flags = flags;
    e.externalAttributes = external;
    e.extra = extra;
    // The DOS date packs years since 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0 to
    // 4: here 21, 2 and 3.
    e.date = uint16_t(((2001 - 1980) << 9) | (2 << 5) | 3);
    // The DOS time packs hours in bits 11 to 15, minutes in 5 to 10 and halved seconds in 0 to 4:
    // 4, 5 and 3, which means 6 seconds.
    e.time = uint16_t((4 << 11) | (5 << 5) | 3);
    return e;
}

// One extra field: a 16-bit id, a 16-bit length of the data, then the data.
std::string field(uint16_t id, const std::string& data)
{
    std::string out;
    put16(out, id);
    put16(out, uint16_t(data.size()));
    return out + data;
}

// Info-ZIP Unicode Path field: version byte 1, the CRC-32 of the name as stored, then the UTF-8
// name; the two rows using it show it is honoured only when the CRC matches the stored name.
std::string unicodePath(const QByteArray& stored, const QByteArray& utf8)
{
    std::string data(1, '\1');
    put32(data, Deflater::crc32(0, stored.data(), size_t(stored.size())));
    return field(0x7075, data + utf8.toStdString());
}

} // namespace

void TestEntryInfo::readsNamesAndKinds_data()
{
    // parts are the path components after normalisation; refusal is text the refusal must contain,
    // empty when the name is accepted.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("flags");
    QTest::addColumn<uint>("external");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("permissions"); // -1: the archive keeps none
    QTest::addColumn<QString>("refusal");

    // The Unix mode sits in the upper 16 bits of the external attributes; 0100644 is a regular
    // file with permissions 0644.
    const uint file = 0100644u << 16;
    QTest::newRow("UTF-8 flag") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                              "e/x.txt")
                                << Unix << int(FlagUtf8) << file << QByteArray()
                                << QString::fromUtf8("Grüße/x.txt")
                                << QByteArrayList{"Gr\xc3\xbc\xc3\x9f"
                                                  "e",
                                                  "x.txt"}
                                << "file" << 0644 << "";
    QTest::newRow("Unix bytes that are UTF-8, no flag")
        << QByteArray("K\xc3\xb6ln.txt") << Unix << 0 << file << QByteArray() << QString::fromUtf8("Köln.txt")
        << QByteArrayList{"K\xc3\xb6ln.txt"} << "file" << 0644 << "";
    // These bytes are not valid UTF-8: the shown name reads 0xE9 the way CP437 does, while parts
    // keep the original byte.
    QTest::newRow("Unix bytes that are not UTF-8 keep their bytes")
        << QByteArray("caf\xe9.txt") << Unix << 0 << file << QByteArray() << QString::fromUtf8("cafΘ.txt")
        << QByteArrayList{"caf\xe9.txt"} << "file" << 0644 << "";
    // A DOS host without the UTF-8 flag is read as CP437 and parts come out as UTF-8; 0x20 is the
    // archive attribute, and DOS attributes hold no permissions, hence -1.
    QTest::newRow("DOS name in CP437, backslash separates")
        << QByteArray("Caf\x82\\men\x81.txt") << Dos << 0 << 0x20u << QByteArray()
        << QString::fromUtf8("Café/menü.txt") << QByteArrayList{"Caf\xc3\xa9", "men\xc3\xbc.txt"} << "file"
        << -1 << "";
    QTest::newRow("NTFS host is read as DOS")
        << QByteArray("A\\B.TXT") << Ntfs << 0 << 0u << QByteArray() << "A/B.TXT"
        << QByteArrayList{"A", "B.TXT"} << "file" << -1 << "";
    QTest::newRow("Unicode path field of this name")
        << QByteArray("x?.txt") << Unix << 0 << file
        << QByteArray::fromStdString(unicodePath("x?.txt", "x\xc3\xbc.txt")) << QString::fromUtf8("xü.txt")
        << QByteArrayList{"x\xc3\xbc.txt"} << "file" << 0644 << "";
    QTest::newRow("Unicode path field of another name is ignored")
        << QByteArray("x?.txt") << Unix << 0 << file
        << QByteArray::fromStdString(unicodePath("other.txt", "x\xc3\xbc.txt")) << "x?.txt"
        << QByteArrayList{"x?.txt"} << "file" << 0644 << "";
    QTest::newRow("backslash is part of a Unix name")
        << QByteArray("a\\b.txt") << Unix << 0 << file << QByteArray() << "a\\b.txt"
        << QByteArrayList{"a\\b.txt"} << "file" << 0644 << "";
    QTest::newRow("dots and doubled slashes")
        << QByteArray("./a//./b.txt") << Unix << 0 << file << QByteArray() << "a/b.txt"
        << QByteArrayList{"a", "b.txt"} << "file" << 0644 << "";
    // 040700 is a directory mode; the trailing slash is dropped from the name and the parts.
    QTest::newRow("folder by its slash") << QByteArray("a/b/") << Unix << 0 << (040700u << 16) << QByteArray()
                                         << "a/b" << QByteArrayList{"a", "b"} << "folder" << 0700 << "";
    // No slash, but the directory type in 040750 still makes it a folder.
    QTest::newRow("folder by its mode") << QByteArray("a") << Unix << 0 << (040750u << 16) << QByteArray()
                                        << "a" << QByteArrayList{"a"} << "folder" << 0750 << "";
    // 0x10 is the DOS directory attribute.
    QTest::newRow("folder by its DOS attribute") << QByteArray("A") << Dos << 0 << 0x10u << QByteArray()
                                                 << "A" << QByteArrayList{"A"} << "folder" << -1 << "";
    // 0120777 carries the symbolic link type.
    QTest::newRow("symbolic link") << QByteArray("ln") << Unix << 0 << (0120777u << 16) << QByteArray()
                                   << "ln" << QByteArrayList{"ln"} << "link" << 0777 << "";
    // 0107755 adds the 07000 special bits to 0755; only the 0777 bits remain.
    QTest::newRow("set-user-ID, set-group-ID and sticky bits are dropped")
        << QByteArray("tool") << Unix << 0 << (0107755u << 16) << QByteArray() << "tool"
        << QByteArrayList{"tool"} << "file" << 0755 << "";

    // Parts are not compared for refused rows, so these rows pass an empty list.
    const QByteArrayList any;
    QTest::newRow("..") << QByteArray("../x") << Unix << 0 << file << QByteArray() << "../x" << any << "file"
                        << 0644 << "leads out";
    QTest::newRow(".. deeper") << QByteArray("a/b/../../../x") << Unix << 0 << file << QByteArray()
                               << "a/b/../../../x" << any << "file" << 0644 << "leads out";
    // In a Unix name a backslash is an ordinary character, yet the check for leading out still
    // treats it as a separator.
    QTest::newRow(".. with backslashes in a Unix name")
        << QByteArray("a\\..\\..\\x") << Unix << 0 << file << QByteArray() << "a\\..\\..\\x" << any << "file"
        << 0644 << "leads out";
    QTest::newRow("absolute") << QByteArray("/etc/x") << Unix << 0 << file << QByteArray() << "/etc/x" << any
                              << "file" << 0644 << "absolute";
    QTest::newRow("absolute with a backslash") << QByteArray("\\etc\\x") << Unix << 0 << file << QByteArray()
                                               << "\\etc\\x" << any << "file" << 0644 << "absolute";
    // The shown name has its backslash turned into a slash, and the refusal still names the drive
    // letter.
    QTest::newRow("drive letter") << QByteArray("C:\\x") << Dos << 0 << 0u << QByteArray() << "C:/x" << any
                                  << "file" << -1 << "drive letter";
    QTest::newRow("drive-relative") << QByteArray("c:x") << Unix << 0 << file << QByteArray() << "c:x" << any
                                    << "file" << 0644 << "drive letter";
    QTest::newRow("no name") << QByteArray("") << Unix << 0 << file << QByteArray() << "(no name)" << any
                             << "file" << 0644 << "no name";
    QTest::newRow("NUL in the name") << QByteArray("a\0b", 3) << Unix << 0 << file << QByteArray()
                                     << QString::fromLatin1("a\0b", 3) << any << "file" << 0644 << "NUL";
}

void TestEntryInfo::readsNamesAndKinds()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, host);
    QFETCH(int, flags);
    QFETCH(uint, external);
    QFETCH(QByteArray, extra);
    QFETCH(QString, name);
    QFETCH(QByteArrayList, parts);
    QFETCH(QString, kind);
    QFETCH(int, permissions);
    QFETCH(QString, refusal);

    // Index 7 is passed only to check that it comes back unchanged.
    const EntryInfo info =
        EntryInfo::of(entry(stored, host, uint16_t(flags), external, extra.toStdString()), 7);
    QCOMPARE(info.index, size_t(7));
    QCOMPARE(info.name, name);
    QCOMPARE(info.isFolder, kind == QLatin1String("folder"));
    QCOMPARE(info.isLink, kind == QLatin1String("link"));
    QCOMPARE(info.hasPermissions, permissions >= 0);
    if (permissions >= 0)
        QCOMPARE(int(info.permissions), permissions);
    // Parts are compared only for names that were accepted.
    if (refusal.isEmpty()) {
        QVERIFY2(info.refusal.isEmpty(), qPrintable(info.refusal));
        QByteArrayList got;
        for (const std::string& p : info.parts)
            got << QByteArray::fromStdString(p);
        QCOMPARE(got, parts);
    } else {
        // contains rather than equality, so the refusal text may say more.
        QVERIFY2(info.refusal.contains(refusal), qPrintable(info.refusal));
    }
}

void TestEntryInfo::readsTimes_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<qint64>("expected"); // -1: the DOS time, read as local time

    // Extended timestamp data: flags byte 1 says only the modification time follows, as 32-bit
    // Unix seconds.
    std::string ut(1, '\1');
    put32(ut, 946684817u);
    std::string ntfs;
    // NTFS field: 4 reserved bytes, then tag 1 with 24 bytes holding modification, access and
    // creation times.
    put32(ntfs, 0);
    put16(ntfs, 1);
    put16(ntfs, 24);
    // These times count 100-nanosecond ticks from an epoch 11644473600 seconds before the Unix
    // one, so this is 1234567890 Unix seconds.
    put64(ntfs, (1234567890ull + 11644473600ull) * 10000000ull);
    put64(ntfs, 0);
    put64(ntfs, 0);
    std::string old;
    // Old Unix field: access time first, then modification time; only the second may be read.
    put32(old, 0);
    put32(old, 987654321u);
    QTest::newRow("extended timestamp")
        << QByteArray::fromStdString(field(TimestampExtraId, ut)) << qint64(946684817);
    QTest::newRow("NTFS times") << QByteArray::fromStdString(field(0x000a, ntfs)) << qint64(1234567890);
    QTest::newRow("old Unix field") << QByteArray::fromStdString(field(0x5855, old)) << qint64(987654321);
    QTest::newRow("DOS time only") << QByteArray() << qint64(-1);
}

void TestEntryInfo::readsTimes()
{
    QFETCH(QByteArray, extra);
    QFETCH(qint64, expected);
    const EntryInfo info = EntryInfo::of(entry("a.txt", Unix, 0, 0100644u << 16, extra.toStdString()), 0);
    // Without a time field the DOS time from entry() is used as local time, so the expected value
    // comes from mktime in the test's own time zone.
    if (expected < 0) {
        std::tm tm{};
        // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 match the 21 years after 1980
        // and month 2 packed by entry(); 6 seconds match the halved 3.
        tm.tm_year = 101;
        tm.tm_mon = 1;
        tm.tm_mday = 3;
        tm.tm_hour = 4;
        tm.tm_min = 5;
        tm.tm_sec = 6;
        // -1 lets mktime decide whether daylight saving applies.
        tm.tm_isdst = -1;
        expected = qint64(std::mktime(&tm));
    }
    QCOMPARE(qint64(info.modified), expected);
}

void TestEntryInfo::stripsAFolderOffTheFront_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QByteArrayList>("parts");
    QTest::newRow("file inside") << QByteArray("home/u/Letters/a/b.txt") << "home/u/Letters" << true
                                 << QByteArrayList{"a", "b.txt"};
    QTest::newRow("trailing slash") << QByteArray("home/u/Letters/b.txt") << "/home/u/Letters/" << true
                                    << QByteArrayList{"b.txt"};
    // The folder's own entry is inside and keeps no parts.
    QTest::newRow("the folder entry itself")
        << QByteArray("home/u/Letters/") << "home/u/Letters" << true << QByteArrayList{};
    // Matching is by whole parts, so "LettersOld" is not "Letters".
    QTest::newRow("a longer name is not inside")
        << QByteArray("home/u/LettersOld/b.txt") << "home/u/Letters" << false << QByteArrayList{};
    QTest::newRow("outside") << QByteArray("home/v/b.txt") << "home/u" << false << QByteArrayList{};
    QTest::newRow("letter case counts")
        << QByteArray("home/U/b.txt") << "home/u" << false << QByteArrayList{};
}

void TestEntryInfo::stripsAFolderOffTheFront()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QFETCH(QByteArrayList, parts);
    EntryInfo info = EntryInfo::of(entry(stored, Unix, 0, 0100644u << 16), 0);
    // Split on slashes with empty parts skipped, "/home/u/Letters/" gives the same three parts as
    // "home/u/Letters"; stripPrefix reports whether the entry lies inside and removes those parts
    // from it.
    QCOMPARE(info.stripPrefix(folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)), inside);
    if (inside) {
        QByteArrayList got;
        for (const std::string& p : info.parts)
            got << QByteArray::fromStdString(p);
        QCOMPARE(got, parts);
    }
}

QTEST_GUILESS_MAIN(TestEntryInfo)
#include "TestEntryInfo.moc"
