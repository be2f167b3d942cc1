// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/NativePath.h"

#include <QTest>

/// File names of any bytes survive the trip through the program's text and back.
class TestNativePath : public QObject
{
    Q_OBJECT
private slots:
    void keepsEveryByte_data();
    void keepsEveryByte();
};

// Each row gives raw path bytes and whether they form valid UTF-8. The invalid rows cover lone,
// overlong, out-of-range and truncated sequences.
void TestNativePath::keepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("ASCII") << QByteArray("/home/u/Letters") << true;
    QTest::newRow("two-byte UTF-8") << QByteArray("/home/u/Gr\xc3\xbc\xc3\x9f"
                                                  "e")
                                    << true;
    QTest::newRow("four-byte UTF-8") << QByteArray("/x/\xf0\x9f\x98\x80") << true;
    QTest::newRow("UTF-8 whose low surrogate looks like an escape")
        << QByteArray("/x/\xf0\x90\x82\x80") << true;
    QTest::newRow("Latin-1 byte") << QByteArray("/home/u/caf\xe9") << false;
    QTest::newRow("bytes ff fe") << QByteArray("/tmp/src-\xff\xfe") << false;
    QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf"
                                                  "b")
                                    << false;
    QTest::newRow("encoded surrogate") << QByteArray("/a\xed\xa0\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("/a\xf4\x90\x80\x80") << false;
    QTest::newRow("cut short at the end") << QByteArray("/a\xe2\x82") << false;
    QTest::newRow("stray continuation byte") << QByteArray("/a\x80z") << false;
    // Valid sequences and stray bytes alternate, so each stray byte has to be kept in place
    // between characters that decode normally.
    QTest::newRow("valid and stray bytes mixed")
        << QByteArray("\xc3\xa9\xe9\xc3\xa9\xff/\xf0\x90\x82\x80\x80") << false;
}

void TestNativePath::keepsEveryByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    // The round trip must give back the exact bytes in every row.
    const QString text = NativePath::decode(bytes);
    QCOMPARE(QByteArray::fromStdString(NativePath::encode(text)), bytes);
    if (utf8)
        QCOMPARE(text, QString::fromUtf8(bytes)); // valid names read as usual
    else
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
}

QTEST_GUILESS_MAIN(TestNativePath)
#include "TestNativePath.moc"
