// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeLoginManager.h"
#include "../common/FakeNotifications.h"
#include "../common/ScriptedArchiver.h"
#include "../common/TestUtil.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/ItemArchive.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

const QLocale English(QLocale::English, QLocale::UnitedStates);
const QString OldDate = QStringLiteral("14/12/1999");
const QString OldTime = QStringLiteral("09:41:07");

enum Source
{
    GoodFiles,
    LargeFile,
    UnreadableFiles,
    MissingFolder,
    OnlyInSubfolders
};

enum Device
{
    PlainDevice,
    DeviceWithBlank,
    FileSizeLimit,
    SmallFileSystem
};

} // namespace

/// Backups started as the window starts them: recorded in the journal, carried out under vostral-run, their
/// ends recorded, checked with the sqlite3 command. The archiver is a scripted stand-in whose end each
/// case chooses, or the real vostral-zip on real folders.
class TestSupervisedRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void scriptedOutcome_data();
    void scriptedOutcome();
    void realArchiver_data();
    void realArchiver();
    void cancelledRealArchiver();
    void startFailure_data();
    void startFailure();
    void starterGoneMidRun();
    void runNotWaitingIsAnError();
    void supervisorKilled();
    void endRecordedWhileTheWindowStaysOpen();
    void noSessionBus();
    void theArchiverIsToldOnlyOfABlock_data();
    void theArchiverIsToldOnlyOfABlock();
    void onlyOurArchiverIsToldToKeepVersions_data();
    void onlyOurArchiverIsToldToKeepVersions();
    void verifyFollowsABackupWhenDue_data();
    void verifyFollowsABackupWhenDue();

private:
    qint64 addItem(const QString& name, const QString& path, const QString& mask = QStringLiteral("*.*"));
    BackupRowTexts row(qint64 id) const;
    /// Waits for the run's end and returns it as the journal holds it.
    RunRecord waitForEnd(qint64 runId);
    QString sqlite(const QString& sql) const { return TestUtil::sqlite(m_catalogue->path(), sql); }
    QString itemStamp(qint64 id) const
    {
        return sqlite(QStringLiteral("SELECT DATE || ' ' || TIME FROM Backups WHERE ID = %1").arg(id));
    }
    QString runStamp(qint64 runId) const
    {
        return sqlite(
            QStringLiteral("SELECT STAMP_DATE || ' ' || STAMP_TIME FROM Runs WHERE ID = %1").arg(runId));
    }
    void checkStamp(qint64 id, qint64 runId, bool stamped);
    /// Waits until the run's supervisor has ended.
    void waitForSupervisor(qint64 runId);
    /// The scripted stand-in under the name of Vostral's own archiver.
    QString ownArchiver() const;

    FakeNotifications m_desktop;
    /// Answers in a thread of its own: the test's own thread may be waiting for a run to start.
    FakeLoginManager m_logind;
    QThread m_logindThread;
    QString m_smallDevice;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
};

void TestSupervisedRun::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty(), "unzip is needed");
    RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
    QVERIFY2(m_desktop.start(), "a private session bus (dbus-daemon) is needed");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop.address().toUtf8());
    QVERIFY2(m_logind.start(), "a private bus (dbus-daemon) is needed");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_logind.address().toUtf8());
    m_logind.moveToThread(&m_logindThread);
    m_logindThread.start();
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");

    // Where the test may mount a file system of its own (as root, in a mount namespace of this process and
    // the processes it starts), a small one stands for a full backup disk.
    const QString small = QDir::home().filePath(QStringLiteral("small-device"));
    QDir().mkpath(small);
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=256k") == 0)
        m_smallDevice = small;
}

void TestSupervisedRun::cleanupTestCase()
{
    m_logindThread.quit();
    m_logindThread.wait();
    if (!m_smallDevice.isEmpty())
        ::umount(QFile::encodeName(m_smallDevice).constData());
}

void TestSupervisedRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(m_dir->isValid());
    QFile::remove(SettingsStore::storeFilePath());
    m_catalogue = std::make_unique<Catalogue>();
    m_catalogue->OpenCatalogue(m_dir->filePath(QStringLiteral("Backup.db")));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_SCRIPTED_ARCHIVER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), m_dir->filePath(QStringLiteral("device")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("device")));
    // A backup by vostral-zip is followed by a verify when one is due; the cases here that are not about
    // it leave it out.
    SettingsStore::SaveConfig(QStringLiteral("VerifyEveryWeeks"), QStringLiteral("0"));
    m_desktop.shown.clear();
}

QString TestSupervisedRun::ownArchiver() const
{
    const QString link = m_dir->filePath(QStringLiteral("bin/vostral-zip"));
    QDir().mkpath(QFileInfo(link).path());
    if (!QFileInfo::exists(link))
        QFile::link(QStringLiteral(VOSTRAL_SCRIPTED_ARCHIVER), link);
    return link;
}

void TestSupervisedRun::cleanup()
{
    // Every run of the test has ended before its folder goes.
    RunJournal journal(m_catalogue->store());
    QTRY_VERIFY_WITH_TIMEOUT(journal.page(std::nullopt, std::nullopt, 100).isEmpty() ||
                                 !isOpen(journal.page(std::nullopt, std::nullopt, 1).constFirst().end.state),
                             30000);
    m_catalogue.reset();
    m_dir.reset();
}

