// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserScheduler.h"

namespace {

// The program that systemctlProgram hands out; a plain name, so the process search path finds it
// until setSystemctlProgram replaces it.
QString g_systemctl = QStringLiteral("systemctl");

} // namespace

namespace UserScheduler {

QString systemctlProgram()
{
    return g_systemctl;
}

void setSystemctlProgram(const QString& program)
{
    g_systemctl = program;
}

} // namespace UserScheduler
