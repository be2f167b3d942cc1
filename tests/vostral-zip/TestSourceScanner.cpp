// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/SourceScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

/// The selection of files by mask and exclusions, on a real folder.
class TestSourceScanner : public QObject
{
    Q_OBJECT
private slots:
    // Supplies the rows for the test below: QTest runs selectsByMaskAndExclusions once per row
    // added here, fetching each row's mask, exclusions and expected names by column name.
    void selectsByMaskAndExclusions_data();
    void selectsByMaskAndExclusions();
};

namespace {

/// Names with wildcard characters of their own, beside ordinary ones.
const QStringList Names{"*a.txt", "x.*y", "notes.*bak", "**", "what?.txt", "plain.txt"};

} // namespace

void TestSourceScanner::selectsByMaskAndExclusions_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<QStringList>("expected");

    // Every mask form that stands for any file selects all six names, whatever wildcard characters
    // the names themselves hold.
    QTest::newRow("*.* selects every name") << "*.*" << QStringList{} << Names;
    QTest::newRow("* selects every name") << "*" << QStringList{} << Names;
    QTest::newRow("** selects every name") << "**" << QStringList{} << Names;
    QTest::newRow("*.txt") << "*.txt" << QStringList{} << QStringList{"*a.txt", "what?.txt", "plain.txt"};
    // Letter case is ignored, and only "*a.txt" ends in a.txt: "plain.txt" ends in n.txt and
    // "what?.txt" in ?.txt.
    QTest::newRow("*A.TXT, other case") << "*A.TXT" << QStringList{} << QStringList{"*a.txt"};
    QTest::newRow("exclude *.txt") << "*.*" << QStringList{"*.txt"}
                                   << QStringList{"x.*y", "notes.*bak", "**"};
    QTest::newRow("exclude notes.*") << "*.*" << QStringList{"notes.*"}
                                     << QStringList{"*a.txt", "x.*y", "**", "what?.txt", "plain.txt"};
    QTest::newRow("exclude *.*BAK") << "*.*" << QStringList{"*.*BAK"}
                                    << QStringList{"*a.txt", "x.*y", "**", "what?.txt", "plain.txt"};
    QTest::newRow("exclude x.*y") << "*.*" << QStringList{"x.*y"}
                                  << QStringList{"*a.txt", "notes.*bak", "**", "what?.txt", "plain.txt"};
    // Trace: "*a*" removes each name holding an a in any case, which leaves only "x.*y" and "**".
    QTest::newRow("exclude *a*") << "*.*" << QStringList{"*a*"} << QStringList{"x.*y", "**"};
    QTest::newRow("exclude **") << "*.*" << QStringList{"**"} << QStringList{};
    // The mask leaves "*a.txt", "what?.txt" and "plain.txt". The exclusion's "?" matches the star
    // of "*a.txt", so that one alone goes.
    QTest::newRow("exclude ?a.txt") << "*.txt" << QStringList{"?a.txt"}
                                    << QStringList{"what?.txt", "plain.txt"};
}

void TestSourceScanner::selectsByMaskAndExclusions()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, excludes);
    QFETCH(QStringList, expected);
    // The folder and the six files in it are removed when dir is destroyed, so each row starts
    // from a fresh folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : Names) {
        QFile f(dir.filePath(name));
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(name));
        f.write(name.toUtf8());
    }
    std::vector<Wildcard> exclusions;
    for (const QString& e : excludes)
        exclusions.emplace_back(e);
    SourceScanner scanner(Wildcard(mask), exclusions, false);
    std::vector<SelectedFile> files;
    QList<FileProblem> problems;
    QString error;
    // The folder path goes to the scanner as local 8-bit bytes. The relative names come back the
    // same way and are decoded below.
    QVERIFY(scanner.scan(QFile::encodeName(dir.path()).toStdString(), files, problems, error));
    QVERIFY(problems.isEmpty());
    QStringList selected;
    for (const SelectedFile& f : files)
        selected << QFile::decodeName(f.relative.c_str());
    // Both lists are sorted so that the comparison does not depend on the order in which the
    // scanner returns files.
    selected.sort();
    expected.sort();
    QCOMPARE(selected, expected);
}

QTEST_GUILESS_MAIN(TestSourceScanner)
#include "TestSourceScanner.moc"
