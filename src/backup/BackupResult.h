// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupCommand.h"

#include <QString>

/// What a started backup leaves for the window: its run in the journal, the stamp that the item's DATE
/// and TIME receive once the run has written its archive (row and record then show these same texts),
/// the command line that was started, and the archiver's process ID.
struct BackupResult
{
    qint64 runId = 0;
    QString dateText;
    QString timeText;
    BackupCommand command;
    qint64 processId = 0;
};
