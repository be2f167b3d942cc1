// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/Recorder.h"
#include "../common/StandInVolumes.h"
#include "backup/BackupDrive.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/RunLauncher.h"
#include "catalogue/Catalogue.h"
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

private:
    QString sqlite(const QString& sql) const;
    QString mountPoint() const { return m_dir->filePath(QStringLiteral("media/ann/STICK")); }
    QString device() const { return mountPoint() + QStringLiteral("/backups"); }
    QString config(const QString& key) const { return SettingsStore::GetConfig(key); }
    /// Plugs the stick in: its folder (and the device's) appears.
    void plugIn() { QVERIFY(QDir().mkpath(device())); }
    void pullOut() { QVERIFY(QDir(mountPoint()).removeRecursively()); }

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
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {m_catalogue->path(), sql});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>")
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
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

QTEST_GUILESS_MAIN(TestBackupDrive)
#include "TestBackupDrive.moc"
