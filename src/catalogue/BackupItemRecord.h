// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

/// One record of the "Backups" table. A text field without a value is std::nullopt (Null).
struct BackupItemRecord
{
    qint64 id = 0;
    std::optional<QString> name;  // "APPLIC"
    std::optional<QString> path;  // "PATH"
    std::optional<QString> mask;  // "MASK"
    std::optional<QString> group; // "GROUP"
    std::optional<QString> date;  // "DATE"
    std::optional<QString> time;  // "TIME"
    bool subFolders = false;      // "SUBS"
};
