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

/// "Verify" of an item: the archive its backup wrote is tested by the real archiver under the run's
/// supervisor, and the outcome is in the journal (read back with the sqlite3 command).
class TestVerifyRun : public QObject
{
    Q_OBJECT

    QString catalogueFile() const { return QDir::home().filePath(QStringLiteral("Backup.mdb")); }

    static QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
        // The archiver draws no window of its own here.
        qputenv("VOSTRAL_ZIP_TEXT", "1");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
    }

    void verifyRecordsItsOutcome_data()
    {
        QTest::addColumn<QString>("archive"); // "sound", "damaged", "missing"
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("exitStatus");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<QString>("summary");
        QTest::newRow("sound") << "sound"
                               << "ok"
                               << "0"
                               << ""
                               << "Verified OK \u00B7 2 entries";
        QTest::newRow("damaged") << "damaged"
                                 << "partial"
                                 << "1"
                                 << "noise.bin"
                                 << "1 entry damaged";
        QTest::newRow("missing") << "missing"
                                 << "failed"
                                 << "3"
                                 << ""
                                 << "Verify failed: no such file or directory";
    }

    void verifyRecordsItsOutcome()
    {
        QFETCH(QString, archive);
        QFETCH(QString, state);
        QFETCH(QString, exitStatus);
        QFETCH(QString, problems);
        QFETCH(QString, summary);

        QTemporaryDir source(QDir::home().filePath(QStringLiteral("src-XXXXXX")));
        QTemporaryDir device(QDir::home().filePath(QStringLiteral("device 1-XXXXXX")));
        const QByteArray noise = randomBytes(64 * 1024);
        TestUtil::writeFile(source.filePath(QStringLiteral("noise.bin")), noise);
        TestUtil::writeFile(source.filePath(QStringLiteral("letter.txt")), "Dear bank,");
        const QString zip = device.filePath(QStringLiteral("Letters.zip"));
        if (archive != QLatin1String("missing")) {
            QProcess add;
            add.start(QStringLiteral(VOSTRAL_ZIP), {QStringLiteral("-add"), QStringLiteral("--text"), zip,
                                                    source.path() + QStringLiteral("/*.*")});
            QVERIFY(add.waitForFinished(60000));
            QCOMPARE(add.exitCode(), 0);
        }
        if (archive == QLatin1String("damaged")) {
            // Random data is stored as it is: flip a byte in its middle, as bit rot would.
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf(noise.mid(30000, 64));
            QVERIFY(at > 0);
            file.seek(at + 10);
            file.write(QByteArray(1, char(bytes.at(at + 10) ^ 0x55)));
        }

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
        const VerifyRunner::Prepared prepared = VerifyRunner(catalogue).prepare(row);
        QCOMPARE(prepared.archive, zip);
        RunLauncher::launch(catalogue, prepared.runId);

        RunJournal journal(catalogue);
        QTRY_VERIFY_WITH_TIMEOUT(!isOpen(journal.run(prepared.runId)->state), 60000);
        const QString file = catalogueFile();
        const QString run = QString::number(prepared.runId);
        QCOMPARE(TestUtil::sqlite(file, QStringLiteral("SELECT KIND, STATE, EXIT_STATUS, ARCHIVE FROM Runs "
                                                       "WHERE ID = %1")
                                            .arg(run)),
                 QStringLiteral("verify|%1|%2|%3").arg(state, exitStatus, zip));
        QCOMPARE(
            TestUtil::sqlite(
                file, QStringLiteral("SELECT group_concat(PATH) FROM RunProblems WHERE RUN = %1").arg(run)),
            problems);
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
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral("/opt/zip/vostral-zip"));
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), QStringLiteral("/media/usb"));
        const qint64 id = catalogue.AppendItem(QStringLiteral("Photos 2026"), QStringLiteral("/p/"),
                                               QStringLiteral("*.*"), QString(), false);
        const BackupRowTexts row{ItemKey(id), QStringLiteral("Photos 2026"), QStringLiteral("/p/"),
                                 QStringLiteral("*.*"), QStringLiteral("No")};
        ItemArchive found = ItemArchive::of(catalogue, row);
        QCOMPARE(found.path, QStringLiteral("/media/usb/Photos.zip"));
        QCOMPARE(found.program, QStringLiteral("/opt/zip/vostral-zip"));
        QVERIFY(!found.fromJournal);

        RunJournal journal(catalogue);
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
            QVERIFY(journal.finishRun(runId, end));
        };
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
        run.state = RunState::Cancelled;
        run.archive = QStringLiteral("/media/usb/Letters.zip");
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
        QTest::newRow("quote") << "/media/\"usb\"/a\\\"b.zip";
        QTest::newRow("trailing backslashes") << "C:\\Backups\\";
        QTest::newRow("empty") << "";
    }

    void argumentsReadBackWhole()
    {
        QFETCH(QString, argument);
        QCOMPARE(Process::splitWindowsArguments(QStringLiteral(" -test ") + VerifyRunner::quoted(argument)),
                 (QStringList{QStringLiteral("-test"), argument}));
    }
};

QTEST_GUILESS_MAIN(TestVerifyRun)
#include "TestVerifyRun.moc"
