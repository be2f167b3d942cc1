// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "backup/BackupRowTexts.h"
#include "backup/ItemArchive.h"
#include "backup/RunLauncher.h"
#include "backup/VerifyRunner.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "platform/Process.h"
#include "platform/ProcessIdentity.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

/// "Verify" of an item: the archive its backup wrote is tested by the real archiver under the run's
/// supervisor, and the outcome is in the journal (read back with the sqlite3 command).
class TestVerifyRun : public QObject
{
    Q_OBJECT

    QString catalogueFile() const { return QDir::home().filePath(QStringLiteral("Backup.mdb")); }

    /// Writes `size` random bytes (which the archiver stores as they are) a block at a time, and returns 64
    /// of them from the middle, by which the entry's data is found again in the archive.
    static QByteArray writeNoise(const QString& path, qint64 size)
    {
        // A file that cannot be opened gives an empty marker, which the caller treats as failure.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        QByteArray marker;
        // Each block holds 256 Ki of quint32, so 1 MiB of noise. It is refilled on every pass, so
        // no two blocks repeat and the marker matches in one place only.
        std::vector<quint32> block(256 * 1024);
        for (qint64 written = 0; written < size;) {
            QRandomGenerator::global()->fillRange(block.data(), block.size());
            // n is the smaller of the bytes still owed and one block. For 64 KiB this is a single
            // pass of 65536 bytes; for 40 MiB it is 40 passes of 1 MiB.
            const qint64 n = std::min<qint64>(size - written, qint64(block.size() * sizeof(quint32)));
            const char* bytes = reinterpret_cast<const char*>(block.data());
            // The marker comes from the block that holds offset size/2. For 64 KiB that is bytes
            // 32768 to 32831 of the first block. For 40 MiB, size/2 is exactly 20 MiB, so the
            // marker is the first 64 bytes of the 21st block.
            if (written <= size / 2 && size / 2 < written + n)
                marker = QByteArray(bytes + (size / 2 - written), 64);
            // A short write also gives an empty marker, so the test stops instead of searching for
            // data that was never written.
            if (file.write(bytes, n) != n)
                return {};
            written += n;
        }
        return marker;
    }

    /// Flips a byte of the data that starts with `marker`, as bit rot would, reading the archive a block at
    /// a time.
    static bool flipByteOf(const QString& zip, const QByteArray& marker)
    {
        QFile file(zip);
        // An empty marker or an archive that cannot be opened for writing returns false without
        // touching the file.
        if (marker.isEmpty() || !file.open(QIODevice::ReadWrite))
            return false;
        // Windows are 1 MiB long but advance by 1 MiB less the marker's length. A marker that
        // starts near the end of one window is therefore found whole in the next one.
        for (qint64 start = 0; start < file.size(); start += (1 << 20) - marker.size()) {
            file.seek(start);
            const QByteArray block = file.read(1 << 20);
            const qsizetype at = block.indexOf(marker);
            if (at >= 0) {
                // The flipped byte is 10 bytes into the marker, at its absolute offset in the
                // file, so it lies inside the entry's stored data.
                file.seek(start + at + 10);
                // XOR with 0x55 always changes the byte. The result is true only if that one byte
                // was written back.
                return file.write(QByteArray(1, char(block.at(at + 10) ^ 0x55))) == 1;
            }
        }
        // Reached when the marker appears nowhere, as it would if the archiver had not stored the
        // noise as it is.
        return false;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        // The supervisor that runs the verify is the program named by the build definition
        // VOSTRAL_RUN.
        RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
        // The archiver draws no window of its own here.
        qputenv("VOSTRAL_ZIP_TEXT", "1");
        // Every outcome is read back through the sqlite3 command, so the whole test stops early
        // when it is not on the path.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
    }

