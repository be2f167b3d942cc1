// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"
#include "vostral-zip/ArchiveListing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

/// The entries of an archive written by Info-ZIP zip as a restore window lists them, and how each compares
/// with the disk after unzip has extracted the archive and the test has changed something.
class TestArchiveListing : public QObject
{
    Q_OBJECT
private slots:
    // init runs before every test function and before every data row, so each row starts with a
    // freshly written tree and archive.
    void init();
    void listsEntries();
    void comparesWithTheDisk_data();
    void comparesWithTheDisk();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Held by pointer so that init can replace the temporary folder for each run; the previous
    // folder is deleted when it is replaced.
    std::unique_ptr<QTemporaryDir> m_holder;
    // Holds the canonical form of the temporary path, so paths built from it contain no symbolic
    // link except the one the "link" row creates.
    QDir m_dir;
};

namespace {

using TestFiles::writeFile;

// True only if the program starts, ends by itself within 60 seconds and exits with code 0; a
// missing program or a crash gives false.
bool run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

void TestArchiveListing::init()
{
    m_holder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_holder->isValid());
    m_dir.setPath(QFileInfo(m_holder->path()).canonicalFilePath());
    // Times are seconds since the epoch; a.txt holds 10 bytes, b.txt 3000 and top.txt 3, the sizes
    // expected by listsEntries.
    writeFile(path(QStringLiteral("src/docs/a.txt")), "alpha text", 1000000000);
    writeFile(path(QStringLiteral("src/docs/b.txt")), QByteArray(3000, 'b'), 1100000000);
    writeFile(path(QStringLiteral("src/top.txt")), "top", 1200000000);
    QVERIFY(QDir().mkpath(path(QStringLiteral("src/empty"))));
    // Gives a.txt mode 0640 so that one entry's permissions differ from those of the other files.
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("src/docs/a.txt"))).constData(), 0640) == 0);
    // zip runs inside src and archives ".", so entry names are relative to src ("docs/a.txt", not
    // "src/docs/a.txt"); -r recurses and also stores the empty folder.
    QVERIFY(
        run(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-r"), path(QStringLiteral("A.zip")), QStringLiteral(".")},
            path(QStringLiteral("src"))));
}

void TestArchiveListing::listsEntries()
{
    ArchiveListing listing;
    QString error;
    QVERIFY2(listing.open(path(QStringLiteral("A.zip")), error), qPrintable(error));
    QStringList seen;
    for (const EntryInfo& e : listing.entries()) {
        // Folders print 0 as their time, so the line does not depend on when the folders were
        // created; permissions are printed in base 8, so 0640 becomes "640".
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(e.name, e.isFolder ? QStringLiteral("folder") : QStringLiteral("file"))
                    .arg(e.size)
                    .arg(e.isFolder ? 0 : e.modified)
                    .arg(e.permissions, 0, 8);
    }
    seen.sort();
    // Folder entries are expected without their trailing slash, and each file's size and time must
    // match what init wrote.
    QCOMPARE(seen, (QStringList{"docs folder 0 0 755", "docs/a.txt file 10 1000000000 640",
                                "docs/b.txt file 3000 1100000000 644", "empty folder 0 0 755",
                                "top.txt file 3 1200000000 644"}));
    // A plain text file must be refused, with an error that mentions "ZIP archive".
    QVERIFY(!listing.open(path(QStringLiteral("src/top.txt")), error));
    QVERIFY2(error.contains(QStringLiteral("ZIP archive")), qPrintable(error));
}