qint64 TestSupervisedRun::addItem(const QString& name, const QString& path, const QString& mask)
{
    const qint64 id = m_catalogue->AppendItem(name, path, mask, QStringLiteral("Group"), true);
    m_catalogue->StampItemById(id, OldDate, OldTime);
    return id;
}

BackupRowTexts TestSupervisedRun::row(qint64 id) const
{
    const BackupItemRecord record = *m_catalogue->ReadItemById(id);
    return {ItemKey(id), *record.name, *record.path, *record.mask, record.subFolders ? "Yes" : "No"};
}

RunRecord TestSupervisedRun::waitForEnd(qint64 runId)
{
    RunJournal journal(m_catalogue->store());
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!isOpen(journal.run(runId)->end.state), 60000); }();
    return *journal.run(runId);
}

void TestSupervisedRun::waitForSupervisor(qint64 runId)
{
    const QStringList owner =
        sqlite(
            QStringLiteral("SELECT OWNER_PID, OWNER_MACHINE, OWNER_TOKEN FROM Runs WHERE ID = %1").arg(runId))
            .split(QLatin1Char('|'));
    QCOMPARE(owner.size(), 3);
    const ProcessIdentity supervisor{owner.at(0).toLongLong(), owner.at(1), owner.at(2)};
    QTRY_VERIFY_WITH_TIMEOUT(supervisor.liveness() == ProcessIdentity::Liveness::Gone, 30000);
}

void TestSupervisedRun::checkStamp(qint64 id, qint64 runId, bool stamped)
{
    // A run that wrote its archive stamps the item with the start it recorded; any other leaves it alone.
    if (stamped) {
        QCOMPARE(itemStamp(id), runStamp(runId));
        QVERIFY(itemStamp(id) != OldDate + QLatin1Char(' ') + OldTime);
    } else {
        QCOMPARE(itemStamp(id), OldDate + QLatin1Char(' ') + OldTime);
    }
    // The record read through the catalogue holds the same texts the row would show.
    const BackupItemRecord record = *m_catalogue->ReadItemById(id);
    QCOMPARE(*record.date + QLatin1Char(' ') + *record.time, itemStamp(id));
}

void TestSupervisedRun::scriptedOutcome_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>(
        "journal");                    // EXIT_STATUS|FILES_STORED|FILES_NOT_STORED|BYTES_READ|BYTES_WRITTEN
    QTest::addColumn<QString>("text"); // a pattern of the row's text
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QString>("notice"); // the notification's summary, or empty for none

    const qint64 read = 212ll << 20, written = 81ll << 20;
    using ScriptedArchiver::result;
    QTest::newRow("vostral-zip: ok") << QJsonObject{{"exit", 0},
                                                    {"result",
                                                     result(0, true, false, 1204, 1204, read, written, "")}}
                                     << "ok" << QStringLiteral("0|1204|0|%1|%2").arg(read).arg(written)
                                     << R"(^OK · 1,204 files · 212 MB → 81 MB · \d+\.\d s$)" << true << "";
    QTest::newRow("vostral-zip: some files not stored")
        << QJsonObject{{"exit", 1},
                       {"result", result(1, true, false, 5, 3, 1000, 500, "",
                                         {{"/home/ann/Letters/pipe", "it is not a regular file"},
                                          {"/home/ann/Letters/locked.doc", "Permission denied"}})}}
        << "partial"
        << "1|3|2|1000|500"
        << "^2 files not stored$" << true << "Backup of Letters 1999: 2 files not stored";
    QTest::newRow("vostral-zip: device full")
        << QJsonObject{{"exit", 3},
                       {"result", result(3, false, false, 5, 0, 0, 0, "No space left on device")}}
        << "failed"
        << "3|0|0|0|0"
        << "^Failed: no space left on device$" << false << "Backup of Letters 1999 failed";
    QTest::newRow("vostral-zip: cancelled")
        << QJsonObject{{"exit", 3}, {"result", result(3, false, true, 5, 0, 0, 0, "the run was cancelled")}}
        << "cancelled"
        << "3|0|0|0|0"
        << "^Cancelled$" << false << "Backup of Letters 1999 cancelled";
    QTest::newRow("vostral-zip: no file could be stored")
        << QJsonObject{{"exit", 1},
                       {"result",
                        result(1, false, false, 1, 0, 0, 0, "", {{"/a/pipe", "it is not a regular file"}})}}
        << "failed"
        << "1|0|1|0|0"
        << "^Failed: no file could be stored$" << false << "Backup of Letters 1999 failed";
    // An archive that was not written is never a backup, even when the archiver ended with 0.
    QTest::newRow("vostral-zip: nothing written, exit 0")
        << QJsonObject{{"exit", 0}, {"result", result(0, false, false, 0, 0, 0, 0, "")}} << "failed"
        << "0|0|0|0|0"
        << "^Failed: nothing backed up: no archive was written$" << false << "Backup of Letters 1999 failed";
    // Any other archiver is judged by its exit status alone: only 0 counts as written.
    QTest::newRow("other archiver: exit 0") << QJsonObject{{"exit", 0}} << "ok"
                                            << "0||||"
                                            << R"(^OK · \d+\.\d s$)" << true << "";
    QTest::newRow("other archiver: exit 1")
        << QJsonObject{{"exit", 1}} << "failed"
        << "1||||"
        << "^Failed: the archiver ended with exit status 1$" << false << "Backup of Letters 1999 failed";
    QTest::newRow("other archiver: killed")
        << QJsonObject{{"exit", 0}, {"killed", true}} << "failed"
        << "||||"
        << "^Failed: the archiver ended abnormally$" << false << "Backup of Letters 1999 failed";
}