    void verifyRecordsItsOutcome_data()
    {
        QTest::addColumn<QString>("archive"); // "sound", "damaged", "missing"
        QTest::addColumn<qint64>("noiseSize");
        // The next four columns are the expected Runs.STATE, Runs.EXIT_STATUS, the comma-joined
        // problem paths and the start of RunSummary's text.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("exitStatus");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<QString>("summary");
        // 64 KiB fits in one block of writeNoise.
        const qint64 small = 64 * 1024;
        QTest::newRow("sound") << "sound" << small << "ok"
                               << "0"
                               << ""
                               << "Verified OK \u00B7 2 entries";
        // Only noise.bin carries the flipped byte, so it is the single problem path; letter.txt
        // reads back intact.
        QTest::newRow("damaged") << "damaged" << small << "partial"
                                 << "1"
                                 << "noise.bin"
                                 << "1 entry damaged";
        // Too large to be read whole: only the checksum computed while it streams can find the damage.
        QTest::newRow("damaged, large") << "damaged" << qint64(40) * 1024 * 1024 << "partial"
                                        << "1"
                                        << "noise.bin"
                                        << "1 entry damaged";
        // No archive is written in this case, so the run fails outright with exit status 3 and
        // records no problem paths.
        QTest::newRow("missing") << "missing" << small << "failed"
                                 << "3"
                                 << ""
                                 << "Verify failed: no such file or directory";
    }

