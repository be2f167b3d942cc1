// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/DueBackups.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ItemRowView.h"

namespace DueBackups {

std::optional<qint64> periodSeconds(const Schedule& timing)
{
    constexpr qint64 day = 24 * 60 * 60;
    switch (timing.when) {
    case Schedule::When::Daily:
    case Schedule::When::AtLogIn:
        // At log-in counts as daily: an item is due once a day (86400 seconds) has passed.
        return day;
    case Schedule::When::Weekly:
        return 7 * day;
    case Schedule::When::Off:
        break;
    }
    return std::nullopt;
}

bool isDue(const std::optional<RunRecord>& lastBackup, const std::optional<QDateTime>& lastWritten,
           const Schedule& timing, const QDateTime& now)
{
    const std::optional<qint64> period = periodSeconds(timing);
    // Off has no period, so nothing is due. A run still open is not due, so it is not started a
    // second time.
    if (!period || (lastBackup && isOpen(lastBackup->end.state)))
        return false;
    // A run that found the drive missing wrote nothing, so it is due whatever its age.
    if (lastBackup && lastBackup->end.state == RunState::DriveMissing)
        return true;
    // Strictly older than the period: daily, an archive written 86400 s before now is not due, one
    // written 86401 s before is. No valid written backup is due.
    return !lastWritten || !lastWritten->isValid() || lastWritten->secsTo(now) > *period;
}

QStringList keys(const QList<ItemRowView>& rows, const QList<ItemRuns>& lastRuns,
                 const QHash<qint64, QDateTime>& lastWritten, const Schedule& timing, const QDateTime& now)
{
    // A later entry for the same item id replaces an earlier one. An item absent here gets an
    // empty optional from value(), meaning no last backup.
    QHash<qint64, std::optional<RunRecord>> backups;
    for (const ItemRuns& runs : lastRuns)
        backups.insert(runs.itemId, runs.backup);
    QStringList due;
    for (const ItemRowView& row : rows) {
        const qint64 id = ParseItemId(row.key);
        const auto written = lastWritten.constFind(id);
        if (isDue(backups.value(id), written == lastWritten.cend() ? std::nullopt : std::optional(*written),
                  timing, now))
            due << row.key;
    }
    return due;
}

} // namespace DueBackups
