// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/EntrySelection.h"

#include <QTest>

/// Which entries the patterns of -extract and -test choose.
class TestEntrySelection : public QObject
{
    Q_OBJECT
private slots:
    void choosesEntries_data();
    void choosesEntries();
    void reportsPatternsThatChoseNothing();
};

void TestEntrySelection::choosesEntries_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("chosen");
    // An empty pattern list selects every name.
    QTest::newRow("no pattern chooses all") << QStringList{} << "a/b.txt" << true;
    QTest::newRow("whole name") << QStringList{"home/u/a.txt"} << "home/u/a.txt" << true;
    QTest::newRow("letter case ignored") << QStringList{"HOME/U/A.TXT"} << "home/u/a.txt" << true;
    QTest::newRow("star spans folders") << QStringList{"*.txt"} << "home/u/deep/a.txt" << true;
    QTest::newRow("question mark") << QStringList{"home/u/?.txt"} << "home/u/a.txt" << true;
    QTest::newRow("other extension") << QStringList{"*.doc"} << "home/u/a.txt" << false;
    QTest::newRow("folder chooses its contents") << QStringList{"home/u"} << "home/u/deep/a.txt" << true;
    QTest::newRow("folder with trailing slash") << QStringList{"home/u/"} << "home/u/a.txt" << true;
    // A leading slash does not keep the folder from matching the entry's relative name.
    QTest::newRow("absolute path of a folder") << QStringList{"/home/u"} << "home/u/a.txt" << true;
    QTest::newRow("folder pattern with a star") << QStringList{"*/deep"} << "home/u/deep/a.txt" << true;
    QTest::newRow("a folder is not a prefix of a name")
        << QStringList{"home/u"} << "home/user/a.txt" << false;
    // Backslashes in a pattern act as folder separators.
    QTest::newRow("backslashes only") << QStringList{"home\\u"} << "home/u/a.txt" << true;
    QTest::newRow("any of several") << QStringList{"*.doc", "*.txt"} << "a.txt" << true;
}

void TestEntrySelection::choosesEntries()
{
    QFETCH(QStringList, patterns);
    QFETCH(QString, name);
    QFETCH(bool, chosen);
    // Each row builds a fresh selection, so no match is carried over from other rows.
    EntrySelection selection(patterns);
    QCOMPARE(selection.selects(name), chosen);
}

void TestEntrySelection::reportsPatternsThatChoseNothing()
{
    EntrySelection selection({"*.txt", "*.xyz", "/home/u"});
    // selects is called only so that the selection records which patterns matched; its result is
    // not needed.
    for (const char* name : {"home/u/a.txt", "home/v/b.doc"})
        selection.selects(QString::fromLatin1(name));
    // "*.txt" matched the first name and "/home/u" its folder, leaving only "*.xyz", reported as
    // it was written.
    QCOMPARE(selection.unmatched(), QStringList{"*.xyz"});
}

QTEST_GUILESS_MAIN(TestEntrySelection)
#include "TestEntrySelection.moc"
