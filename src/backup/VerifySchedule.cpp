// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/VerifySchedule.h"

#include "journal/RunJournal.h"

namespace {

/// Whether a verify in this state read the archive, or is reading it: one that did not start, was
/// cancelled or was cut off says nothing of it.
bool readTheArchive(RunState state)
{
    return isOpen(state) || state == RunState::Ok || state == RunState::Partial || state == RunState::Failed;
}

} // namespace

namespace VerifySchedule {

bool isDue(const RunJournal& journal, qint64 itemId, int weeks, const QDateTime& now)
{
    if (weeks <= 0)
        return false;
    const QDateTime limit = now.addDays(-7 * qint64(weeks));
    std::optional<qint64> before;
    for (;;) {
        const QList<RunRecord> runs = journal.page(itemId, before, 64);
        for (const RunRecord& run : runs)
            if (run.kind == RunKind::Verify && readTheArchive(run.end.state))
                return !run.started.isValid() || run.started < limit;
        if (runs.size() < 64)
            return true;
        before = runs.last().id;
    }
}

} // namespace VerifySchedule
