// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

/// The drives the drive list offers. The system's own source lists drive letters on Windows and mounted
/// volumes plus the home folder elsewhere; tests install a scripted source of their own.
class DriveSource
{
public:
    /// One entry of the drive list: the text it shows and the device text that names it in the settings
    /// (the letter and the colon on Windows; the volume's or folder's path elsewhere).
    struct Drive
    {
        QString text;
        QString device;
    };

    virtual ~DriveSource() = default;

    /// Every drive, in the order the list shows them.
    virtual QList<Drive> drives() const = 0;

    /// Where volumes are mounted: the mount table of the system and the folders under which removable media
    /// get a mount point of their own. Unused on Windows, where drives are letters.
    struct MountPlaces
    {
        QString mountTable;
        QStringList mediaFolders;

        /// The system's own places, for the user who runs the program.
        static MountPlaces system();
    };

    /// The drive that a device text names: a listed drive, or a writable folder of its own. Raises a
    /// VostralError numbered ErrorNumber::DeviceUnavailable when that device is not mounted or not ready
    /// (a mount point with no volume mounted on it included), ErrorNumber::PermissionDenied for a folder
    /// that cannot be written to.
    virtual Drive resolve(const QString& deviceText) const = 0;

    /// The device text of the drive the list shows before any is set: the drive of the current directory.
    virtual QString currentDevice() const = 0;

    /// The source in use: the one installed, or the system's.
    static std::shared_ptr<const DriveSource> current();

    /// Installs a source in place of the system's; no source restores the system's.
    static void install(std::shared_ptr<const DriveSource> source);

    /// The system's own drives.
    static std::shared_ptr<const DriveSource> system();

    /// The system's own drives, with mount places of the caller's (tests lay out a system of their own).
    static std::shared_ptr<const DriveSource> system(const MountPlaces& places);
};
