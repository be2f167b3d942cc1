// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <QTest>

// Table-driven checks: each _data function fills rows and the test function of the same name runs
// once for each row.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parsesTheBackupCommandLine_data();
    void parsesTheBackupCommandLine();
    void parsesExtractAndTest_data();
    void parsesExtractAndTest();
    void rejectsWhatItCannotActOn_data();
    void rejectsWhatItCannotActOn();
    void addsZipExtension_data();
    void addsZipExtension();
};

void TestCommandLine::parsesTheBackupCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("mask");

    // The first plain argument is the archive, given ".zip"; the second splits at its last
    // separator into folder and mask. -max and -dir=root are accepted but change none of the
    // fields checked here.
    QTest::newRow("plain form") << QStringList{"-add", "-max", "-dir=root", "/home/u/Letters",
                                               "/home/u/Data/Letters/*.doc"}
                                << false << QStringList{} << "/home/u/Letters.zip"
                                << "/home/u/Data/Letters"
                                << "*.doc";
    // -rec turns recursion on and "-exc=*.tmp" adds one exclusion pattern.
    QTest::newRow("exclusion form") << QStringList{"-add",           "-max",       "-dir=root",
                                                   "-rec",           "-exc=*.tmp", "/home/u/Projects",
                                                   "/home/u/src/*.*"}
                                    << true << QStringList{"*.tmp"} << "/home/u/Projects.zip"
                                    << "/home/u/src"
                                    << "*.*";
    // Options may stand anywhere and in any letter case; the mask keeps its own case and a name
    // ending in ".zip" gets no second extension.
    QTest::newRow("any order and case")
        << QStringList{"/b/A.zip", "-REC", "/src/*.TXT", "-Exc=x*", "-DIR=ROOT", "-Add"} << true
        << QStringList{"x*"} << "/b/A.zip"
        << "/src"
        << "*.TXT";
    // "-exc=" with nothing after it adds no pattern, whereas a bare "-exc" is rejected further
    // down.
    QTest::newRow("bare exclusion excludes nothing")
        << QStringList{"-exc=", "/b/A", "/src/*.*"} << false << QStringList{} << "/b/A.zip"
        << "/src"
        << "*.*";
    // A mask of only a blank becomes "*.*".
    QTest::newRow("blank mask means every file")
        << QStringList{"/b/A", "/src/ "} << false << QStringList{} << "/b/A.zip"
        << "/src"
        << "*.*";
    // The split happens at the last separator even inside a name: "/home/u/Data*.doc" gives folder
    // "/home/u" and mask "Data*.doc".
    QTest::newRow("path joined to mask without separator")
        << QStringList{"/b/A", "/home/u/Data*.doc"} << false << QStringList{} << "/b/A.zip"
        << "/home/u"
        << "Data*.doc";
    // At the root the folder stays "/" rather than becoming empty.
    QTest::newRow("file system root") << QStringList{"/b/A", "/*.*"} << false << QStringList{} << "/b/A.zip"
                                      << "/"
                                      << "*.*";
    // With no folder part, the folder is "." and the archive name stays relative.
    QTest::newRow("relative source") << QStringList{"A", "*.txt"} << false << QStringList{} << "A.zip"
                                     << "."
                                     << "*.txt";
#ifndef Q_OS_WIN
    // A path written only with backslashes has them turned into slashes, both in the archive and
    // in the source.
    QTest::newRow("backslashes only")
        << QStringList{"\\b\\A", "\\src\\sub\\*.*"} << false << QStringList{} << "/b/A.zip"
        << "/src/sub"
        << "*.*";
    // Once a path contains a slash, its backslashes stay part of the names.
    QTest::newRow("backslash inside a slash path stays")
        << QStringList{"/b/A", "/src/we\\ird/*.*"} << false << QStringList{} << "/b/A.zip"
        << "/src/we\\ird"
        << "*.*";
#endif
    // After "--", "-odd" is a plain argument and becomes the archive name "-odd.zip".
    QTest::newRow("double dash ends the options")
        << QStringList{"--", "-odd", "/src/*.*"} << false << QStringList{} << "-odd.zip"
        << "/src"
        << "*.*";
}

void TestCommandLine::parsesTheBackupCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, recurse);
    QFETCH(QStringList, excludes);
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QString, mask);
    // Errors are thrown as UsageError, so the rows here must all parse.
    const ArchiveOptions o = CommandLine::parse(args);
    QCOMPARE(o.recurse, recurse);
    QCOMPARE(o.excludes, excludes);
    QCOMPARE(o.archive, archive);
    QCOMPARE(o.sourceFolder, folder);
    QCOMPARE(o.mask, mask);
}

