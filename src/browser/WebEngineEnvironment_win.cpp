// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/WebEngineEnvironment.h"

bool runsAsRoot()
{
    // The engine's sandbox works for administrators on Windows; nothing to switch off.
    return false;
}

QString webEngineProcessFileName()
{
    return QStringLiteral("QtWebEngineProcess.exe");
}
