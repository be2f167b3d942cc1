// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/DbfReader.h"
#include "platform/VostralError.h"

#include <QFile>
#include <QTest>

// Checks DbfReader::parse on fixture tables: the field names and their order, the code page, which
// records come back, values decoded by code page, and the VostralError raised for each kind of
// malformed input.
class TestDbfReader : public QObject
{
    Q_OBJECT

    static QByteArray fixture(const char* name)
    {
        // VOSTRAL_TEST_DATA is joined to "/" as a string literal; a fixture that cannot be opened
        // ends the whole run with qFatal, not just the current test.
        QFile f(QStringLiteral(VOSTRAL_TEST_DATA "/") + QString::fromLatin1(name));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", name);
        return f.readAll();
    }

private slots:
    void readsActiveRecordsByFieldName()
    {
        const DbfTable t = DbfReader::parse(fixture("legacy-three.dbf"), QStringLiteral("ktback.dbf"));
        QCOMPARE(t.fieldNames, QStringList({"NOTES", "APPLIC", "PATH", "MASK", "GROUP"}));
        QCOMPARE(t.codePage, 437);
        QCOMPARE(t.records.size(), 3); // the deleted one is left out
        // Looked up as "applic" while the field is named APPLIC, so fieldIndex matches names
        // without regard to case.
        const int name = t.fieldIndex(QStringLiteral("applic"));
        QCOMPARE(*t.records[0][name], QStringLiteral("Letters"));
        QCOMPARE(*t.records[1][name], QStringLiteral("Yearly accounts"));
        QCOMPARE(*t.records[2][name], QStringLiteral("Caf\u00e9 M\u00fcller"));
        // Each value is optional: a blank field comes back empty rather than as an empty string.
        QVERIFY(!t.records[1][t.fieldIndex(QStringLiteral("GROUP"))].has_value()); // blank field: no value
    }

    void honoursTheLanguageDriver()
    {
        const DbfTable t = DbfReader::parse(fixture("legacy-1252.dbf"), QStringLiteral("x.dbf"));
        QCOMPARE(t.codePage, 1252);
        QCOMPARE(*t.records[0][t.fieldIndex(QStringLiteral("APPLIC"))], QStringLiteral("Se\u00f1or"));
    }

    void malformedInputIsReported_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");
        const QByteArray good = fixture("legacy-three.dbf");
        QTest::newRow("truncated") << fixture("legacy-truncated.dbf") << "truncated";
        QTest::newRow("too short") << good.left(20) << "too short";
        QTest::newRow("not dBase") << QByteArray("PK\x03\x04 this is a zip file, not a table............")
                                   << "not a dBase";
        QByteArray badLength = good;
        // Offsets follow the dBase header: bytes 4 to 7 hold the record count, 8 and 9 the header
        // length, 10 and 11 the record length, all little-endian; each row spoils one of them.
        badLength[10] = 99;
        QTest::newRow("record length") << badLength << "record length";
        QByteArray badHeader = good;
        badHeader[8] = char(0xFF);
        badHeader[9] = char(0x7F);
        QTest::newRow("header length") << badHeader << "header length";
        QByteArray noEnd = good;
        // The 32-byte header and five 32-byte field descriptors put the end mark of the descriptor
        // list at byte 192; overwriting it must give a message that mentions a field.
        noEnd[32 + 5 * 32] = 'X';
        QTest::newRow("no end mark") << noEnd << "field";
        QByteArray hugeCount = good;
        hugeCount[4] = hugeCount[5] = hugeCount[6] = hugeCount[7] = char(0xFF);
        QTest::newRow("huge record count") << hugeCount << "truncated";
    }
    void malformedInputIsReported()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        try {
            DbfReader::parse(data, QStringLiteral("/home/u/backup/ktback.dbf"));
            QFAIL("malformed input was accepted");
        } catch (const VostralError& e) {
            QVERIFY2(e.description().contains(reason), qPrintable(e.description()));
            // The message must name the table's file from the path given to parse.
            QVERIFY(e.description().contains(QStringLiteral("ktback.dbf")));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbfReader)
#include "TestDbfReader.moc"
