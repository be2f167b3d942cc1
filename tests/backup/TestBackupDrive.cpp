// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeSystemctl.h"
#include "../common/Recorder.h"
#include "../common/StandInVolumes.h"
#include "../common/TestUtil.h"
#include "app/core/CommandLineMode.h"
#include "backup/BackupDrive.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/BackupSchedule.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/ProcessIdentity.h"
#include "platform/SystemdUnits.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// The backup device on a drive of its own: the drive known by its identity, and a run while it is away
/// or while another drive is in its place recorded as not run, with nothing started or written.
class TestBackupDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void identityIsStoredAndLearned();
    void aDeviceReachedThroughALinkIsChecked();
    void absentDriveIsRecordedOnce_data();
    void absentDriveIsRecordedOnce();
    void driveBackRunsAgain();
    void commandLineSaysSo();
    void dueItemsAreBackedUpWhenTheDriveAppears();
    void theDriveServiceComesAndGoesWithTheSchedule();

private:
    QString sqlite(const QString& sql) const;
    QString mountPoint() const { return m_dir->filePath(QStringLiteral("media/ann/STICK")); }
    QString device() const { return mountPoint() + QStringLiteral("/backups"); }
    QString config(const QString& key) const { return SettingsStore::GetConfig(key); }
    /// Plugs the stick in: its folder (and the device's) appears.
    void plugIn() { QVERIFY(QDir().mkpath(device())); }
    void pullOut() { QVERIFY(QDir(mountPoint()).removeRecursively()); }
    /// Backs up the item and returns the error's description, or an empty text when the run started.
    QString backUp(qint64 id);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
    std::shared_ptr<StandInVolumes> m_volumes;
    QString m_recorded;
};

void TestBackupDrive::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
    RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
}

void TestBackupDrive::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("drive-XXXXXX")));
    QVERIFY(m_dir->isValid());
    QFile::remove(SettingsStore::storeFilePath());
    m_catalogue = std::make_unique<Catalogue>();
    m_catalogue->OpenCatalogue(m_dir->filePath(QStringLiteral("Backup.db")));
    m_volumes = StandInVolumes::installFresh();
    m_volumes->give(mountPoint(), QStringLiteral("1234-ABCD"), QStringLiteral("STICK"));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_RECORDER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device());
    m_recorded = m_dir->filePath(QStringLiteral("args.json"));
    Recorder::expect(m_recorded);
}

void TestBackupDrive::cleanup()
{
    if (QFile::exists(m_recorded))
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_recorded + QStringLiteral(".done")), 15000);
    VolumeIdentity::install(nullptr);
    m_catalogue.reset();
    m_dir.reset();
}

QString TestBackupDrive::sqlite(const QString& sql) const
{
    return TestUtil::sqlite(m_catalogue->path(), sql);
}

QString TestBackupDrive::backUp(qint64 id)
{
    try {
        BackupRunner(*m_catalogue)
            .run({ItemKey(id), QStringLiteral("Accounts"), QStringLiteral("/a/"), QStringLiteral("*.xls"),
                  QStringLiteral("No")});
    } catch (const VostralError& error) {
        if (error.number() != ErrorNumber::DriveMissing)
            return QStringLiteral("<unexpected error %1: %2>").arg(error.number()).arg(error.description());
        return error.description();
    }
    return {};
}

void TestBackupDrive::aDeviceReachedThroughALinkIsChecked()
{
    // The device is a folder behind a link to the stick: it lies on the stick, and with the stick away
    // (the link leading nowhere) nothing may be written through the link onto the disk below.
    plugIn();
    const QString link = m_dir->filePath(QStringLiteral("bk"));
    QVERIFY(QFile::link(mountPoint(), link));
    const QString through = link + QStringLiteral("/backups");
    BackupDrive::remember(through, *m_volumes);
    QCOMPARE(config(QStringLiteral("BackupDeviceVolume")), QStringLiteral("1234-ABCD"));
    QVERIFY(BackupDrive::stored(through).isKnown());
    QCOMPARE(BackupDrive::stored(through).absence(*m_volumes), QString());

    pullOut();
    const QString absent = BackupDrive::stored(through).absence(*m_volumes);
    QVERIFY2(absent.endsWith(QStringLiteral("is not plugged in")), qPrintable(absent));
}