void TestSupervisedRun::scriptedOutcome()
{
    QFETCH(QJsonObject, script);
    QFETCH(QString, state);
    QFETCH(QString, journal);
    QFETCH(QString, text);
    QFETCH(bool, stamped);
    QFETCH(QString, notice);

    const QString record = m_dir->filePath(QStringLiteral("arguments.json"));
    script.insert("record", record);
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")), script);
    const qint64 id = addItem(QStringLiteral("Letters 1999"), QStringLiteral("/home/ann/Letters/"),
                              QStringLiteral("-*.tmp"));

    const qsizetype holds = m_logind.inhibitions.size();
    const BackupResult started = BackupRunner(*m_catalogue).run(row(id));
    QVERIFY(started.processId > 0);
    const RunRecord run = waitForEnd(started.runId);

    // Sleep was held off for the run, in the item's name, and is no longer once its end is recorded,
    // however it ended.
    QCOMPARE(m_logind.inhibitions.size(), holds + 1);
    QCOMPARE(m_logind.inhibitions.constLast().what, QStringLiteral("sleep"));
    QCOMPARE(m_logind.inhibitions.constLast().why, QStringLiteral("Backing up Letters 1999"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_logind.held(holds), 5000);

    // The archiver received exactly the command line's arguments.
    QFile arguments(record);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(arguments.readAll()).array().toVariantList(),
             QVariant(started.command.arguments).toList());

    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(started.runId)), state);
    QCOMPARE(
        sqlite(QStringLiteral("SELECT EXIT_STATUS, FILES_STORED, FILES_NOT_STORED, BYTES_READ, BYTES_WRITTEN "
                              "FROM Runs WHERE ID = %1")
                   .arg(started.runId)),
        journal);
    QCOMPARE(sqlite(QStringLiteral("SELECT KIND || '|' || ITEM || '|' || (ENDED >= STARTED) FROM Runs")),
             QStringLiteral("backup|%1|1").arg(id));
    const QString shown = RunSummary::text(run, English);
    QVERIFY2(QRegularExpression(text).match(shown).hasMatch(), qPrintable(shown));
    checkStamp(id, started.runId, stamped);

    // Files not stored are kept one by one; what the archiver printed is kept as its account.
    const QJsonArray problems = script.value("result").toObject().value("problems").toArray();
    QCOMPARE(
        sqlite(QStringLiteral("SELECT count(*) FROM RunProblems WHERE RUN = %1").arg(started.runId)).toInt(),
        problems.size());
    for (const QJsonValue& p : problems)
        QCOMPARE(sqlite(QStringLiteral("SELECT REASON FROM RunProblems WHERE RUN = %1 AND PATH = '%2'")
                            .arg(started.runId)
                            .arg(p.toObject().value("path").toString())),
                 p.toObject().value("reason").toString());
    QVERIFY2(run.end.output.contains(QStringLiteral("scripted archiver at work")),
             qPrintable(run.end.output));

    // An archiver that hands over no result leaves the archive argument in the journal. Verify and Restore
    // open it, as the archiver reads it (".zip" added), once a run wrote it; before that, where the
    // backup puts it.
    if (!script.contains("result")) {
        const QString argument = m_dir->filePath(QStringLiteral("device/Letters"));
        QCOMPARE(sqlite(QStringLiteral("SELECT ARCHIVE FROM Runs WHERE ID = %1").arg(started.runId)),
                 argument);
        const ItemArchive opened = ItemArchive::of(*m_catalogue, row(id));
        QCOMPARE(opened.path, argument + QStringLiteral(".zip"));
        QCOMPARE(opened.fromJournal, stamped);
    }

    if (notice.isEmpty()) {
        // The supervisor has ended, so a notification that should not come would have come by now.
        waitForSupervisor(started.runId);
        QCOMPARE(m_desktop.shown.size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.shown.size(), 1, 15000);
        QCOMPARE(m_desktop.shown.constFirst().summary, notice);
        QCOMPARE(m_desktop.shown.constFirst().application, QStringLiteral("Vostral"));
        QCOMPARE(m_desktop.shown.constFirst().urgency, state == QLatin1String("failed") ? 2 : 1);
    }
}

void TestSupervisedRun::realArchiver_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stamped");

    QTest::newRow("ok") << int(GoodFiles) << int(PlainDevice) << "ok"
                        << R"(^OK · 3 files · 7.8 kB → \d+ bytes · \d+\.\d s$)" << true;
    QTest::newRow("an unreadable file") << int(UnreadableFiles) << int(PlainDevice) << "partial"
                                        << "^2 files not stored$" << true;
    QTest::newRow("missing source folder")
        << int(MissingFolder) << int(PlainDevice) << "failed"
        << "^Failed: the source folder .*/nowhere does not exist$" << false;
    QTest::newRow("device full: file-size limit") << int(LargeFile) << int(FileSizeLimit) << "failed"
                                                  << "^Failed: file too large$" << false;
    QTest::newRow("device full: small file system") << int(LargeFile) << int(SmallFileSystem) << "failed"
                                                    << "^Failed: no space left on device$" << false;
    // Nothing to store: no archive, no stamp, and the row says where the files are.
    QTest::newRow("files only in sub-folders, sub-folders off")
        << int(OnlyInSubfolders) << int(PlainDevice) << "failed"
        << "^Failed: nothing backed up: no file in .*/Letters/ matches \\*\\.\\*, but 1 matching file is in "
           "a "
           "sub-folder; turn on Sub-folders to include it$"
        << false;
    QTest::newRow("device path with a blank") << int(GoodFiles) << int(DeviceWithBlank) << "ok"
                                              << "^OK · 3 files" << true;
}

