#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>

namespace Platform {

QChar pathSeparator()
{
    return QLatin1Char('/');
}

QString legacyItemFilePath()
{
    return QDir::homePath() + QStringLiteral("/backup/ktback.dbf");
}

QString defaultArchiverPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vostral-zip");
}

QString defaultBackupDevice()
{
    return QDir::homePath();
}

} // namespace Platform