void TestBackupDrive::identityIsStoredAndLearned()
{
    // Chosen while plugged in: the drive's identity is kept beside the device.
    plugIn();
    BackupDrive::remember(device(), *m_volumes);
    QCOMPARE(config(QStringLiteral("BackupDeviceVolume")), QStringLiteral("1234-ABCD"));
    QCOMPARE(config(QStringLiteral("BackupDeviceLabel")), QStringLiteral("STICK"));
    QCOMPARE(config(QStringLiteral("BackupDeviceMount")), mountPoint());
    QCOMPARE(BackupDrive::stored(device()).volume.uuid, QStringLiteral("1234-ABCD"));
    // The stored drive belongs to its device only: another folder outside its mount point has none.
    QVERIFY(!BackupDrive::stored(m_dir->filePath(QStringLiteral("elsewhere"))).isKnown());
    QVERIFY(!BackupDrive::stored(mountPoint() + QStringLiteral("X/backups")).isKnown());

    // A folder on no drive of its own forgets the drive.
    const QString folder = m_dir->filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    BackupDrive::remember(folder, *m_volumes);
    QCOMPARE(config(QStringLiteral("BackupDeviceVolume")), QString());
    QVERIFY(!BackupDrive::forRun(folder, *m_volumes).isKnown());

    // A setting made before drives were recognised learns its drive at the first run that finds it mounted,
    // and not while it is away.
    pullOut();
    QVERIFY(!BackupDrive::forRun(device(), *m_volumes).isKnown());
    QCOMPARE(config(QStringLiteral("BackupDeviceVolume")), QString());
    plugIn();
    QCOMPARE(BackupDrive::forRun(device(), *m_volumes).volume.name(), QStringLiteral("STICK (1234-ABCD)"));
    QCOMPARE(config(QStringLiteral("BackupDeviceVolume")), QStringLiteral("1234-ABCD"));
    QCOMPARE(config(QStringLiteral("BackupDeviceMount")), mountPoint());
}

void TestBackupDrive::absentDriveIsRecordedOnce_data()
{
    QTest::addColumn<QString>("otherUuid");
    QTest::addColumn<QString>("otherLabel");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not plugged in") << QString() << QString()
                                    << QStringLiteral(
                                           "the drive STICK (1234-ABCD) that holds %M is not plugged in");
    QTest::newRow("another drive") << QStringLiteral("9999-0000") << QStringLiteral("OTHER")
                                   << QStringLiteral("%M now holds the drive OTHER (9999-0000), not STICK "
                                                     "(1234-ABCD); nothing was written to it");
    QTest::newRow("a drive without identity")
        << QString() << QStringLiteral("-")
        << QStringLiteral("%M now holds a drive that cannot be recognised, not STICK (1234-ABCD); nothing "
                          "was written to it");
}