void TestSupervisedRun::realArchiver()
{
    QFETCH(int, source);
    QFETCH(int, device);
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(bool, stamped);

    QString folder = m_dir->filePath(QStringLiteral("Letters"));
    TestUtil::writeFile(m_dir->filePath(QStringLiteral("Letters/letter.doc")), QByteArray(5000, 'a'));
    TestUtil::writeFile(m_dir->filePath(QStringLiteral("Letters/notes.txt")), "notes");
    QDir().mkpath(m_dir->filePath(QStringLiteral("Letters/sub")));
    TestUtil::writeFile(m_dir->filePath(QStringLiteral("Letters/sub/more.txt")), QByteArray(3000, 'b'));
    if (source == LargeFile) {
        QFile random(QStringLiteral("/dev/urandom"));
        QVERIFY(random.open(QIODevice::ReadOnly));
        TestUtil::writeFile(m_dir->filePath(QStringLiteral("Letters/photo.raw")), random.read(2 << 20));
    }
    if (source == UnreadableFiles) {
        // Root reads every file whatever its permission bits: a pipe and a link to nothing fail for anyone.
        QVERIFY(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("Letters/queue.doc"))).constData(),
                         0600) == 0);
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("vanished.doc")),
                            m_dir->filePath(QStringLiteral("Letters/gone.doc"))));
    }
    if (source == MissingFolder)
        folder = m_dir->filePath(QStringLiteral("nowhere"));

    QString target = m_dir->filePath(QStringLiteral("device"));
    if (device == DeviceWithBlank)
        target = m_dir->filePath(QStringLiteral("media/My Passport"));
    if (device == SmallFileSystem) {
        if (m_smallDevice.isEmpty())
            QSKIP("a small file system can be mounted only as root");
        target = m_smallDevice;
    }
    QDir().mkpath(target);
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_ZIP));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), target);
    qint64 id = addItem(QStringLiteral("Letters 2026"), folder + QLatin1Char('/'));
    if (source == OnlyInSubfolders) {
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("Letters/letter.doc"))));
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("Letters/notes.txt"))));
        sqlite(QStringLiteral("UPDATE Backups SET SUBS = 0 WHERE ID = %1").arg(id));
    }

    BackupResult started;
    if (device == FileSizeLimit) {
        // The supervisor and the archiver inherit a limit on file sizes that the archive runs into, and
        // ignore the signal that would otherwise end the archiver; the test's own limit goes back at once.
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = before;
        tight.rlim_cur = 512 << 10;
        ::setrlimit(RLIMIT_FSIZE, &tight);
        try {
            started = BackupRunner(*m_catalogue).run(row(id));
        } catch (...) {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
            throw;
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    } else {
        started = BackupRunner(*m_catalogue).run(row(id));
    }
    const RunRecord run = waitForEnd(started.runId);

    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(started.runId)), state);
    const QString shown = RunSummary::text(run, English);
    QVERIFY2(QRegularExpression(text).match(shown).hasMatch(), qPrintable(shown));
    checkStamp(id, started.runId, stamped);

    const QString archive = QDir(target).filePath(QStringLiteral("Letters.zip"));
    QCOMPARE(sqlite(QStringLiteral("SELECT EXIT_STATUS FROM Runs WHERE ID = %1").arg(started.runId)).toInt(),
             state == QLatin1String("ok")        ? 0
             : state == QLatin1String("partial") ? 1
                                                 : 3);
    if (stamped) {
        // The archive is where the journal says, whole, as big as the journal says.
        QCOMPARE(sqlite(QStringLiteral("SELECT ARCHIVE || '|' || BYTES_WRITTEN FROM Runs WHERE ID = %1")
                            .arg(started.runId)),
                 archive + QLatin1Char('|') + QString::number(QFileInfo(archive).size()));
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
        QCOMPARE(sqlite(QStringLiteral("SELECT FILES_STORED || '|' || BYTES_READ FROM Runs WHERE ID = %1")
                            .arg(started.runId)),
                 QStringLiteral("3|8005"));
    } else {
        QVERIFY(!QFileInfo::exists(archive));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.shown.size(), 1, 15000);
        QCOMPARE(m_desktop.shown.constFirst().summary, QStringLiteral("Backup of Letters 2026 failed"));
        QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM Runs WHERE STATE = 'ok'")), QStringLiteral("0"));
    }
    if (state == QLatin1String("partial")) {
        QCOMPARE(sqlite(QStringLiteral("SELECT PATH FROM RunProblems WHERE RUN = %1 ORDER BY PATH")
                            .arg(started.runId)),
                 m_dir->filePath(QStringLiteral("Letters/gone.doc")) + QLatin1Char('\n') +
                     m_dir->filePath(QStringLiteral("Letters/queue.doc")));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.shown.size(), 1, 15000);
        QCOMPARE(m_desktop.shown.constFirst().summary,
                 QStringLiteral("Backup of Letters 2026: 2 files not stored"));
        QVERIFY2(
            m_desktop.shown.constFirst().body.contains(QStringLiteral("queue.doc: it is not a regular file")),
            qPrintable(m_desktop.shown.constFirst().body));
    }
}

