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

QString fileDialogNameFilter(const QString& wildcards)
{
    // The dialog's own wildcards already mean this here.
    return wildcards;
}

QString defaultBackupDevice()
{
    return QStringLiteral("C:");
}

} // namespace Platform