void TestBackupDrive::absentDriveIsRecordedOnce()
{
    QFETCH(QString, otherUuid);
    QFETCH(QString, otherLabel);
    QFETCH(QString, reason);
    reason.replace(QStringLiteral("%M"), QDir::toNativeSeparators(mountPoint()));

    plugIn();
    BackupDrive::remember(device(), *m_volumes);
    const qint64 id = m_catalogue->AppendItem(QStringLiteral("Accounts"), QStringLiteral("/a/"),
                                              QStringLiteral("*.xls"), QStringLiteral("Group"), false);
    m_catalogue->StampItemById(id, QStringLiteral("01/02/2026"), QStringLiteral("10:00:00"));
    if (otherLabel.isEmpty()) {
        pullOut();
    } else {
        // The same folder, another drive in it.
        m_volumes->give(mountPoint(), otherUuid, otherLabel == QLatin1String("-") ? QString() : otherLabel);
        QVERIFY(QDir(device()).removeRecursively());
    }

    // Two scheduled runs while the drive is away: both say so, the journal keeps one row.
    for (int attempt = 0; attempt < 2; ++attempt)
        QCOMPARE(backUp(id), QStringLiteral("Accounts was not backed up: %1.").arg(reason));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM Runs")), QStringLiteral("1"));
    QCOMPARE(sqlite(QStringLiteral("SELECT ITEM || '|' || KIND || '|' || STATE || '|' || REASON FROM Runs")),
             QStringLiteral("%1|backup|drive missing|%2").arg(id).arg(reason));
    // Nothing was started, nothing written into the folder, and the item keeps its date and time.
    QVERIFY(!QFile::exists(m_recorded));
    QCOMPARE(sqlite(QStringLiteral("SELECT OWNER_PID IS NOT NULL AND ARCHIVER_PID IS NULL FROM Runs")),
             QStringLiteral("1"));
    QCOMPARE(sqlite(QStringLiteral("SELECT DATE || ' ' || TIME FROM Backups WHERE ID = %1").arg(id)),
             QStringLiteral("01/02/2026 10:00:00"));
    QCOMPARE(QDir(mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestBackupDrive::driveBackRunsAgain()
{
    plugIn();
    BackupDrive::remember(device(), *m_volumes);
    const qint64 id = m_catalogue->AppendItem(QStringLiteral("Accounts"), QStringLiteral("/a/"),
                                              QStringLiteral("*.xls"), QStringLiteral("Group"), false);
    pullOut();
    QVERIFY(!backUp(id).isEmpty());
    // Once the drive is back, the run starts and writes onto it; a later absence is recorded afresh.
    plugIn();
    QCOMPARE(backUp(id), QString());
    QCOMPARE(Recorder::recordedArguments(m_recorded).value(3), device() + QStringLiteral("/Accounts"));
    QTRY_COMPARE_WITH_TIMEOUT(sqlite(QStringLiteral("SELECT group_concat(STATE, ',') FROM Runs")),
                              QStringLiteral("drive missing,ok"), 15000);
    pullOut();
    QVERIFY(!backUp(id).isEmpty());
    QCOMPARE(sqlite(QStringLiteral("SELECT group_concat(STATE, ',') FROM Runs")),
             QStringLiteral("drive missing,ok,drive missing"));
}

/// The text written to a temporary stream since it was opened.
static QString streamText(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        bytes.append(buffer, qsizetype(n));
    return QString::fromLocal8Bit(bytes);
}

void TestBackupDrive::commandLineSaysSo()
{
    plugIn();
    BackupDrive::remember(device(), *m_volumes);
    const qint64 id = m_catalogue->AppendItem(QStringLiteral("Accounts"), QStringLiteral("/a/"),
                                              QStringLiteral("*.xls"), QStringLiteral("Group"), false);
    pullOut();
    const QString reason =
        QStringLiteral("the drive STICK (1234-ABCD) that holds %1 is not plugged in").arg(mountPoint());
    // Said every time, recorded once; the item counts as not backed up, and nothing written gives 3.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        QVERIFY(out && err);
        const int status = CommandLineMode(*m_catalogue, out, err).backUp({}, {}, true);
        const QString outText = streamText(out), errText = streamText(err);
        std::fclose(out);
        std::fclose(err);
        QCOMPARE(status, int(CommandLineMode::NothingWritten));
        QCOMPARE(errText, QStringLiteral("vostral: Accounts was not backed up: %1.\n").arg(reason));
        QVERIFY2(outText.contains(QStringLiteral("I%1 Accounts: Drive not present; not backed up\n").arg(id)),
                 qPrintable(outText));
        QVERIFY2(outText.endsWith(
                     QStringLiteral("0 of 1 backed up whole, 0 with files not stored, 1 not backed up.\n")),
                 qPrintable(outText));
    }
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) || '|' || max(STATE) FROM Runs")),
             QStringLiteral("1|drive missing"));
    QVERIFY(!QFile::exists(m_recorded));
}

