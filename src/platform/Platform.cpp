// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace Platform {

QString currentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString dataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder);
}

QString installedFilePath(const QString& relativePath)
{
    // The build places the files where the install puts them, relative to the program's folder.
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(VOSTRAL_FILES_FROM_PROGRAM) + QLatin1Char('/') + relativePath;
    return QDir::cleanPath(folder);
}

QString join(const QString& folder, const QString& name)
{
    return folder + pathSeparator() + name;
}

} // namespace Platform
