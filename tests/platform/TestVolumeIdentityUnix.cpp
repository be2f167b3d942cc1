// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeIdentity.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

/// The system's volumes, read from this machine's own mount table: only what holds on any machine.
class TestVolumeIdentityUnix : public QObject
{
    Q_OBJECT

private slots:
    void homeAndRootAreNoDriveOfTheirOwn();
    void onlyMountPointsHoldAVolume();
};

void TestVolumeIdentityUnix::homeAndRootAreNoDriveOfTheirOwn()
{
    const auto volumes = VolumeIdentity::system();
    QVERIFY(!volumes->volumeOf(QStringLiteral("/")));
    QVERIFY(!volumes->volumeOf(QDir::homePath()));
    QTemporaryDir folder(QDir::home().filePath(QStringLiteral("volume-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(!volumes->volumeOf(folder.path()));
}

void TestVolumeIdentityUnix::onlyMountPointsHoldAVolume()
{
    const auto volumes = VolumeIdentity::system();
    // A plain folder is no mount point: a drive whose mount point is left behind is not there.
    QTemporaryDir folder(QDir::home().filePath(QStringLiteral("volume-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(!volumes->mountedAt(folder.path()));
    QVERIFY(!volumes->mountedAt(folder.filePath(QStringLiteral("missing"))));
    // /proc is mounted from no device: a volume, with no identity to learn.
    const std::optional<Volume> proc = volumes->mountedAt(QStringLiteral("/proc/"));
    QVERIFY(proc);
    QCOMPARE(proc->mountPoint, QStringLiteral("/proc"));
    QCOMPARE(proc->uuid, QString());
}

QTEST_GUILESS_MAIN(TestVolumeIdentityUnix)
#include "TestVolumeIdentityUnix.moc"
