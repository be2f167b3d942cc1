// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <optional>

/// A mounted file system as the program recognises it whatever its mount point: the identity its file
/// system carries (a UUID, or on Windows the volume's serial number) and its label.
struct Volume
{
    QString mountPoint;
    QString uuid;
    QString label;

    /// "STICK (1234-ABCD)", or "1234-ABCD" for a volume without a label.
    QString name() const { return label.isEmpty() ? uuid : QStringLiteral("%1 (%2)").arg(label, uuid); }
};

/// Tells which volume holds a folder and which volume a mount point holds now. The system's own source
/// reads the mount table; tests install a stand-in of their own.
class VolumeIdentity
{
public:
    virtual ~VolumeIdentity() = default;

    /// The volume that holds a folder when it is a volume of its own: a mounted file system other than the
    /// root and the one that holds the home folder, whose identity can be learned. Nothing otherwise.
    virtual std::optional<Volume> volumeOf(const QString& folder) const = 0;

    /// The volume mounted on exactly this mount point now, with an empty uuid when its identity cannot be
    /// learned. Nothing when no volume is mounted there (the folder missing, or a plain folder).
    virtual std::optional<Volume> mountedAt(const QString& mountPoint) const = 0;

    /// The source in use: the one installed, or the system's.
    static std::shared_ptr<const VolumeIdentity> current();
    /// Installs a source in place of the system's; no source restores the system's.
    static void install(std::shared_ptr<const VolumeIdentity> source);
    /// The system's own volumes.
    static std::shared_ptr<const VolumeIdentity> system();
};