    void verifyRecordsItsOutcome()
    {
        QFETCH(QString, archive);
        QFETCH(qint64, noiseSize);
        QFETCH(QString, state);
        QFETCH(QString, exitStatus);
        QFETCH(QString, problems);
        QFETCH(QString, summary);

        QTemporaryDir source(QDir::home().filePath(QStringLiteral("src-XXXXXX")));
        // The device folder's name holds a blank, so the archive path handed to the archiver
        // contains one.
        QTemporaryDir device(QDir::home().filePath(QStringLiteral("device 1-XXXXXX")));
        const QByteArray marker = writeNoise(source.filePath(QStringLiteral("noise.bin")), noiseSize);
        QVERIFY(!marker.isEmpty());
        TestUtil::writeFile(source.filePath(QStringLiteral("letter.txt")), "Dear bank,");
        const QString zip = device.filePath(QStringLiteral("Letters.zip"));
        // The archive is built with the real archiver, which gets up to 60 seconds and must exit
        // with 0.
        if (archive != QLatin1String("missing")) {
            QProcess add;
            add.start(QStringLiteral(VOSTRAL_ZIP), {QStringLiteral("-add"), QStringLiteral("--text"), zip,
                                                    source.path() + QStringLiteral("/*.*")});
            QVERIFY(add.waitForFinished(60000));
            QCOMPARE(add.exitCode(), 0);
        }
        if (archive == QLatin1String("damaged")) // random data is stored as it is: damage its middle
            QVERIFY(flipByteOf(zip, marker));

        Catalogue catalogue;
        catalogue.OpenCatalogue(catalogueFile());
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_ZIP));
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device.path());
        const QString folder = source.path() + QLatin1Char('/');
        const qint64 id =
            catalogue.AppendItem(QStringLiteral("Letters"), folder, QStringLiteral("*.*"), QString(), false);
        // No backup in the journal: the archive is where the backup command puts it.
        const BackupRowTexts row{ItemKey(id), QStringLiteral("Letters"), folder, QStringLiteral("*.*"),
                                 QStringLiteral("No")};
        // prepare resolves the archive from the settings and gives the run its id; launch then
        // starts the supervisor for that run.
        const VerifyRunner::Prepared prepared = VerifyRunner(catalogue).prepare(row);
        QCOMPARE(prepared.archive, zip);
        RunLauncher::launch(catalogue, prepared.runId);

        RunJournal journal(catalogue.store());
        // The run finishes after launch returns, so the journal is polled for up to 60 seconds
        // until its end state is no longer open.
        QTRY_VERIFY_WITH_TIMEOUT(!isOpen(journal.run(prepared.runId)->end.state), 60000);
        const QString file = catalogueFile();
        const QString run = QString::number(prepared.runId);
        // sqlite3 prints the selected columns joined by '|', which is why the expected text is
        // built the same way.
        QCOMPARE(TestUtil::sqlite(file, QStringLiteral("SELECT KIND, STATE, EXIT_STATUS, ARCHIVE FROM Runs "
                                                       "WHERE ID = %1")
                                            .arg(run)),
                 QStringLiteral("verify|%1|%2|%3").arg(state, exitStatus, zip));
        // group_concat over no rows prints nothing, which matches the empty expectation of the
        // sound and missing cases.
        QCOMPARE(
            TestUtil::sqlite(
                file, QStringLiteral("SELECT group_concat(PATH) FROM RunProblems WHERE RUN = %1").arg(run)),
            problems);
        // The summary only has to start with the expected text; on failure the full text is
        // printed.
        QVERIFY2(RunSummary::text(*journal.run(prepared.runId)).startsWith(summary),
                 qPrintable(RunSummary::text(*journal.run(prepared.runId))));
        // A verify never stamps the item as backed up.
        QCOMPARE(TestUtil::sqlite(
                     file, QStringLiteral("SELECT COALESCE(DATE, '-') FROM Backups WHERE ID = %1").arg(id)),
                 QStringLiteral("-"));
    }

    void archiveIsTheNewestWrittenOne()
    {
        Catalogue catalogue;
        catalogue.OpenCatalogue(catalogueFile());
        // The paths are never touched: this test only checks how the archive's location is
        // derived.
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/opt/zip/vostral-zip"));
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/media/usb"));
        const qint64 id = catalogue.AppendItem(QStringLiteral("Photos 2026"), QStringLiteral("/p/"),
                                               QStringLiteral("*.*"), QString(), false);
        const BackupRowTexts row{ItemKey(id), QStringLiteral("Photos 2026"), QStringLiteral("/p/"),
                                 QStringLiteral("*.*"), QStringLiteral("No")};
        ItemArchive found = ItemArchive::of(catalogue, row);
        // With no run in the journal, the path is the BackupDevice folder plus an archive name
        // taken from the item; here "Photos 2026" gives Photos.zip.
        QCOMPARE(found.path, QStringLiteral("/media/usb/Photos.zip"));
        QCOMPARE(found.program, QStringLiteral("/opt/zip/vostral-zip"));
        QVERIFY(!found.fromJournal);

        RunJournal journal(catalogue.store());
        // Records one finished run of the given kind, state and archive, with its start and end at
        // the same instant.
        auto backup = [&](const QString& archive, RunState state, const QString& kind) {
            NewRun run;
            run.itemId = id;
            run.kind = kind;
            run.started = QDateTime::currentDateTimeUtc();
            run.archive = archive;
            const qint64 runId = journal.beginRun(run, ProcessIdentity::current());
            RunEnd end;
            end.state = state;
            end.ended = run.started;
            end.archive = archive;
            // QVERIFY returns only from the lambda, but the failure is still recorded against the
            // test.
            QVERIFY(journal.finishRun(runId, end));
        };
        // Of these four runs, the failed backup and the verify are not taken. The Partial backup,
        // the newer of the two left, is what ItemArchive must find.
        backup(QStringLiteral("/old/Photos.zip"), RunState::Ok, RunKind::Backup);
        backup(QStringLiteral("/written/Photos.zip"), RunState::Partial, RunKind::Backup);
        backup(QStringLiteral("/failed/Photos.zip"), RunState::Failed, RunKind::Backup);
        backup(QStringLiteral("/verified/Photos.zip"), RunState::Ok, RunKind::Verify);
        found = ItemArchive::of(catalogue, row);
        QCOMPARE(found.path, QStringLiteral("/written/Photos.zip"));
        QVERIFY(found.fromJournal);
    }

    void cancelledVerifyTellsNothingChanged()
    {
        RunRecord run;
        run.kind = RunKind::Verify;
        run.itemName = QStringLiteral("Letters");
        run.end.state = RunState::Cancelled;
        run.end.archive = QStringLiteral("/media/usb/Letters.zip");
        const auto notice = RunSummary::notice(run, {});
        QVERIFY(notice);
        QCOMPARE(notice->summary, QStringLiteral("Verify of Letters cancelled"));
        QCOMPARE(notice->body, QStringLiteral("The archive was not read to its end; it is unchanged.\n"
                                              "Archive: /media/usb/Letters.zip"));
    }

    void argumentsReadBackWhole_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << "/media/usb/Letters.zip";
        QTest::newRow("blanks") << "/media/my usb/Letters 2026.zip";
        // The value holds quotes and a backslash right before a quote, and both must be escaped to
        // survive.
        QTest::newRow("quote") << "/media/\"usb\"/a\\\"b.zip";
        // Trailing backslashes would escape a closing quote unless the quoting doubles them.
        QTest::newRow("trailing backslashes") << "C:\\Backups\\";
        // An empty argument must come back as an empty argument rather than vanish.
        QTest::newRow("empty") << "";
    }

    void argumentsReadBackWhole()
    {
        QFETCH(QString, argument);
        // Round trip: the quoted value after " -test " must split back into exactly those two
        // arguments.
        QCOMPARE(Process::splitWindowsArguments(QStringLiteral(" -test ") + VerifyRunner::quoted(argument)),
                 (QStringList{QStringLiteral("-test"), argument}));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestVerifyRun)
#include "TestVerifyRun.moc"