void TestBackupDrive::dueItemsAreBackedUpWhenTheDriveAppears()
{
    BackupSchedule schedule;
    schedule.timing.when = Schedule::When::Daily;
    schedule.save();
    plugIn();
    BackupDrive::remember(device(), *m_volumes);
    const auto add = [this](const char* name) {
        return m_catalogue->AppendItem(QString::fromLatin1(name), QStringLiteral("/a/"), QStringLiteral("*"),
                                       QString(), false);
    };
    const qint64 missed = add("Missed"), recent = add("Recent"), old = add("Old");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Recent was written an hour ago, Old two days ago; Missed found the drive away at its scheduled time.
    RunJournal journal(m_catalogue->store());
    for (const auto& [id, age] : {std::pair{recent, 3600}, std::pair{old, 2 * 24 * 3600}}) {
        NewRun run;
        run.itemId = id;
        run.started = now.addSecs(-age);
        RunEnd end;
        end.state = RunState::Ok;
        end.ended = run.started.addSecs(60);
        QVERIFY(journal.finishRun(journal.beginRun(run, ProcessIdentity::current()), end));
    }
    pullOut();
    QVERIFY(!backUp(missed).isEmpty());

    std::FILE* out = std::tmpfile();
    QVERIFY(out);
    // The drive's folder appears with its identity: the mount's service asks for what is due.
    plugIn();
    const int status = CommandLineMode(*m_catalogue, out, stderr).backUpDue(now);
    const QString said = streamText(out);
    std::fclose(out);
    QCOMPARE(status, int(CommandLineMode::AllOk));
    QVERIFY2(said.contains(QStringLiteral("Backing up I%1 Missed (1 of 2)\n").arg(missed)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("Backing up I%1 Old (2 of 2)\n").arg(old)), qPrintable(said));
    QCOMPARE(sqlite(QStringLiteral("SELECT group_concat(ITEM || ':' || STATE, ',') FROM "
                                   "(SELECT ITEM, STATE FROM Runs ORDER BY ID)")),
             QStringLiteral("%1:ok,%2:ok,%3:drive missing,%3:ok,%2:ok").arg(recent).arg(old).arg(missed));

    // Right after, nothing is due any more.
    out = std::tmpfile();
    QCOMPARE(CommandLineMode(*m_catalogue, out, stderr).backUpDue(now.addSecs(120)),
             int(CommandLineMode::AllOk));
    QVERIFY(streamText(out).startsWith(QStringLiteral("Nothing is due")));
    std::fclose(out);
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM Runs")), QStringLiteral("5"));
}

void TestBackupDrive::theDriveServiceComesAndGoesWithTheSchedule()
{
    FakeSystemctl systemctl;
    const QString driveUnit = UserScheduler::unitFolder() + QLatin1Char('/') + SystemdUnits::DriveServiceName;
    BackupSchedule schedule;
    schedule.timing.when = Schedule::When::Weekly;

    // A device on no drive of its own: the timer alone.
    schedule.install();
    QVERIFY(UserScheduler::isInstalled());
    QVERIFY(!QFile::exists(driveUnit));

    // A device on a drive: its mount wants the service, which runs the due backups with the timer's
    // variables.
    plugIn();
    BackupDrive::remember(device(), *m_volumes);
    pullOut();
    schedule.install();
    QFile unit(driveUnit);
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    QCOMPARE(text, SystemdUnits::driveServiceUnit(mountPoint(), schedule.driveCommand()));
    QVERIFY2(text.contains(QStringLiteral("\nWantedBy=") + SystemdUnits::mountUnitName(mountPoint()) +
                           QLatin1Char('\n')),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" \"--backup-due\" \"--scheduled\"\n")), qPrintable(text));
    QCOMPARE(schedule.driveCommand().environment, schedule.command().environment);
    QVERIFY(systemctl.calls().contains(
        QStringLiteral("--user enable vostral-drive.service | vostral-backup.service vostral-backup.timer "
                       "vostral-check.service vostral-check.timer vostral-drive.service")));

    // Off takes both away.
    BackupSchedule{}.install();
    QVERIFY(!QFile::exists(driveUnit));

    // A schedule set up before the drive was known gets the service at the first backup that learns it.
    SettingsStore::SaveConfig(QStringLiteral("BackupDeviceVolume"), QString());
    schedule.install();
    schedule.save();
    QVERIFY(!QFile::exists(driveUnit) && UserScheduler::isInstalled());
    plugIn();
    const qint64 id = m_catalogue->AppendItem(QStringLiteral("Accounts"), QStringLiteral("/a/"),
                                              QStringLiteral("*.xls"), QStringLiteral("Group"), false);
    QCOMPARE(backUp(id), QString());
    QVERIFY(QFile::exists(driveUnit));
    Recorder::recordedArguments(m_recorded);
    BackupSchedule{}.install();
    QVERIFY(!UserScheduler::isInstalled());
    QVERIFY(!QFile::exists(driveUnit));
    UserScheduler::remove();
}

QTEST_GUILESS_MAIN(TestBackupDrive)
#include "TestBackupDrive.moc"