void TestArchiveListing::comparesWithTheDisk_data()
{
    // Each row names a change made to the extracted copy, the entry to compare, whether times are
    // trusted, and the expected DiskState as an int.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("trustTimes");
    QTest::addColumn<int>("state");
    // An empty change leaves the extracted copy exactly as unzip wrote it.
    QTest::newRow("untouched") << ""
                               << "docs/a.txt" << false << int(DiskState::Same);
    QTest::newRow("untouched folder") << ""
                                      << "docs" << false << int(DiskState::Same);
    QTest::newRow("removed") << "remove"
                             << "docs/a.txt" << false << int(DiskState::Missing);
    // Removing the enclosing folder must also report the file as missing, not as an error.
    QTest::newRow("folder removed") << "remove folder"
                                    << "docs/a.txt" << false << int(DiskState::Missing);
    // Even without the target folder itself, the entry is reported as missing.
    QTest::newRow("target missing") << "remove target"
                                    << "docs/a.txt" << false << int(DiskState::Missing);
    QTest::newRow("other size") << "longer"
                                << "docs/a.txt" << false << int(DiskState::Different);
    QTest::newRow("same size, other content") << "same size"
                                              << "docs/a.txt" << false << int(DiskState::Different);
    // Size and time both match, so the content must be read to find the difference when times are
    // not trusted.
    QTest::newRow("same size and time, content read") << "same size and time"
                                                      << "docs/a.txt" << false << int(DiskState::Different);
    // Same change as the row above, but with trusted times, equal size and time count as the same
    // without reading the content.
    QTest::newRow("same size and time, times trusted") << "same size and time"
                                                       << "docs/a.txt" << true << int(DiskState::Same);
    QTest::newRow("a folder in a file's place") << "folder"
                                                << "docs/a.txt" << false << int(DiskState::Different);
    QTest::newRow("a file in a folder's place") << "file for folder"
                                                << "empty" << false << int(DiskState::Different);
    // The file is still reachable, but only through a symbolic link in its path, which must count
    // as Unsafe.
    QTest::newRow("path through a link") << "link"
                                         << "docs/a.txt" << false << int(DiskState::Unsafe);
}

void TestArchiveListing::comparesWithTheDisk()
{
    QFETCH(QString, change);
    QFETCH(QString, entry);
    QFETCH(bool, trustTimes);
    QFETCH(int, state);
    const QString target = path(QStringLiteral("target"));
    // unzip restores the stored modification times, which is why the "untouched" rows expect Same.
    QVERIFY(run(QStringLiteral("unzip"),
                {QStringLiteral("-q"), path(QStringLiteral("A.zip")), QStringLiteral("-d"), target},
                m_dir.path()));
    const QString a = target + QStringLiteral("/docs/a.txt");
    if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(a));
    else if (change == QLatin1String("remove folder"))
        QVERIFY(QDir(target + QStringLiteral("/docs")).removeRecursively());
    else if (change == QLatin1String("remove target"))
        QVERIFY(QDir(target).removeRecursively());
    else if (change == QLatin1String("longer"))
        writeFile(a, "alpha text, longer", 1000000000);
    else if (change == QLatin1String("same size"))
        writeFile(a, "ALPHA TEXT", 1000000001);
    else if (change == QLatin1String("same size and time"))
        writeFile(a, "ALPHA TEXT", 1000000000);
    else if (change == QLatin1String("folder"))
        QVERIFY(QFile::remove(a) && QDir().mkpath(a));
    else if (change == QLatin1String("file for folder"))
        QVERIFY(QDir(target + QStringLiteral("/empty")).removeRecursively() &&
                QFile(target + QStringLiteral("/empty")).open(QIODevice::WriteOnly));
    else if (change == QLatin1String("link"))
        QVERIFY(QDir(target + QStringLiteral("/docs"))
                    .rename(target + QStringLiteral("/docs"), target + QStringLiteral("/real")) &&
                QFile::link(target + QStringLiteral("/real"), target + QStringLiteral("/docs")));

    ArchiveListing listing;
    QString error;
    QVERIFY2(listing.open(path(QStringLiteral("A.zip")), error), qPrintable(error));
    listing.setTarget(target);
    const EntryInfo* found = nullptr;
    // Keeps the last entry whose name matches; the row fails below if there is none.
    for (const EntryInfo& e : listing.entries())
        if (e.name == entry)
            found = &e;
    QVERIFY(found);
    // compare judges the entry against the target set just above; the result is cast to int to
    // match the data column.
    QCOMPARE(int(listing.compare(*found, trustTimes)), state);
}

QTEST_GUILESS_MAIN(TestArchiveListing)
#include "TestArchiveListing.moc"
