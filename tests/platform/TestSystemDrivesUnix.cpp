// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DriveSource.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

/// The system's drive list outside Windows: mounted volumes and the home folder, named by their paths.
class TestSystemDrivesUnix : public QObject
{
    Q_OBJECT

private slots:
    void homeFolderIsADrive();
    void listedDrivesResolveToThemselves();
    void folderOfItsOwnIsKeptAsItStands();
    void unavailableDevicesRaiseError68_data();
    void unavailableDevicesRaiseError68();
    void currentDeviceHoldsTheCurrentDirectory();
    void emptyMountPointsAreRefused_data();
    void emptyMountPointsAreRefused();
    void readOnlyFolderIsRefused();
};

void TestSystemDrivesUnix::homeFolderIsADrive()
{
    // The home folder comes first in the list, in the cleaned form that QDir::cleanPath gives.
    const auto drives = DriveSource::system()->drives();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.constFirst().device, QDir::cleanPath(QDir::homePath()));
    for (const DriveSource::Drive& drive : drives) {
        // No listed drive lies under /proc or /sys.
        QVERIFY2(!drive.device.startsWith(QStringLiteral("/proc")) &&
                     !drive.device.startsWith(QStringLiteral("/sys")),
                 qPrintable(drive.device));
        // Each drive's display text begins with its path.
        QVERIFY(drive.text.startsWith(drive.device));
    }
}

void TestSystemDrivesUnix::listedDrivesResolveToThemselves()
{
    const auto source = DriveSource::system();
    for (const DriveSource::Drive& drive : source->drives()) {
        // Resolving any listed path gives back the same drive, both its path and its text.
        const DriveSource::Drive resolved = source->resolve(drive.device);
        QCOMPARE(resolved.device, drive.device);
        QCOMPARE(resolved.text, drive.text);
    }
    // A trailing separator names the same folder.
    QCOMPARE(source->resolve(QDir::homePath() + QLatin1Char('/')).device, QDir::cleanPath(QDir::homePath()));
}

void TestSystemDrivesUnix::folderOfItsOwnIsKeptAsItStands()
{
    // A plain folder inside the home folder, not a mount point of its own, is kept exactly as
    // given.
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/backups-XXXXXX"));
    QVERIFY(dir.isValid());
    const DriveSource::Drive drive = DriveSource::system()->resolve(dir.path());
    QCOMPARE(drive.device, dir.path());
    QCOMPARE(drive.text, dir.path());
}

// Each row must raise DeviceUnavailable, and every row except the empty one must name its path in
// the message.
void TestSystemDrivesUnix::unavailableDevicesRaiseError68_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("empty") << QString();
    QTest::newRow("not mounted") << QStringLiteral("/media/no-such-volume-here");
    QTest::newRow("a file, not a folder") << QStringLiteral("/etc/hostname");
    QTest::newRow("relative") << QStringLiteral("backups");
    QTest::newRow("drive letter") << QStringLiteral("A:");
}

void TestSystemDrivesUnix::unavailableDevicesRaiseError68()
{
    QFETCH(QString, device);
    try {
        DriveSource::system()->resolve(device);
        QFAIL("no error raised");
    } catch (const VostralError& error) {
        QCOMPARE(error.number(), ErrorNumber::DeviceUnavailable);
        if (!device.isEmpty())
            QVERIFY(error.description().contains(device));
    }
}

void TestSystemDrivesUnix::currentDeviceHoldsTheCurrentDirectory()
{
    // The tests start in their own home folder.
    QDir::setCurrent(QDir::homePath());
    QCOMPARE(DriveSource::system()->currentDevice(), QDir::cleanPath(QDir::homePath()));
}

