#include "platform/DriveSource.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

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
};

void TestSystemDrivesUnix::homeFolderIsADrive()
{
    const auto drives = DriveSource::system()->drives();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.constFirst().device, QDir::cleanPath(QDir::homePath()));
    for (const DriveSource::Drive& drive : drives) {
        QVERIFY2(!drive.device.startsWith(QStringLiteral("/proc")) &&
                     !drive.device.startsWith(QStringLiteral("/sys")),
                 qPrintable(drive.device));
        QVERIFY(drive.text.startsWith(drive.device));
    }
}

void TestSystemDrivesUnix::listedDrivesResolveToThemselves()
{
    const auto source = DriveSource::system();
    for (const DriveSource::Drive& drive : source->drives()) {
        const DriveSource::Drive resolved = source->resolve(drive.device);
        QCOMPARE(resolved.device, drive.device);
        QCOMPARE(resolved.text, drive.text);
    }
    // A trailing separator names the same folder.
    QCOMPARE(source->resolve(QDir::homePath() + QLatin1Char('/')).device, QDir::cleanPath(QDir::homePath()));
}

void TestSystemDrivesUnix::folderOfItsOwnIsKeptAsItStands()
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/backups-XXXXXX"));
    QVERIFY(dir.isValid());
    const DriveSource::Drive drive = DriveSource::system()->resolve(dir.path());
    QCOMPARE(drive.device, dir.path());
    QCOMPARE(drive.text, dir.path());
}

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

QTEST_GUILESS_MAIN(TestSystemDrivesUnix)
#include "TestSystemDrivesUnix.moc"
