// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeIdentity.h"

#include <QDir>

#include <string>
#include <windows.h>

namespace {

/// A drive letter's volume, known by its serial number: a removable or fixed disk other than the system's.
class SystemVolumeIdentity : public VolumeIdentity
{
public:
    // Takes the first two characters as a drive root such as "E:", uppercased so "e:/x" and "E:"
    // agree; anything without a colon second, and the drive named by SystemDrive, gives no volume.
    std::optional<Volume> volumeOf(const QString& folder) const override
    {
        const QString root = QDir::fromNativeSeparators(folder).left(2).toUpper();
        if (root.size() != 2 || root.at(1) != QLatin1Char(':') ||
            root == QDir::fromNativeSeparators(qEnvironmentVariable("SystemDrive")).toUpper())
            return std::nullopt;
        std::optional<Volume> volume = mountedAt(root);
        // A volume that reads but has an empty identifier is treated as unknown rather than
        // matched.
        if (volume && volume->uuid.isEmpty())
            return std::nullopt;
        return volume;
    }

    std::optional<Volume> mountedAt(const QString& mountPoint) const override
    {
        const std::wstring root =
            (QDir::toNativeSeparators(mountPoint.left(2)) + QLatin1Char('\\')).toStdWString();
        // Stops the system from showing its own error box while an empty or absent drive is
        // queried; the previous mode is put back whether or not the query succeeds.
        const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        wchar_t label[MAX_PATH + 1] = {};
        DWORD serial = 0;
        const bool ready =
            GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr, nullptr, 0);
        SetErrorMode(previous);
        if (!ready)
            return std::nullopt;
        // The serial as eight uppercase hex digits split four and four: 0x1A2B3C4D gives
        // "1A2B-3C4D", and 0xABC gives "0000-0ABC".
        const QString hex = QStringLiteral("%1").arg(qulonglong(serial), 8, 16, QLatin1Char('0')).toUpper();
        return Volume{mountPoint.left(2), hex.left(4) + QLatin1Char('-') + hex.mid(4),
                      QString::fromWCharArray(label)};
    }
};

} // namespace

std::shared_ptr<const VolumeIdentity> VolumeIdentity::system()
{
    // Created on the first call and shared by every caller afterwards.
    static const auto source = std::make_shared<const SystemVolumeIdentity>();
    return source;
}
