// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/VolumeIdentity.h"

#include <QString>

/// The drive that holds the backup device, when the device lies on a volume of its own (a USB stick, a
/// disk mounted under /media): the device text and that volume's identity, kept in the settings beside
/// the device (BackupDeviceVolume, BackupDeviceLabel, BackupDeviceMount), so that a run can tell the drive
/// not being plugged in, or another drive at its mount point, from a folder it may write to.
struct BackupDrive
{
    QString device;
    /// The volume; its uuid is empty when the device lies on no volume of its own, or none is known yet.
    Volume volume;
    /// Set by forRun when it has just learned the drive (and stored it).
    bool learnedNow = false;

    bool isKnown() const { return !volume.uuid.isEmpty(); }

    /// The drive stored in the settings for the device, when the stored one belongs to it (the device lies
    /// at or under its mount point).
    static BackupDrive stored(const QString& device);
    /// Learns the identity of the volume that holds the device now and stores it, or forgets any stored one
    /// when the device lies on no volume of its own. Raises a VostralError when the settings cannot be
    /// written.
    static BackupDrive remember(const QString& device, const VolumeIdentity& volumes);
    /// The drive for a run: the stored one, or, for a setting made before drives were recognised, the one
    /// learned now when the device is mounted (and then stored).
    static BackupDrive forRun(const QString& device, const VolumeIdentity& volumes);

    /// Why nothing may be written to the device now, naming the drive: it is not plugged in, or its mount
    /// point holds another volume. Empty when the drive is there, or when it is not known.
    QString absence(const VolumeIdentity& volumes) const;
};
