// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupDrive.h"

#include "platform/Platform.h"
#include "settings/SettingsStore.h"

#include <QDir>

namespace {

// The three settings keys that hold the drive's identity beside the device.
const QString VolumeKey = QStringLiteral("BackupDeviceVolume");
const QString LabelKey = QStringLiteral("BackupDeviceLabel");
const QString MountKey = QStringLiteral("BackupDeviceMount");

QString config(const QString& key)
{
    const QString value = SettingsStore::GetConfig(key);
    // The sentinel marks an absent key; it becomes an empty text, so a missing setting reads as an
    // unknown drive.
    return value == SettingsStore::Sentinel ? QString() : value;
}

QString clean(const QString& path)
{
    // Native separators become "/", and cleanPath removes "." and ".." parts and doubled
    // separators; an empty path stays empty.
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool lies(const QString& device, const QString& mountPoint)
{
    // A device reached through a link lies where the link leads.
    const QString folder = Platform::resolvedPath(clean(device)), point = clean(mountPoint);
    // An empty mount point never holds the device.
    if (point.isEmpty())
        return false;
    // The prefix carries a trailing "/", so that /media/usb2 does not count as lying under
    // /media/usb; a mount point of "/" already ends in one and holds every absolute path.
    return folder == point ||
           folder.startsWith(point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/'));
}

void store(const BackupDrive& drive)
{
    // All three keys are written even when empty, which is how remember forgets a drive stored
    // earlier.
    SettingsStore::SaveConfig(VolumeKey, drive.volume.uuid);
    SettingsStore::SaveConfig(LabelKey, drive.volume.label);
    SettingsStore::SaveConfig(MountKey, drive.volume.mountPoint);
}

} // namespace

BackupDrive BackupDrive::stored(const QString& device)
{
    BackupDrive drive{device, {}, false};
    const Volume volume{config(MountKey), config(VolumeKey), config(LabelKey)};
    // A stored volume is used only when it has a uuid and the device still lies at or under its
    // mount point; otherwise the device has changed since, and the drive counts as unknown.
    if (!volume.uuid.isEmpty() && lies(device, volume.mountPoint))
        drive.volume = volume;
    return drive;
}

BackupDrive BackupDrive::remember(const QString& device, const VolumeIdentity& volumes)
{
    // Asks which volume holds the device's resolved path now; when none does, an empty Volume is
    // stored and clears the old one.
    BackupDrive drive{device, volumes.volumeOf(Platform::resolvedPath(clean(device))).value_or(Volume{}),
                      false};
    store(drive);
    return drive;
}

BackupDrive BackupDrive::forRun(const QString& device, const VolumeIdentity& volumes)
{
    BackupDrive drive = stored(device);
    // A known stored drive is returned without asking the system about volumes.
    if (drive.isKnown())
        return drive;
    // Nothing is stored for a device set before drives were recognised (or by hand): learned once it is
    // mounted, and kept from then on. A device on no volume of its own stores nothing.
    drive.volume = volumes.volumeOf(Platform::resolvedPath(clean(device))).value_or(Volume{});
    // Only a volume with a uuid is stored; a device on no volume of its own leaves the settings
    // untouched.
    drive.learnedNow = drive.isKnown();
    if (drive.learnedNow)
        store(drive);
    return drive;
}

QString BackupDrive::absence(const VolumeIdentity& volumes) const
{
    // An unknown drive never stops a run.
    if (!isKnown())
        return {};
    const QString point = QDir::toNativeSeparators(volume.mountPoint);
    // Looks up what is mounted now at the stored mount point, which may be another drive.
    const std::optional<Volume> there = volumes.mountedAt(volume.mountPoint);
    if (!there)
        return QStringLiteral("the drive %1 that holds %2 is not plugged in").arg(volume.name(), point);
    if (there->uuid == volume.uuid)
        return {};
    // A volume without a uuid cannot be named, so it is described rather than named.
    const QString other = there->uuid.isEmpty() ? QStringLiteral("a drive that cannot be recognised")
                                                : QStringLiteral("the drive %1").arg(there->name());
    // For example, "/media/usb now holds the drive X, not Y; nothing was written to it".
    return QStringLiteral("%1 now holds %2, not %3; nothing was written to it")
        .arg(point, other, volume.name());
}
