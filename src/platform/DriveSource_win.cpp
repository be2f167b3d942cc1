// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DriveSource.h"
#include "platform/VostralError.h"

#include <QDir>

#include <string>
#include <windows.h>

namespace {

/// True when the drive at this root holds a medium; no system dialog asks for a disk.
bool isReady(const std::wstring& root)
{
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ULARGE_INTEGER freeBytes;
    const bool ready = GetDiskFreeSpaceExW(root.c_str(), &freeBytes, nullptr, nullptr) != 0;
    SetErrorMode(previous);
    return ready;
}

/// Drive letters; a drive's text is the lower-case letter and the colon, with the volume label of a
/// fixed disk in brackets. Its device text is the first two characters of that text.
class SystemDriveSource : public DriveSource
{
public:
    QList<Drive> drives() const override
    {
        QList<Drive> result;
        const DWORD mask = GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            if (!(mask & (1u << i)))
                continue;
            const wchar_t letter = wchar_t(L'a' + i);
            const std::wstring root = {letter, L':', L'\\'};
            QString text = QString::fromWCharArray(root.c_str(), 2);
            if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED) {
                wchar_t label[MAX_PATH + 1] = {};
                if (GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                          nullptr, 0) &&
                    label[0] != L'\0')
                    text += QStringLiteral(" [%1]").arg(QString::fromWCharArray(label));
            }
            result.append({text, text.left(2)});
        }
        return result;
    }

    Drive resolve(const QString& deviceText) const override
    {
        // Only the letter counts, as with any drive text.
        if (!deviceText.isEmpty()) {
            const QChar letter = deviceText.at(0).toLower();
            for (const Drive& drive : drives()) {
                if (drive.device.at(0) == letter) {
                    const std::wstring root = {wchar_t(letter.unicode()), L':', L'\\'};
                    if (isReady(root))
                        return drive;
                    break;
                }
            }
        }
        throw VostralError(ErrorNumber::DeviceUnavailable,
                           QStringLiteral("Device unavailable: drive %1 holds no medium or does not exist.")
                               .arg(deviceText.left(2)));
    }

    QString currentDevice() const override
    {
        return QDir::toNativeSeparators(QDir::currentPath()).left(2).toLower();
    }
};

} // namespace

std::shared_ptr<const DriveSource> DriveSource::system()
{
    static const auto source = std::make_shared<const SystemDriveSource>();
    return source;
}

DriveSource::MountPlaces DriveSource::MountPlaces::system()
{
    // Drives are letters; no folder stands for a volume that may be missing.
    return {};
}

std::shared_ptr<const DriveSource> DriveSource::system(const MountPlaces&)
{
    return system();
}
