// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/WebEngineEnvironment.h"

#include <unistd.h>

bool runsAsRoot()
{
    // The effective user ID is checked, not the real one.
    return geteuid() == 0;
}

QString webEngineProcessFileName()
{
    return QStringLiteral("QtWebEngineProcess");
}
