#include "platform/Platform.h"

namespace Platform {

QChar pathSeparator()
{
    return QLatin1Char('\\');
}

QString legacyItemFilePath()
{
    return QStringLiteral("c:\\backup\\ktback.dbf");
}

QString defaultArchiverPath()
{
    return join(currentDirectory(), QStringLiteral("PKZIP25.EXE"));
}

QString archiverFileFilter()
{
    return QStringLiteral("PK*.exe");
}

QString defaultBackupDevice()
{
    return QStringLiteral("C:");
}

} // namespace Platform
