// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

/// A backup started from the catalogue, carried out by the archiver Vostral ships, gives an archive that an
/// independent unzip reads.
class TestBackupEndToEnd : public QObject
{
    Q_OBJECT

    static void waitForExit(qint64 pid)
    {
        QElapsedTimer timer;
        timer.start();
        while (::kill(static_cast<pid_t>(pid), 0) == 0 && timer.elapsed() < 60000)
            QTest::qWait(50);
    }

    /// The names of the archive's files, as zipinfo lists them, sorted.
    static QStringList listing(const QString& archive)
    {
        QProcess p;
        p.start(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive});
        p.waitForFinished(30000);
        QStringList names =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The files alone: an archive that keeps its versions also holds an entry for its source folder.
        names.removeIf([](const QString& name) { return name.endsWith(QLatin1Char('/')); });
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
    }

    void backupWritesAnArchiveUnzipReads()
    {
        QTemporaryDir source(QDir::home().filePath(QStringLiteral("src-XXXXXX")));
        QTemporaryDir device(QDir::home().filePath(QStringLiteral("device-XXXXXX")));
        QDir(source.path()).mkpath(QStringLiteral("sub/deeper"));
        TestUtil::writeFile(source.filePath(QStringLiteral("letter.doc")), QByteArray(5000, 'a'));
        TestUtil::writeFile(source.filePath(QStringLiteral("scratch.tmp")), "temporary");
        TestUtil::writeFile(source.filePath(QStringLiteral("sub/deeper/notes.txt")), "notes");

        Catalogue catalogue;
        catalogue.OpenCatalogue(QDir::home().filePath(QStringLiteral("Backup.mdb")));
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_ZIP));
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device.path());
        const QString folder = source.path() + QLatin1Char('/');
        const qint64 id = catalogue.AppendItem(QStringLiteral("Letters 2026"), folder,
                                               QStringLiteral("-*.tmp"), QString(), true);

        const BackupResult result =
            BackupRunner(catalogue).run({ItemKey(id), "Letters 2026", folder, "-*.tmp", "Yes"});
        waitForExit(result.processId);

        const QString archive = device.filePath(QStringLiteral("Letters.zip"));
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
        QVERIFY(unzip.waitForFinished(30000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
        // Paths are stored from the root, the exclusion pattern leaves the temporary file out.
        const QString root = source.path().mid(1);
        QCOMPARE(listing(archive), (QStringList{root + QStringLiteral("/letter.doc"),
                                                root + QStringLiteral("/sub/deeper/notes.txt")}));
        // The run's supervisor stamps the item once the archive is written.
        QTRY_COMPARE_WITH_TIMEOUT(catalogue.ReadItemById(id)->date, std::optional<QString>(result.dateText),
                                  15000);
    }
};

QTEST_GUILESS_MAIN(TestBackupEndToEnd)
#include "TestBackupEndToEnd.moc"