void TestSupervisedRun::cancelledRealArchiver()
{
    // The archiver waits while another run holds the archive's folder; told to stop meanwhile (as its
    // window's Cancel does), it ends without writing anything.
    TestUtil::writeFile(m_dir->filePath(QStringLiteral("Letters/letter.doc")), QByteArray(5000, 'a'));
    const QString device = m_dir->filePath(QStringLiteral("device"));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_ZIP));
    const qint64 id = addItem(QStringLiteral("Letters"), m_dir->filePath(QStringLiteral("Letters/")));
    // Closed on exec: a lock the supervisor inherited would hold the archiver for ever.
    const int holder = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);

    const BackupResult started = BackupRunner(*m_catalogue).run(row(id));
    // It has the folder open to take its lock, which it cannot get while the test holds it.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(started.processId);
    const QString folder = QFileInfo(device).canonicalFilePath();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList open =
                QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& fd : open)
                if (QFileInfo(fds + QLatin1Char('/') + fd).canonicalFilePath() == folder)
                    return true;
            return false;
        }(),
        30000);
    QCOMPARE(::kill(pid_t(started.processId), SIGTERM), 0);
    ::close(holder);

    const RunRecord run = waitForEnd(started.runId);
    QCOMPARE(
        sqlite(
            QStringLiteral("SELECT STATE || '|' || EXIT_STATUS FROM Runs WHERE ID = %1").arg(started.runId)),
        QStringLiteral("cancelled|3"));
    QCOMPARE(RunSummary::text(run, English), QStringLiteral("Cancelled"));
    checkStamp(id, started.runId, false);
    QCOMPARE(QDir(device).entryList(QDir::Files | QDir::Hidden), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop.shown.size(), 1, 15000);
    QCOMPARE(m_desktop.shown.constFirst().summary, QStringLiteral("Backup of Letters cancelled"));
}

void TestSupervisedRun::startFailure_data()
{
    QTest::addColumn<QString>("archiver"); // %T is the test's folder
    QTest::addColumn<QString>("supervisor");
    QTest::addColumn<QString>("named"); // the program the message names
    QTest::addColumn<QString>("reason");

    QTest::newRow("archiver missing")
        << "%T/no such folder/vostral-zip" << VOSTRAL_RUN << "%T/no such folder/vostral-zip"
        << "No such file or directory";
    QTest::newRow("archiver not executable") << "%T/Backup.db" << VOSTRAL_RUN << "%T/Backup.db"
                                             << "Permission denied";
    QTest::newRow("supervisor missing") << VOSTRAL_SCRIPTED_ARCHIVER << "%T/bin/vostral-run"
                                        << "%T/bin/vostral-run"
                                        << "No such file or directory";
}

void TestSupervisedRun::startFailure()
{
    QFETCH(QString, archiver);
    QFETCH(QString, supervisor);
    QFETCH(QString, named);
    QFETCH(QString, reason);
    for (QString* text : {&archiver, &supervisor, &named})
        text->replace(QStringLiteral("%T"), m_dir->path());
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), archiver);
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")), QJsonObject{{"exit", 0}});
    RunLauncher::setSupervisorProgram(supervisor);
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));

    QString message;
    try {
        BackupRunner(*m_catalogue).run(row(id));
    } catch (const VostralError& error) {
        QCOMPARE(error.number(), ErrorNumber::ProcessStart);
        message = error.description();
    }
    RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
    // Reported at once, naming the program and the reason; in the journal as a run that did not start.
    QVERIFY2(message.contains(named) && message.contains(reason), qPrintable(message));
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ITEM = %1").arg(id)),
             QStringLiteral("not started"));
    QCOMPARE(sqlite(QStringLiteral("SELECT REASON FROM Runs WHERE ITEM = %1").arg(id)), message);
    QCOMPARE(RunSummary::text(RunJournal(m_catalogue->store()).page(id, std::nullopt, 1).value(0)),
             QStringLiteral("Archiver could not be started"));
    checkStamp(id, 0, false);
}

void TestSupervisedRun::starterGoneMidRun()
{
    // The process that started the run (the window) closes its catalogue and goes while the archiver
    // works: the run's end is recorded all the same.
    ScriptedArchiver::Hold hold(m_dir->filePath(QStringLiteral("hold")));
    QVERIFY(hold.isValid());
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")),
                          QJsonObject{{"exit", 0}, {"hold", hold.path()}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    const QString path = m_catalogue->path();
    qint64 runId = 0;
    {
        Catalogue window;
        window.OpenCatalogue(path);
        runId = BackupRunner(window).run(row(id)).runId;
    }
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(runId)),
             QStringLiteral("running"));
    QVERIFY(hold.release());
    const RunRecord run = waitForEnd(runId);
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE || '|' || EXIT_STATUS FROM Runs WHERE ID = %1").arg(runId)),
             QStringLiteral("ok|0"));
    checkStamp(id, runId, true);
    QVERIFY(RunSummary::text(run).startsWith(QStringLiteral("OK")));
}

