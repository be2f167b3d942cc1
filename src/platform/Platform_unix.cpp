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

QString archiverFileFilter()
{
    // PKZIP where one is installed, and our own archiver, which has no extension here.
    return QStringLiteral("PK*.exe vostral-zip");
}

QString defaultBackupDevice()
{
    return QDir::homePath();
}

} // namespace Platform
