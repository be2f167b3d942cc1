// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/VolumeIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <memory>

/// Stands in for the system's volumes: a drive is "mounted" on its mount point while that folder exists,
/// with the identity the test gave it, so that a test plugs a drive in by making the folder and pulls it
/// out by removing it. give() puts another volume at a mount point (the same folder, another drive).
class StandInVolumes : public VolumeIdentity
{
public:
    void give(const QString& mountPoint, const QString& uuid, const QString& label)
    {
        m_volumes.insert(QDir::cleanPath(mountPoint), Volume{QDir::cleanPath(mountPoint), uuid, label});
    }

    std::optional<Volume> volumeOf(const QString& folder) const override
    {
        const QString path = QDir::cleanPath(folder);
        for (auto it = m_volumes.cbegin(); it != m_volumes.cend(); ++it)
            if ((path == it.key() || path.startsWith(it.key() + QLatin1Char('/'))) &&
                QFileInfo(it.key()).isDir() && !it->uuid.isEmpty())
                return *it;
        return std::nullopt;
    }

    std::optional<Volume> mountedAt(const QString& mountPoint) const override
    {
        const auto it = m_volumes.constFind(QDir::cleanPath(mountPoint));
        if (it == m_volumes.cend() || !QFileInfo(it.key()).isDir())
            return std::nullopt;
        return *it;
    }

    /// Installs a fresh stand-in as the program's source of volumes, and returns it.
    static std::shared_ptr<StandInVolumes> installFresh()
    {
        auto volumes = std::make_shared<StandInVolumes>();
        VolumeIdentity::install(volumes);
        return volumes;
    }

private:
    QHash<QString, Volume> m_volumes;
};
