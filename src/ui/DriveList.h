// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

/// The drive list: a drop-down of the drives that DriveSource offers. Each entry shows a drive text and
/// carries the device text that names the drive in the settings.
class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    /// The text of the current drive, as the list shows it.
    QString drive() const;

    /// The device text of the current drive.
    QString device() const;

    /// Makes the drive that a device text names the current one; driveChanged follows when that changes
    /// the current drive. Raises a VostralError numbered ErrorNumber::DeviceUnavailable, and leaves the
    /// list as it was, when the device is not mounted or not ready.
    void setDrive(const QString& deviceText);

signals:
    /// The current drive changed, by the user's pick or by setDrive.
    void driveChanged();
};
