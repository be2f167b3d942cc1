// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <QProcess>

#include <windows.h>

namespace Process {

void prepareWithArgumentText(QProcess& process, const QString& program, const QString& argumentText, bool)
{
    // CreateProcess gets the exact command line, not one that QProcess rebuilt from an argument list, and
    // the program gets a console window of its own, shown normally with the focus, where it writes its
    // output itself.
    const QString commandLine = windowsCommandLine(program, argumentText);
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setCreateProcessArgumentsModifier([commandLine](QProcess::CreateProcessArguments* args) {
        args->arguments = commandLine;
        args->flags = (args->flags & ~DWORD(CREATE_NO_WINDOW)) | CREATE_NEW_CONSOLE;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->dwFlags &= ~DWORD(STARTF_USESTDHANDLES);
        args->startupInfo->wShowWindow = SW_SHOWNORMAL;
    });
}

} // namespace Process
