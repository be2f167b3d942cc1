// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/Overdue.h"
#include "catalogue/ItemRowView.h"
#include "journal/RunRecord.h"

#include <QDateTime>
#include <QList>

class Catalogue;

/// How one item stands: its last backup (with the verify beside it) and how long ago its archive was last
/// written, against the overdue limit.
struct ItemStatus
{
    /// From good to bad: the worst level of the items is what `vostral --status` ends with.
    enum Level
    {
        Good = 0,    ///< the last backup wrote the archive whole, and not too long ago
        Warning = 1, ///< the last backup stored only part, or the item is overdue (or never backed up)
        Bad = 3,     ///< the last backup wrote nothing, or a verify found the archive damaged
    };

    ItemRowView row;
    ItemRuns runs;
    Overdue::Standing standing;
    /// How the latest backup that began its work ended (runs.backup may be a later one that never began).
    std::optional<RunState> lastRan;

    Level level() const;

    /// Every item of the catalogue, in its order. The last written backup comes from the journal, or, for an
    /// item whose runs it does not hold (backed up before it kept them), from the item's date and time.
    static QList<ItemStatus> all(Catalogue& catalogue, const QDateTime& now, int limitDays);
};
