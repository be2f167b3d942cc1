// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ArchiveBaseName.h"

#include <QTest>

// Data-driven check of ArchiveBaseName: each row pairs an item name with the base name its archive
// is to get.
class TestArchiveBaseName : public QObject
{
    Q_OBJECT

private slots:
    void baseName_data();
    void baseName();
};

void TestArchiveBaseName::baseName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Empty stays empty, while any one-character name, even a lone space, becomes Backup.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one character") << "Q"
                                   << "Backup";
    QTest::newRow("a single space") << " "
                                    << "Backup";
    QTest::newRow("no space") << "Accounts"
                              << "Accounts";
    QTest::newRow("two characters") << "AB"
                                    << "AB";
    QTest::newRow("two words") << "Web site"
                               << "Web";
    // The cut falls at the first space found from the second character on, so "A B" keeps just
    // "A".
    QTest::newRow("space at position 2") << "A B"
                                         << "A";
    QTest::newRow("three words") << "Tax 1999 final"
                                 << "Tax";
    // A space that is the last character does not cut, so the whole name is kept, blank and all.
    QTest::newRow("only space is the last") << "Letters "
                                            << "Letters ";
    QTest::newRow("first space before a trailing one") << "My letters "
                                                       << "My";
    QTest::newRow("only space is the first") << " Letters"
                                             << " Letters";
    // A leading space is passed over: the cut falls at the next space, at index 3, giving " My".
    QTest::newRow("leading space then words") << " My letters"
                                              << " My";
    // Here the second space is also the last character, so neither space cuts and both stay.
    QTest::newRow("two spaces") << "  "
                                << "  ";
    // Only the space character itself separates words.
    QTest::newRow("tab is not a space") << "Web\tsite"
                                        << "Web\tsite";
    QTest::newRow("no-break space is not a space")
        << QStringLiteral("Web\u00A0site") << QStringLiteral("Web\u00A0site");
    QTest::newRow("two names, one archive") << "Web pages"
                                            << "Web";
}

void TestArchiveBaseName::baseName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ArchiveBaseName(name), expected);
}

QTEST_GUILESS_MAIN(TestArchiveBaseName)
#include "TestArchiveBaseName.moc"