void TestCommandLine::parsesExtractAndTest_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("missingOnly");
    // The operation is compared as an int, matching the int column.
    const int extract = int(ArchiveOperation::Extract), test = int(ArchiveOperation::Test);

    QTest::newRow("extract everything") << QStringList{"-extract", "/b/Home", "/"} << extract << "/b/Home.zip"
                                        << "/" << QStringList{} << false << false;
    // Plain arguments after the target become patterns, in their given order.
    QTest::newRow("extract with patterns, any case")
        << QStringList{"-EXTRACT", "-Overwrite", "/b/Home.zip", "/tmp/x", "home/u/Letters", "*.doc"}
        << extract << "/b/Home.zip"
        << "/tmp/x" << QStringList{"home/u/Letters", "*.doc"} << true << false;
    // -missing sets missingOnly; it may follow the target folder.
    QTest::newRow("what is missing") << QStringList{"/b/A", "-extract", "/t", "-missing"} << extract
                                     << "/b/A.zip"
                                     << "/t" << QStringList{} << false << true;
    // After "--", "-odd-*" is taken as a pattern, not as an option.
    QTest::newRow("pattern after double dash")
        << QStringList{"-extract", "--", "/b/A", "/t", "-odd-*"} << extract << "/b/A.zip"
        << "/t" << QStringList{"-odd-*"} << false << false;
    // Testing needs no target, so target stays a null string and any further arguments are
    // patterns.
    QTest::newRow("test") << QStringList{"-test", "/b/A"} << test << "/b/A.zip" << QString() << QStringList{}
                          << false << false;
    QTest::newRow("test some entries") << QStringList{"-test", "/b/A", "*.txt"} << test << "/b/A.zip"
                                       << QString() << QStringList{"*.txt"} << false << false;
}

void TestCommandLine::parsesExtractAndTest()
{
    QFETCH(QStringList, args);
    QFETCH(int, operation);
    QFETCH(QString, archive);
    QFETCH(QString, target);
    QFETCH(QStringList, patterns);
    QFETCH(bool, overwrite);
    QFETCH(bool, missingOnly);
    const ArchiveOptions o = CommandLine::parse(args);
    QCOMPARE(int(o.operation), operation);
    QCOMPARE(o.archive, archive);
    QCOMPARE(o.target, target);
    QCOMPARE(o.patterns, patterns);
    QCOMPARE(o.overwrite, overwrite);
    QCOMPARE(o.missingOnly, missingOnly);
}

void TestCommandLine::rejectsWhatItCannotActOn_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"-add", "-fast", "/b/A", "/s/*.*"}
                                    << "Unknown option: -fast";
    QTest::newRow("option with a value it does not take")
        << QStringList{"-add=1", "/b/A", "/s/*.*"} << "Unknown option: -add=1";
    QTest::newRow("other -dir") << QStringList{"-dir=current", "/b/A", "/s/*.*"} << "only form is -dir=root";
    QTest::newRow("-exc without pattern") << QStringList{"-exc", "/b/A", "/s/*.*"} << "-exc needs a pattern";
    QTest::newRow("nothing") << QStringList{} << "No archive name";
    QTest::newRow("no source") << QStringList{"-add", "/b/A"} << "No source";
    QTest::newRow("two sources") << QStringList{"/b/A", "/s/*.*", "/t/*.*"} << "Too many arguments";
    // A base name that begins with a blank splits the archive argument in two.
    QTest::newRow("split archive name")
        << QStringList{"/home/u/", "Letters", "/s/*.*"} << "Too many arguments";
    QTest::newRow("empty archive name") << QStringList{"", "/s/*.*"} << "archive name is empty";
    // A name ending in a separator names a folder, not an archive file.
    QTest::newRow("folder as archive") << QStringList{"/b/", "/s/*.*"} << "names a folder";
    QTest::newRow("extract without target") << QStringList{"-extract", "/b/A"} << "No target folder";
    QTest::newRow("test without archive") << QStringList{"-test"} << "No archive name";
    // Each of these rows pairs options that cannot go together, or an option used with an
    // operation it does not apply to.
    QTest::newRow("add and extract") << QStringList{"-add", "-extract", "/b/A", "/t"} << "cannot be combined";
    QTest::newRow("extract and test")
        << QStringList{"-extract", "-test", "/b/A", "/t"} << "cannot be combined";
    QTest::newRow("compression when extracting")
        << QStringList{"-extract", "-max", "/b/A", "/t"} << "-max applies only when adding";
    QTest::newRow("exclusion when testing")
        << QStringList{"-test", "-exc=*.tmp", "/b/A"} << "-exc=*.tmp applies only when adding";
    QTest::newRow("overwrite when adding")
        << QStringList{"-overwrite", "/b/A", "/s/*.*"} << "-overwrite applies only with -extract";
    QTest::newRow("overwrite and missing")
        << QStringList{"-extract", "-overwrite", "-missing", "/b/A", "/t"} << "cannot be combined";
}

void TestCommandLine::rejectsWhatItCannotActOn()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // parse must throw UsageError; reaching QFAIL means it accepted the arguments. The message
    // only has to contain the row's text, so rows give just a fragment.
    try {
        CommandLine::parse(args);
        QFAIL("no usage error");
    } catch (const UsageError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void TestCommandLine::addsZipExtension_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/b/Letters"
                                  << "/b/Letters.zip";
    // An existing extension is kept as it is, even when it is not ".zip".
    QTest::newRow("extension") << "/b/Letters.bak"
                               << "/b/Letters.bak";
    // Only the last name counts: a dot in a folder name is no extension.
    QTest::newRow("dot in folder only") << "/b.d/Letters"
                                        << "/b.d/Letters.zip";
    // A trailing dot is replaced, giving "Letters.zip" rather than "Letters..zip".
    QTest::newRow("trailing dot") << "/b/Letters."
                                  << "/b/Letters.zip";
    // The leading dot of a hidden name is not an extension.
    QTest::newRow("hidden name") << "/b/.Letters"
                                 << "/b/.Letters.zip";
    // A trailing blank is kept, and ".zip" follows it.
    QTest::newRow("trailing blank") << "/b/Letters "
                                    << "/b/Letters .zip";
}

void TestCommandLine::addsZipExtension()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QCOMPARE(CommandLine::withZipExtension(given), expected);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