/// vostral-run asked for a run that has ended, or that the journal does not hold, carries out nothing and
/// says so with a non-zero status.
void TestSupervisedRun::runNotWaitingIsAnError()
{
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")), QJsonObject{{"exit", 0}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    const qint64 runId = BackupRunner(*m_catalogue).run(row(id)).runId;
    waitForEnd(runId);
    waitForSupervisor(runId);
    for (const qint64 asked : {runId, runId + 1000}) {
        QProcess supervisor;
        supervisor.start(QStringLiteral(VOSTRAL_RUN), {QStringLiteral("--catalogue"), m_catalogue->path(),
                                                       QStringLiteral("--run"), QString::number(asked)});
        QVERIFY(supervisor.waitForFinished(30000));
        QCOMPARE(supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(supervisor.exitCode(), 1);
        QCOMPARE(
            QString::fromLocal8Bit(supervisor.readAllStandardError()),
            QStringLiteral("vostral-run: The run %1 is not waiting to start in the journal.\n").arg(asked));
    }
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) || '|' || group_concat(STATE) FROM Runs")),
             QStringLiteral("1|ok"));
}

void TestSupervisedRun::supervisorKilled()
{
    // A supervisor that dies (SIGKILL, a power cut) never reports the end: once it is gone, the run shows
    // as interrupted, never as done, and the item keeps its date.
    // The runs' handover folders go into a temporary folder of this test's own.
    const QString tmp = m_dir->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", tmpBefore); });
    const auto handovers = [&tmp] {
        return QDir(tmp).entryList({QStringLiteral("Vostral-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // Folders that are not a killed run's own stay: one whose supervisor lives (this test names itself),
    // one holding something else as well, one that names no supervisor.
    const ProcessIdentity self = ProcessIdentity::current();
    const QByteArray alive = QStringLiteral(R"({"pid": %1, "machine": "%2", "token": "%3"})")
                                 .arg(self.pid)
                                 .arg(self.machine, self.token)
                                 .toUtf8();
    TestUtil::writeFile(tmp + QStringLiteral("/Vostral-alive1/supervisor"), alive);
    TestUtil::writeFile(tmp + QStringLiteral("/Vostral-other1/photo.jpg"), "someone else's");
    TestUtil::writeFile(tmp + QStringLiteral("/Vostral-nomark/output.txt"), "no supervisor named");

    ScriptedArchiver::Hold hold(m_dir->filePath(QStringLiteral("hold")));
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")),
                          QJsonObject{{"exit", 0}, {"hold", hold.path()}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    const qint64 runId = BackupRunner(*m_catalogue).run(row(id)).runId;
    QStringList killedRunFolders = handovers();
    for (const char* kept : {"Vostral-alive1", "Vostral-other1", "Vostral-nomark"})
        killedRunFolders.removeOne(QString::fromLatin1(kept));
    QCOMPARE(killedRunFolders.size(), 1);
    RunJournal journal(m_catalogue->store());
    QVERIFY(journal.settleAbandonedRuns().isEmpty());
    QCOMPARE(journal.run(runId)->end.state, RunState::Running);
    // The sleep hold taken for the run ends with the supervisor's process.
    QTRY_COMPARE_WITH_TIMEOUT(m_logind.heldCount(), 1, 5000);

    const qint64 supervisor =
        sqlite(QStringLiteral("SELECT OWNER_PID FROM Runs WHERE ID = %1").arg(runId)).toLongLong();
    QVERIFY(supervisor > 0 && supervisor != QCoreApplication::applicationPid());
    QCOMPARE(::kill(pid_t(supervisor), SIGKILL), 0);
    waitForSupervisor(runId);
    QTRY_COMPARE(m_logind.heldCount(), 0);

    QCOMPARE(journal.settleAbandonedRuns(), QList<qint64>{runId});
    QCOMPARE(
        sqlite(QStringLiteral("SELECT STATE || '|' || (ENDED IS NULL) FROM Runs WHERE ID = %1").arg(runId)),
        QStringLiteral("interrupted|1"));
    QCOMPARE(RunSummary::text(*journal.run(runId)), QStringLiteral("Interrupted"));
    // The archiver itself ran on without its supervisor, and ends when let go.
    QVERIFY(hold.release());
    checkStamp(id, runId, false);

    // The killed supervisor left its folder behind; the next run clears it away, and nothing else. A copy
    // of the killed run's folder with one more file in it stays.
    QVERIFY(QFileInfo::exists(tmp + QLatin1Char('/') + killedRunFolders.constFirst() +
                              QStringLiteral("/supervisor")));
    QVERIFY(QDir().mkpath(tmp + QStringLiteral("/Vostral-other1")));
    QVERIFY(
        QFile::copy(tmp + QLatin1Char('/') + killedRunFolders.constFirst() + QStringLiteral("/supervisor"),
                    tmp + QStringLiteral("/Vostral-other1/supervisor")));
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")), QJsonObject{{"exit", 0}});
    const qint64 nextRun = BackupRunner(*m_catalogue).run(row(id)).runId;
    QCOMPARE(waitForEnd(nextRun).end.state, RunState::Ok);
    waitForSupervisor(nextRun);
    QCOMPARE(handovers(), (QStringList{"Vostral-alive1", "Vostral-nomark", "Vostral-other1"}));
}

void TestSupervisedRun::endRecordedWhileTheWindowStaysOpen()
{
    // vostral-zip hands its result over when the work is done; its window may stay open long after. The
    // run's end, stamp and output are recorded then, not when someone closes the window.
    ScriptedArchiver::Hold window(m_dir->filePath(QStringLiteral("window")));
    ScriptedArchiver::use(
        m_dir->filePath(QStringLiteral("script.json")),
        QJsonObject{{"exit", 0},
                    {"linger", window.path()},
                    {"unattended", m_dir->filePath(QStringLiteral("unattended"))},
                    {"result", ScriptedArchiver::result(0, true, false, 2, 2, 100, 80, QString())}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    const qint64 runId = BackupRunner(*m_catalogue).run(row(id)).runId;
    const RunRecord run = waitForEnd(runId);
    QCOMPARE(run.end.state, RunState::Ok);
    QVERIFY2(run.end.output.contains(QStringLiteral("scripted archiver at work")),
             qPrintable(run.end.output));
    checkStamp(id, runId, true);
    // A run started from the window is watched by the user: its window is not told to close by itself.
    QFile told(m_dir->filePath(QStringLiteral("unattended")));
    QVERIFY(told.open(QIODevice::ReadOnly));
    QCOMPARE(told.readAll(), QByteArray());
    // The archiver was still there all along: it ends only now.
    QVERIFY(window.release());
    waitForSupervisor(runId);
}

void TestSupervisedRun::noSessionBus()
{
    // Without a session bus nothing is shown, and the run's end is recorded all the same.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")), QJsonObject{{"exit", 3}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    const BackupResult started = BackupRunner(*m_catalogue).run(row(id));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop.address().toUtf8());
    waitForEnd(started.runId);
    waitForSupervisor(started.runId);
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(started.runId)),
             QStringLiteral("failed"));
    QCOMPARE(m_desktop.shown.size(), 0);
}

void TestSupervisedRun::theArchiverIsToldOnlyOfABlock_data()
{
    QTest::addColumn<QStringList>("refused"); // the modes the login manager refuses
    QTest::addColumn<QString>("mode");        // the mode held, empty for none
    QTest::addColumn<QByteArray>("told");     // VOSTRAL_ZIP_SLEEP_HELD as the archiver saw it

    QTest::newRow("a block") << QStringList{} << "block" << QByteArray("1");
    QTest::newRow("only a delay") << QStringList{"block"} << "delay" << QByteArray();
    QTest::newRow("nothing") << QStringList{"block", "delay"} << "" << QByteArray();
}

void TestSupervisedRun::theArchiverIsToldOnlyOfABlock()
{
    // The archiver's window says that the computer will not sleep only when a block holds it awake: a delay
    // lets it sleep a few seconds after it was asked to.
    QFETCH(QStringList, refused);
    QFETCH(QString, mode);
    QFETCH(QByteArray, told);
    m_logind.refusedModes = refused;
    const auto allow = qScopeGuard([this] { m_logind.refusedModes.clear(); });
    const QString seen = m_dir->filePath(QStringLiteral("sleep-held"));
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")),
                          QJsonObject{{"exit", 0}, {"sleepHeld", seen}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    const qsizetype holds = m_logind.inhibitions.size();
    waitForEnd(BackupRunner(*m_catalogue).run(row(id)).runId);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), told);
    QCOMPARE(m_logind.inhibitions.size(), holds + (mode.isEmpty() ? 0 : 1));
    if (!mode.isEmpty())
        QCOMPARE(m_logind.inhibitions.constLast().mode, mode);
}

void TestSupervisedRun::onlyOurArchiverIsToldToKeepVersions_data()
{
    QTest::addColumn<bool>("own");       // the archiver is vostral-zip
    QTest::addColumn<QString>("stored"); // KeepHistory; empty: not stored
    QTest::addColumn<QByteArray>(
        "told"); // VOSTRAL_ZIP_VERSIONS and VOSTRAL_ZIP_KEEP as the archiver saw them

    QTest::newRow("ours, the default") << true << "" << QByteArray("1\n7,30,26,24\n");
    QTest::newRow("ours, every run") << true << "all" << QByteArray("1\nall\n");
    QTest::newRow("ours, set by hand") << true << "3,10,4,12" << QByteArray("1\n3,10,4,12\n");
    QTest::newRow("ours, not a policy") << true << "forever" << QByteArray("1\n7,30,26,24\n");
    QTest::newRow("a user's own") << false << "all" << QByteArray("\n\n");
}

void TestSupervisedRun::onlyOurArchiverIsToldToKeepVersions()
{
    QFETCH(bool, own);
    QFETCH(QString, stored);
    QFETCH(QByteArray, told);
    // What this process was started with never reaches the archiver: the settings decide.
    qputenv("VOSTRAL_ZIP_VERSIONS", "1");
    qputenv("VOSTRAL_ZIP_KEEP", "0,0,0,0");
    const auto unset = qScopeGuard([] {
        qunsetenv("VOSTRAL_ZIP_VERSIONS");
        qunsetenv("VOSTRAL_ZIP_KEEP");
    });
    if (own)
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), ownArchiver());
    if (!stored.isEmpty())
        SettingsStore::SaveConfig(QStringLiteral("KeepHistory"), stored);
    const QString seen = m_dir->filePath(QStringLiteral("versions"));
    ScriptedArchiver::use(m_dir->filePath(QStringLiteral("script.json")),
                          QJsonObject{{"exit", 0}, {"versions", seen}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    waitForEnd(BackupRunner(*m_catalogue).run(row(id)).runId);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), told);
}

void TestSupervisedRun::verifyFollowsABackupWhenDue_data()
{
    QTest::addColumn<QString>("weeks");        // VerifyEveryWeeks; empty: not stored (4 weeks)
    QTest::addColumn<QStringList>("verifies"); // earlier verifies: "days ago:state", oldest first
    QTest::addColumn<bool>("own");             // the archiver is vostral-zip
    QTest::addColumn<bool>("written");         // the backup wrote its archive
    QTest::addColumn<bool>("verified");        // a verify follows

    QTest::newRow("never verified") << "" << QStringList{} << true << true << true;
    QTest::newRow("verified 29 days ago") << "" << QStringList{"29:ok"} << true << true << true;
    QTest::newRow("verified 27 days ago") << "" << QStringList{"27:ok"} << true << true << false;
    QTest::newRow("verified 27 days ago, every 2 weeks")
        << "2" << QStringList{"27:ok"} << true << true << true;
    QTest::newRow("verified 13 days ago, every 2 weeks")
        << "2" << QStringList{"13:ok"} << true << true << false;
    // A verify that read the archive counts whatever it found; one that never read it does not.
    QTest::newRow("found damaged 27 days ago") << "" << QStringList{"27:failed"} << true << true << false;
    QTest::newRow("cancelled since") << "" << QStringList{"40:ok", "1:cancelled", "1:not started"} << true
                                     << true << true;
    QTest::newRow("turned off") << "0" << QStringList{} << true << true << false;
    QTest::newRow("backup wrote nothing") << "" << QStringList{} << true << false << false;
    QTest::newRow("a user's own archiver") << "" << QStringList{} << false << true << false;
}

void TestSupervisedRun::verifyFollowsABackupWhenDue()
{
    QFETCH(QString, weeks);
    QFETCH(QStringList, verifies);
    QFETCH(bool, own);
    QFETCH(bool, written);
    QFETCH(bool, verified);
    // Nothing stored (the settings of init removed) is the default, every 4 weeks.
    if (weeks.isEmpty())
        QVERIFY(QFile::remove(SettingsStore::storeFilePath()));
    else
        SettingsStore::SaveConfig(QStringLiteral("VerifyEveryWeeks"), weeks);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), m_dir->filePath(QStringLiteral("device")));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"),
                              own ? ownArchiver() : QStringLiteral(VOSTRAL_SCRIPTED_ARCHIVER));
    ScriptedArchiver::use(
        m_dir->filePath(QStringLiteral("script.json")),
        QJsonObject{{"exit", written ? 0 : 3},
                    {"result", ScriptedArchiver::result(written ? 0 : 3, written, false, 3, written ? 3 : 0,
                                                        100, written ? 80 : 0, written ? "" : "disk full")}});
    const qint64 id = addItem(QStringLiteral("Letters"), QStringLiteral("/home/ann/Letters/"));
    RunJournal journal(m_catalogue->store());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& verify : verifies) {
        const QStringList parts = verify.split(QLatin1Char(':'));
        NewRun run;
        run.itemId = id;
        run.kind = RunKind::Verify;
        run.started = now;
        run.program = QStringLiteral("vostral-zip");
        const qint64 runId = journal.beginRun(run, ProcessIdentity::current());
        RunEnd end;
        end.state = runStateFromText(parts.at(1));
        end.ended = now;
        QVERIFY(journal.finishRun(runId, end));
        // The journal's own dates, as an earlier verify left them.
        QCOMPARE(sqlite(QStringLiteral("UPDATE Runs SET STARTED = '%1', ENDED = '%1' WHERE ID = %2")
                            .arg(now.addDays(-parts.at(0).toInt()).toString(Qt::ISODateWithMs))
                            .arg(runId)),
                 QString());
        QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(runId)), parts.at(1));
    }
    const QString verifiesSql =
        QStringLiteral("SELECT count(*) FROM Runs WHERE KIND = 'verify' AND ITEM = %1").arg(id);
    const qint64 backup = BackupRunner(*m_catalogue).run(row(id)).runId;
    QCOMPARE(waitForEnd(backup).end.state, written ? RunState::Ok : RunState::Failed);
    // The supervisor goes once the verify it started, if any, has ended.
    waitForSupervisor(backup);
    QCOMPARE(sqlite(verifiesSql).toInt(), int(verifies.size()) + (verified ? 1 : 0));
    if (verified) {
        const QStringList latest =
            sqlite(QStringLiteral("SELECT KIND, ARGUMENTS, STATE FROM Runs WHERE ID > %1 ORDER BY ID")
                       .arg(backup))
                .split(QLatin1Char('|'));
        // As Verify in the window starts it: the archive the backup wrote, tested whole, in the journal.
        QCOMPARE(latest, (QStringList{"verify", QStringLiteral(" -test \"/media/usb/Letters.zip\""), "ok"}));
    }
}

QTEST_GUILESS_MAIN(TestSupervisedRun)
#include "TestSupervisedRun.moc"
