// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"
#include "platform/Schedule.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

struct ItemRowView;

/// Which items of the schedule a late start backs up, when the backup drive is plugged in after the
/// schedule's time: those the drive's absence kept from being backed up, and those whose last written
/// archive is older than the schedule's period. Nothing else, so that plugging the drive in twice a day
/// backs up nothing twice.
namespace DueBackups {

/// The time the schedule leaves between two runs: a day when daily or at log-in, a week when weekly;
/// nothing when it is off.
std::optional<qint64> periodSeconds(const Schedule& timing);

/// Whether an item is due at `now`: its last backup found the drive missing, or it has no written
/// backup started within the period before `now`. An item whose backup runs now is not due.
bool isDue(const std::optional<RunRecord>& lastBackup, const std::optional<QDateTime>& lastWritten,
           const Schedule& timing, const QDateTime& now);

/// The keys of the due items among the rows, in their order, from the journal's last backups by item and
/// the starts of the last written backups by item (RunJournal::latestItemRuns, lastWrittenBackups).
QStringList keys(const QList<ItemRowView>& rows, const QList<ItemRuns>& lastRuns,
                 const QHash<qint64, QDateTime>& lastWritten, const Schedule& timing, const QDateTime& now);

} // namespace DueBackups
