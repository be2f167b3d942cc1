// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/ItemStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Catalogue;

/// The daily look for items that have not been backed up for a while, run by a timer of its own so that
/// the user hears of them even when the window is never opened and the backups themselves cannot run.
/// It raises at most one desktop notification per calendar day; the settings keep the day of the last one
/// (section "Journal", key "OverdueNoticeDay").
namespace OverdueCheck {

/// What the desktop is shown.
struct Notice
{
    QString summary;
    QString body;
};

/// Shows a notification; true when the desktop took it.
using Notifier = std::function<bool(const QString& summary, const QString& body)>;

/// The items of `items` that are overdue, in their order.
QList<ItemStatus> overdueItems(const QList<ItemStatus>& items);

/// One line per overdue item, "Letters: No backup for 9 days", "Photos: Never backed up"; at most `limit`
/// lines, then "and N more".
QStringList lines(const QList<ItemStatus>& overdue, int limit = 10);

/// The notification of the overdue items (not empty): "Letters has not been backed up for 9 days" for
/// one, "3 items have not been backed up for a while" for several, with lines() as the body.
Notice notice(const QList<ItemStatus>& overdue);

/// The overdue items on one line, for a window: "Not backed up for a while: Letters (9 days), Photos
/// (never)"; empty when there are none.
QString listLine(const QList<ItemStatus>& overdue);

/// Looks at every item of the catalogue at `now` against the limit of the settings. When any is overdue
/// and no notification was taken by the desktop earlier on the same day (local time), shows one through
/// `notify` and remembers the day when it was taken. Returns whether a notification was shown. Raises a
/// VostralError when the catalogue cannot be read.
bool run(Catalogue& catalogue, const QDateTime& now, const Notifier& notify);

} // namespace OverdueCheck
