#include "platform/Process.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QProcess>

#include <windows.h>

namespace Process {

qint64 startDetachedWithArgumentText(const QString& program, const QString& argumentText)
{
    if (program.isEmpty())
        throw VostralError(ErrorNumber::FileNotFound, QStringLiteral("No program is named to start."));

    // CreateProcess gets the exact command line, not one that QProcess rebuilt from an argument list, and
    // the program gets a console window of its own, shown normally with the focus.
    const QString commandLine = windowsCommandLine(program, argumentText);
    QProcess process;
    process.setProgram(program);
    process.setCreateProcessArgumentsModifier([commandLine](QProcess::CreateProcessArguments* args) {
        args->arguments = commandLine;
        args->flags = (args->flags & ~DWORD(CREATE_NO_WINDOW)) | CREATE_NEW_CONSOLE;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWNORMAL;
    });
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        throw VostralError(ErrorNumber::ProcessStart,
                           QStringLiteral("The program %1 could not be started: %2")
                               .arg(QDir::toNativeSeparators(program), process.errorString()));
    return pid;
}

} // namespace Process
