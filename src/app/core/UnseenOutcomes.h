// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/ItemStatus.h"
#include "journal/RunRecord.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

class Catalogue;

/// Runs that ended badly while the window was not open (a timer's run at night, a backup from a terminal)
/// and that nobody may have been told of, since a desktop notification is lost where no notification
/// service runs. The window lists them at its next start, once: the settings keep how far the user has
/// seen the journal of the catalogue (its change number; see RunJournal::lastChange).
namespace UnseenOutcomes {

/// The runs of the catalogue that failed, stored only part of their files, found a damaged archive, could
/// not start or were interrupted since the user last saw its journal, oldest first; then records that the
/// user has seen it up to now. Nothing is listed the first time a catalogue is seen. A catalogue that can
/// only be read is listed the same way.
QList<RunRecord> takeUnseen(Catalogue& catalogue);

/// Records that the user has seen the catalogue's journal up to now (the window closes).
void markSeen(Catalogue& catalogue);

/// The items of `items` that are overdue, for the window to say at its start, unless it said so earlier on
/// the same day (local time, at `now`): the settings keep the day it last did (section "Journal", key
/// "OverdueShownDay"), recorded here when there are any.
QList<ItemStatus> takeOverdue(const QList<ItemStatus>& items, const QDateTime& now);
/// Whether the window has said so already on the day of `now`: then the items need not be looked at.
bool overdueToldOn(const QDateTime& now);

/// What the window says of the runs: one line each with the item, when the run started and why it did not
/// go well; at most `limit` lines, then how many more there are.
QString noticeText(const QList<RunRecord>& runs, const QLocale& locale = QLocale::system(), int limit = 10);

/// The same, followed by the items that have not been backed up for a while ("Letters: No backup for 9
/// days"), at most `limit` of them; either list may be empty, not both.
QString noticeText(const QList<RunRecord>& runs, const QList<ItemStatus>& overdue,
                   const QLocale& locale = QLocale::system(), int limit = 10);

} // namespace UnseenOutcomes
