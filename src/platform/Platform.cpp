// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

QString Platform::resolvedPath(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!QDir::isAbsolutePath(clean))
        return clean;
    // From the root down, each link followed where it leads, also when that is not there (a folder on a
    // drive that is away): the path as the system would walk it.
    const qsizetype rootEnd = clean.indexOf(QLatin1Char('/')) + 1;
    QString done = clean.left(rootEnd);
    QStringList parts = clean.mid(rootEnd).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!parts.isEmpty()) {
        const QString next = QDir(done).filePath(parts.takeFirst());
        const QFileInfo info(next);
        if (info.isSymLink() && ++links <= 40) {
            const QString target = QDir::cleanPath(info.symLinkTarget());
            const qsizetype targetRoot = target.indexOf(QLatin1Char('/')) + 1;
            parts = target.mid(targetRoot).split(QLatin1Char('/'), Qt::SkipEmptyParts) + parts;
            done = target.left(targetRoot);
            continue;
        }
        done = next;
    }
    return QDir::cleanPath(done);
}
