// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ItemStatus.h"

#include "backup/BackupStamp.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ItemSelection.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"

#include <QHash>

ItemStatus::Level ItemStatus::level() const
{
    if (runs.verify && RunSummary::verifyFoundProblem(*runs.verify))
        return Bad;
    // A run that never began (its drive away, put off on battery) says nothing of the archive: the last one
    // that did is judged, and how long ago the archive was last written.
    std::optional<RunState> state = runs.backup ? std::optional(runs.backup->end.state) : std::nullopt;
    if (state && wasNotRun(*state))
        state = lastRan;
    if (state) {
        switch (*state) {
        case RunState::Ok:
        case RunState::Starting:
        case RunState::Running:
        case RunState::DriveMissing:
        case RunState::Deferred:
            // A run at work says nothing yet: the one before it is what the archive holds.
            break;
        case RunState::Partial:
            return Warning;
        default:
            return Bad;
        }
    }
    // Never written is never well, whether or not the overdue warning is on.
    if (standing.neverWritten())
        return Warning;
    return standing.overdue ? Warning : Good;
}

QList<ItemStatus> ItemStatus::all(Catalogue& catalogue, const QDateTime& now, int limitDays)
{
    RunJournal journal(catalogue.store());
    QHash<qint64, ItemRuns> latest;
    for (const ItemRuns& runs : journal.latestItemRuns())
        latest.insert(runs.itemId, runs);
    const QHash<qint64, QDateTime> written = journal.lastWrittenBackups();
    const QHash<qint64, RunState> ran = journal.lastRanBackupStates();

    QList<ItemStatus> items;
    for (const ItemRowView& row : ItemSelection::all(catalogue)) {
        const qint64 id = ParseItemId(row.key);
        std::optional<QDateTime> lastWritten;
        if (written.contains(id))
            lastWritten = written.value(id);
        else
            lastWritten = BackupStamp::parse(row.subItem(4), row.subItem(5), now);
        items.append({row, latest.value(id, ItemRuns{id, std::nullopt, std::nullopt}),
                      Overdue::of(lastWritten, now, limitDays),
                      ran.contains(id) ? std::optional(ran.value(id)) : std::nullopt});
    }
    return items;
}
