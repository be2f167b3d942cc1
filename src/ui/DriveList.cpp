// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DriveList.h"

#include "platform/DriveSource.h"

#include <QSignalBlocker>

namespace {

// The role under which each entry keeps its device text; findData and currentData both look it up
// here.
constexpr int DeviceRole = Qt::UserRole;

} // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    const auto source = DriveSource::current();
    {
        // Signals are held while the list fills and its start entry is chosen, so none of that is
        // reported; a current device that is not listed falls back to the first entry.
        const QSignalBlocker blocker(this);
        for (const DriveSource::Drive& entry : source->drives())
            addItem(entry.text, entry.device);
        const int start = findData(source->currentDevice(), DeviceRole);
        setCurrentIndex(start >= 0 ? start : 0);
    }
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
}

QString DriveList::drive() const
{
    return currentText();
}

QString DriveList::device() const
{
    return currentData(DeviceRole).toString();
}

void DriveList::setDrive(const QString& deviceText)
{
    const DriveSource::Drive entry = DriveSource::current()->resolve(deviceText);
    int index = findData(entry.device, DeviceRole);
    // A device not yet listed is appended without signals, so only setCurrentIndex reports the
    // change of drive.
    if (index < 0) {
        const QSignalBlocker blocker(this);
        addItem(entry.text, entry.device);
        index = count() - 1;
    }
    setCurrentIndex(index);
}