void TestSystemDrivesUnix::emptyMountPointsAreRefused_data()
{
    // Each folder lies inside a temporary folder that stands in for a system with its own mount
    // table.
    QTest::addColumn<QString>("folder"); // below the laid-out system's folder
    QTest::addColumn<bool>("refused");
    QTest::newRow("mount point of the table") << "mnt/usb" << true;
    QTest::newRow("folder inside it") << "mnt/usb/backups" << true;
    QTest::newRow("mount point with a blank") << "mnt/my disk" << true;
    QTest::newRow("removable medium's folder") << "media/STICK" << true;
    QTest::newRow("inside the user's media folder") << "media/ann/CARD/backups" << true;
    QTest::newRow("the media folder itself") << "media" << false;
    QTest::newRow("the folder that holds mount points") << "mnt" << false;
    QTest::newRow("mount point that is mounted") << "<mounted>/backups" << false;
    QTest::newRow("any other folder") << "backups" << false;
}

void TestSystemDrivesUnix::emptyMountPointsAreRefused()
{
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    QTemporaryDir system(QDir::homePath() + QStringLiteral("/system-XXXXXX"));
    QVERIFY(system.isValid());
    // The volume that holds the laid-out system is mounted where QStorageInfo says.
    const QString mounted = QDir::cleanPath(QStorageInfo(system.path()).rootPath());
    for (const char* dir :
         {"mnt/usb/backups", "mnt/my disk", "media/STICK", "media/ann/CARD/backups", "backups"})
        QVERIFY(QDir().mkpath(system.filePath(QLatin1String(dir))));
    const QString table = system.filePath(QStringLiteral("fstab"));
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The table holds a comment, the root, the volume that really holds the laid-out system (with
    // its fields separated by tabs), a noauto USB entry, and an entry whose mount point has a
    // blank. That blank is written as \040, the way fstab escapes it.
    file.write(QStringLiteral("# a comment\n"
                              "UUID=1234 /   ext4 defaults 0 1\n"
                              "UUID=5678\t%1\text4 defaults 0 2\n"
                              "/dev/sdb1 %2/mnt/usb vfat noauto,user 0 0\n"
                              "LABEL=disk %2/mnt/my\\040disk ext4 noauto 0 0\n")
                   .arg(mounted, system.path())
                   .toUtf8());
    file.close();
    // Folders inside the listed media places are refused, but the place itself is taken, as the
    // rows for "media" and "media/STICK" show. Mount points from the table, and the folders inside
    // them, are refused too, while "mnt" itself is taken.
    const DriveSource::MountPlaces places{
        table, {system.filePath(QStringLiteral("media")), system.filePath(QStringLiteral("media/ann"))}};
    // "<mounted>" is nine characters long, so mid(9) keeps "/backups" and the row resolves a
    // folder on the volume that is actually mounted.
    const QString device = folder.startsWith(QLatin1String("<mounted>")) ? system.path() + folder.mid(9)
                                                                         : system.filePath(folder);
    // Every row's folder exists, so only where the folder sits decides whether it is refused.
    QVERIFY(QDir().mkpath(device));
    try {
        const DriveSource::Drive drive = DriveSource::system(places)->resolve(device);
        // Reached only when the folder was taken, which must not happen for a refused row.
        QVERIFY2(!refused, "taken");
        QCOMPARE(drive.device, device);
    } catch (const VostralError& error) {
        QVERIFY2(refused, qPrintable(error.description()));
        QCOMPARE(error.number(), ErrorNumber::DeviceUnavailable);
        QVERIFY(error.description().contains(device));
    }
}

void TestSystemDrivesUnix::readOnlyFolderIsRefused()
{
    // The superuser can write into any folder, so the refusal cannot be shown.
    if (geteuid() == 0)
        QSKIP("every folder is writable for the superuser");
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/readonly-XXXXXX"));
    QVERIFY(dir.isValid());
    // Leaves the owner the rights to read and enter the folder, but not to write to it.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    try {
        DriveSource::system()->resolve(dir.path());
        // The write right is given back on both paths before the test ends, so the temporary
        // folder is left as it was made.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFAIL("a folder that cannot be written was taken");
    } catch (const VostralError& error) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A folder that cannot be written to gives PermissionDenied, not DeviceUnavailable.
        QCOMPARE(error.number(), ErrorNumber::PermissionDenied);
        QVERIFY(error.description().contains(dir.path()));
    }
}

QTEST_GUILESS_MAIN(TestSystemDrivesUnix)
#include "TestSystemDrivesUnix.moc"
