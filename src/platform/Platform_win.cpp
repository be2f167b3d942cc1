// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <shellapi.h>
#include <windows.h>

namespace Platform {

QChar pathSeparator()
{
    return QLatin1Char('\\');
}

QStringList commandLineArguments(int, char*[])
{
    // The narrow arguments of main() lose every character outside the ANSI code page.
    QStringList arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
    return arguments;
}

QString legacyItemFilePath()
{
    return QStringLiteral("c:\\backup\\ktback.dbf");
}

QString defaultArchiverPath()
{
    return join(currentDirectory(), QStringLiteral("PKZIP25.EXE"));
}

bool isOwnArchiver(const QString& program)
{
    return QFileInfo(program).fileName().compare(QLatin1String("vostral-zip.exe"), Qt::CaseInsensitive) == 0;
}

QString supervisorProgramPath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/vostral-run.exe"));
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

QString missingHomeFolder()
{
    // The user's profile folders come from the system, never from the environment.
    return {};
}

QString defaultBackupDevice()
{
    return QStringLiteral("C:");
}

void enterWorkingFolder()
{
    // The shortcut that starts the program names its start folder; it stays.
}

QString installAdvice(SystemPart)
{
    return QStringLiteral("Install Vostral again: a part of its installation is missing.");
}

QString localChannelAddress(const QString& name)
{
    // A pipe name; the server limits it to this user.
    return name;
}

QString privateFolderProblem(const QString&)
{
    return {};
}

QString missingDisplay()
{
    return {};
}

} // namespace Platform
