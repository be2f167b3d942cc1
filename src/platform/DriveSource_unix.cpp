#include "platform/DriveSource.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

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

/// Writable mounted volumes and the home folder; a device is the path of the volume or folder.
class SystemDriveSource : public DriveSource
{
public:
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
            if (info.isAbsolute() && info.isDir() && QStorageInfo(device).isReady())
                return {device, device};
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
};

} // namespace

std::shared_ptr<const DriveSource> DriveSource::system()
{
    static const auto source = std::make_shared<const SystemDriveSource>();
    return source;
}
