// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DriveSource.h"
#include "platform/MountTable.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

/// File systems that hold no user data: never offered as a backup drive.
bool isVirtualFileSystem(const QByteArray& type)
{
    static const QSet<QByteArray> virtualTypes = {
        "proc",       "sysfs",      "devtmpfs", "devpts",   "cgroup",          "cgroup2",
        "securityfs", "pstore",     "debugfs",  "tracefs",  "mqueue",          "hugetlbfs",
        "fusectl",    "configfs",   "bpf",      "autofs",   "ramfs",           "binfmt_misc",
        "efivarfs",   "rpc_pipefs", "nsfs",     "squashfs", "fuse.gvfsd-fuse", "fuse.portal"};
    return virtualTypes.contains(type);
}

/// Mount points of the system itself rather than of a disk the user would back up onto.
bool isSystemMountPoint(const QString& root)
{
    static const QStringList systemRoots = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                                            QStringLiteral("/dev"),  QStringLiteral("/snap"),
                                            QStringLiteral("/boot"), QStringLiteral("/run")};
    if (root.startsWith(QStringLiteral("/run/media/")))
        return false;
    return std::any_of(systemRoots.begin(), systemRoots.end(), [&](const QString& system) {
        return root == system || root.startsWith(system + QLatin1Char('/'));
    });
}

QString cleanDevice(const QString& deviceText)
{
    return deviceText.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(deviceText));
}

/// The mount points that the mount table names, other than the root.
QStringList tableMountPoints(const QString& table)
{
    QStringList points;
    QFile file(table);
    if (table.isEmpty() || !file.open(QIODevice::ReadOnly))
        return points;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString point = QDir::cleanPath(MountTable::decodeField(fields.at(1)));
        if (point.startsWith(QLatin1Char('/')) && point != QLatin1String("/"))
            points << point;
    }
    return points;
}

bool isWithin(const QString& folder, const QString& point)
{
    return folder == point || folder.startsWith(point + QLatin1Char('/'));
}

/// The mount points above or at a folder: those of the mount table, and the folder of its own that a
/// removable volume gets right under a media folder.
QStringList mountPointsHolding(const QString& folder, const DriveSource::MountPlaces& places)
{
    QStringList holding;
    for (const QString& point : tableMountPoints(places.mountTable))
        if (isWithin(folder, point))
            holding << point;
    for (const QString& media : places.mediaFolders) {
        const QString root = QDir::cleanPath(media);
        if (!folder.startsWith(root + QLatin1Char('/')))
            continue;
        const QString point =
            root + QLatin1Char('/') + folder.mid(root.size() + 1).section(QLatin1Char('/'), 0, 0);
        // A media folder itself (the user's folder under /media) is no mount point.
        const bool isMediaFolder = std::any_of(places.mediaFolders.begin(), places.mediaFolders.end(),
                                               [&](const QString& m) { return QDir::cleanPath(m) == point; });
        if (!isMediaFolder)
            holding << point;
    }
    return holding;
}

/// True when a folder lies at or under a mount point that has no volume mounted on it: its files would go
/// to the disk that holds the mount point, not to the volume the user meant.
bool onEmptyMountPoint(const QString& folder, const DriveSource::MountPlaces& places)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QString path = real.isEmpty() ? folder : real;
    const QString root = QDir::cleanPath(QStorageInfo(path).rootPath());
    const QStringList points = mountPointsHolding(path, places);
    // The volume that holds the folder is mounted above the mount point, so nothing is mounted on it.
    return std::any_of(points.begin(), points.end(),
                       [&](const QString& point) { return point.size() > root.size(); });
}

/// Writable mounted volumes and the home folder; a device is the path of the volume or folder.
class SystemDriveSource : public DriveSource
{
public:
    explicit SystemDriveSource(MountPlaces places) : m_places(std::move(places)) {}

    QList<Drive> drives() const override
    {
        QList<Drive> result;
        const QString home = QDir::cleanPath(QDir::homePath());
        result.append({home, home});
        QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
        std::sort(volumes.begin(), volumes.end(),
                  [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
        for (const QStorageInfo& volume : volumes) {
            const QString root = QDir::cleanPath(volume.rootPath());
            if (!volume.isValid() || !volume.isReady() || volume.isReadOnly() ||
                isVirtualFileSystem(volume.fileSystemType()) || isSystemMountPoint(root) || root == home)
                continue;
            const QString label = volume.name();
            result.append({label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, label), root});
        }
        return result;
    }

    Drive resolve(const QString& deviceText) const override
    {
        const QString device = cleanDevice(deviceText);
        if (!device.isEmpty()) {
            for (const Drive& drive : drives()) {
                if (drive.device == device)
                    return drive;
            }
            // A folder of its own (say a backup folder on a disk) is kept as it stands, so that
            // showing it never rewrites the stored device text.
            const QFileInfo info(device);
            if (info.isAbsolute() && info.isDir() && QStorageInfo(device).isReady()) {
                if (onEmptyMountPoint(device, m_places))
                    throw VostralError(ErrorNumber::DeviceUnavailable,
                                       QStringLiteral("Device unavailable: no volume is mounted on %1.")
                                           .arg(QDir::toNativeSeparators(device)));
                if (!info.isWritable())
                    throw VostralError(ErrorNumber::PermissionDenied,
                                       QStringLiteral("The folder %1 cannot be written to, so it cannot take "
                                                      "the backups.")
                                           .arg(QDir::toNativeSeparators(device)));
                return {device, device};
            }
        }
        throw VostralError(ErrorNumber::DeviceUnavailable,
                           QStringLiteral("Device unavailable: %1 is not mounted or not ready.")
                               .arg(deviceText.isEmpty() ? QStringLiteral("(no device)")
                                                         : QDir::toNativeSeparators(deviceText)));
    }

    QString currentDevice() const override
    {
        // The drive whose path holds the current directory most closely.
        const QString current = QDir::cleanPath(QDir::currentPath());
        const QList<Drive> all = drives();
        QString best;
        for (const Drive& drive : all) {
            const bool holds = current == drive.device || drive.device == QLatin1String("/") ||
                               current.startsWith(drive.device + QLatin1Char('/'));
            if (holds && drive.device.size() > best.size())
                best = drive.device;
        }
        return best.isEmpty() && !all.isEmpty() ? all.constFirst().device : best;
    }

private:
    MountPlaces m_places;
};

} // namespace

DriveSource::MountPlaces DriveSource::MountPlaces::system()
{
    const passwd* user = getpwuid(getuid());
    const QString name = user ? QFile::decodeName(user->pw_name) : qEnvironmentVariable("USER");
    QStringList media = {QStringLiteral("/media"), QStringLiteral("/mnt")};
    if (!name.isEmpty())
        media << QStringLiteral("/media/") + name << QStringLiteral("/run/media/") + name;
    return {QStringLiteral("/etc/fstab"), media};
}

std::shared_ptr<const DriveSource> DriveSource::system()
{
    static const auto source = std::make_shared<const SystemDriveSource>(MountPlaces::system());
    return source;
}

std::shared_ptr<const DriveSource> DriveSource::system(const MountPlaces& places)
{
    return std::make_shared<const SystemDriveSource>(places);
}
