// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The texts of one list row that a backup uses, exactly as the row shows them.
struct BackupRowTexts
{
    QString key;        // "I" followed by the item's ID
    QString name;       // the row's text
    QString path;       // sub-item 1: the source folder, normally ending in a separator
    QString mask;       // sub-item 2: a mask, or an exclusion pattern when it begins with "-"
    QString subFolders; // sub-item 6: exactly "Yes" includes sub-folders
};
