#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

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

QString fileDialogNameFilter(const QString& wildcards)
{
    QStringList patterns = wildcards.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        if (pattern == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
            continue;
        }
        QString anyCase;
        for (const QChar c : pattern)
            anyCase += c.isLetter() && c.toUpper() != c.toLower()
                           ? QStringLiteral("[%1%2]").arg(c.toUpper(), c.toLower())
                           : QString(c);
        pattern = anyCase;
    }
    return QStringLiteral("%1 (%2)").arg(wildcards, patterns.join(QLatin1Char(' ')));
}

QString defaultBackupDevice()
{
    return QDir::homePath();
}

} // namespace Platform
