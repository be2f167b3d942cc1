// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Catalogue;

/// Starts the supervisor of a run in a process of its own (vostral-run), detached, so that the run goes
/// on and its end is recorded whatever happens to the process that started it, and waits only until
/// the supervisor says whether the run's program started.
namespace RunLauncher {

/// The supervising program: vostral-run beside this program unless set otherwise (tests set it).
QString supervisorProgram();
void setSupervisorProgram(const QString& path);

/// Launches the supervisor of an open run and returns the process ID of the run's program. When the
/// program cannot be started, or the supervisor itself cannot, raises a VostralError numbered
/// ErrorNumber::ProcessStart that names the program and the reason; the journal then holds the run as
/// not started.
qint64 launch(Catalogue& catalogue, qint64 runId);

} // namespace RunLauncher
