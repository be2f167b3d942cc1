// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <QProcess>

namespace Process {

void prepareWithArgumentText(QProcess& process, const QString& program, const QString& argumentText,
                             bool captureOutput)
{
    // No shell: the text is split as the program's counterpart on Windows would see it.
    process.setProgram(program);
    process.setArguments(splitWindowsArguments(argumentText));
    process.setProcessChannelMode(captureOutput ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    if (!captureOutput)
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
}

} // namespace Process
