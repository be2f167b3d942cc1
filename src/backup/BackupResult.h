#pragma once

#include "backup/BackupCommand.h"

#include <QString>

/// What a started backup leaves for the window: the texts of the stamp, which the row shows exactly as
/// they were written to the catalogue, and the command line that was started.
struct BackupResult
{
    QString dateText;
    QString timeText;
    BackupCommand command;
    qint64 processId = 0;
};
