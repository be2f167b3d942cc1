// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

/// The system's volumes, read from this machine's own mount table: only what holds on any machine.
class TestVolumeIdentityUnix : public QObject
{
    Q_OBJECT

private slots:
    void homeAndRootAreNoDriveOfTheirOwn();
    void onlyMountPointsHoldAVolume();
    void identityFromTheSystemTools_data();
    void identityFromTheSystemTools();
};

// The test expects volumeOf to give nothing for the root, for the home folder and for a fresh
// folder below home, since none of these is a drive of its own on a machine where the tests run.
void TestVolumeIdentityUnix::homeAndRootAreNoDriveOfTheirOwn()
{
    const auto volumes = VolumeIdentity::system();
    QVERIFY(!volumes->volumeOf(QStringLiteral("/")));
    QVERIFY(!volumes->volumeOf(QDir::homePath()));
    // The folder is made below home, so it lies on home's volume; QTemporaryDir removes it again
    // when the test ends.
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
    // A path that does not exist at all is no mount point either, so it gives nothing as well.
    QVERIFY(!volumes->mountedAt(folder.filePath(QStringLiteral("missing"))));
    // /proc is mounted from no device: a volume, with no identity to learn.
    const std::optional<Volume> proc = volumes->mountedAt(QStringLiteral("/proc/"));
    QVERIFY(proc);
    // The trailing separator of /proc/ is not kept: the mount point is reported as /proc.
    QCOMPARE(proc->mountPoint, QStringLiteral("/proc"));
    QCOMPARE(proc->uuid, QString());
}

void TestVolumeIdentityUnix::identityFromTheSystemTools_data()
{
    QTest::addColumn<QByteArray>("blkid");
    QTest::addColumn<QByteArray>("lsblk");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("label");
    // blkid answers here, so lsblk's values, marked wrong, must not be taken.
    QTest::newRow("blkid, a blank in the label")
        << QByteArray("DEVNAME=/dev/sdb1\nUUID=1234-ABCD\nLABEL=My\\ Stick\nTYPE=vfat\n")
        << QByteArray("UUID=\"wrong\" LABEL=\"wrong\"\n") << "1234-ABCD"
        << "My Stick";
    // Only blkid's UUID is there; with no LABEL line the label comes out empty.
    QTest::newRow("blkid, no label") << QByteArray("DEVNAME=/dev/sdb1\nUUID=5e2f77aa-01\nTYPE=ext4\n")
                                     << QByteArray() << "5e2f77aa-01"
                                     << "";
    // blkid gives nothing and exits 2, so lsblk's line is read: \x22 becomes a double quote, and
    // the raw UTF-8 bytes stay UTF-8 in the label.
    QTest::newRow("lsblk where blkid knows nothing")
        << QByteArray() << QByteArray("UUID=\"9A2F-0C11\" LABEL=\"B\\x22\xc3\xbc x\"\n") << "9A2F-0C11"
        << QString::fromUtf8("B\"\xc3\xbc x");
    // Both tools come up empty: the volume is still found, with an empty uuid and an empty label.
    QTest::newRow("neither") << QByteArray() << QByteArray("UUID=\"\" LABEL=\"\"\n") << ""
                             << "";
}

/// The root's own device, described by stand-ins for blkid and lsblk found first on the search path.
void TestVolumeIdentityUnix::identityFromTheSystemTools()
{
    QFETCH(QByteArray, blkid);
    QFETCH(QByteArray, lsblk);
    QFETCH(QString, uuid);
    QFETCH(QString, label);
    if (QFileInfo::exists(QStringLiteral("/dev/disk/by-uuid")))
        QSKIP("udev's links answer before the tools here");
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    QByteArray source;
    // In mountinfo the fifth field is the mount point, and after the lone "-" come the file system
    // type and then the source, hence dash + 2. For "... / rw - ext4 /dev/sda2 rw" the source is
    // /dev/sda2. A later line for / overwrites an earlier one.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() > 4 && fields.at(4) == "/" && dash > 0 && dash + 2 < fields.size())
            source = fields.at(dash + 2);
    }
    if (!source.startsWith("/dev/") || !QFileInfo::exists(QString::fromUtf8(source)))
        QSKIP("the root file system is mounted from no device here");

    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // For each tool a script and its canned output are written side by side; the script prints
    // name.out, or exits with 2 when that file is empty.
    for (const auto& [name, output] : {std::pair{"blkid", blkid}, std::pair{"lsblk", lsblk}}) {
        QFile out(bin.filePath(QStringLiteral("%1.out").arg(QLatin1String(name))));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(output);
        out.close();
        QFile script(bin.filePath(QLatin1String(name)));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Nothing found ends with 2, as blkid does.
        script.write("#!/bin/sh\n[ -s \"$0.out\" ] || exit 2\ncat \"$0.out\"\n");
        script.close();
        // The script must be executable by its owner to be run from the search path.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const std::optional<Volume> root = VolumeIdentity::system()->mountedAt(QStringLiteral("/"));
    qputenv("PATH", path);
    QVERIFY(root);
    QCOMPARE(root->uuid, uuid);
    QCOMPARE(root->label, label);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication: no widget is used here.
QTEST_GUILESS_MAIN(TestVolumeIdentityUnix)
#include "TestVolumeIdentityUnix.moc"
