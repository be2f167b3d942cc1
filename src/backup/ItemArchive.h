// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Catalogue;
struct BackupRowTexts;

/// Where an item's archive is, and which archiver reads it back.
struct ItemArchive
{
    /// The archive file, with its extension.
    QString path;
    /// The archiver that backs the item up, and that extracts and tests its archive.
    QString program;
    /// True when the path is the one the item's newest written backup reported; false when no backup in
    /// the journal wrote one and the path is where the backup command would write it now.
    bool fromJournal = false;

    /// Finds the archive of an item: the one its newest backup wrote, as the journal keeps it, else the
    /// one the backup command builds from today's settings. Reads the settings without storing defaults.
    static ItemArchive of(Catalogue& catalogue, const BackupRowTexts& row);
};
