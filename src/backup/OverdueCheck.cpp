// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/OverdueCheck.h"

#include "settings/SettingsStore.h"

namespace OverdueCheck {

namespace {

const QString Section = QStringLiteral("Journal");
const QString DayKey = QStringLiteral("OverdueNoticeDay");

/// An item's name on one line: a line break typed into it must not split the notification's lines.
QString shownName(const ItemStatus& item)
{
    // Trimming removes whitespace at both ends first; every control character left inside (line
    // feed, tab and the like) becomes a space, so "Old\nLetters" is shown as "Old Letters".
    QString name = item.row.name.trimmed();
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return name;
}

} // namespace

QList<ItemStatus> overdueItems(const QList<ItemStatus>& items)
{
    QList<ItemStatus> overdue;
    for (const ItemStatus& item : items)
        if (item.standing.overdue)
            overdue.append(item);
    return overdue;
}

QStringList lines(const QList<ItemStatus>& overdue, int limit)
{
    QStringList out;
    // The loop stops at `limit` even when more items are overdue; with 12 overdue and the default
    // 10, ten lines are written and then "and 2 more".
    for (qsizetype i = 0; i < overdue.size() && i < limit; ++i)
        out << QStringLiteral("%1: %2").arg(shownName(overdue.at(i)), Overdue::text(overdue.at(i).standing));
    if (overdue.size() > limit)
        out << QStringLiteral("and %1 more").arg(overdue.size() - limit);
    return out;
}

Notice notice(const QList<ItemStatus>& overdue)
{
    Notice notice;
    // Only a single item gets a summary that names it; any other count, zero included, takes the
    // plural summary. A standing of 1 day reads "1 day", 9 reads "9 days".
    if (overdue.size() == 1) {
        const ItemStatus& item = overdue.constFirst();
        const qint64 days = item.standing.days;
        notice.summary = item.standing.neverWritten()
                             ? QStringLiteral("%1 has never been backed up").arg(shownName(item))
                             : QStringLiteral("%1 has not been backed up for %2")
                                   .arg(shownName(item), days == 1 ? QStringLiteral("1 day")
                                                                   : QStringLiteral("%1 days").arg(days));
    } else {
        notice.summary = QStringLiteral("%1 items have not been backed up for a while").arg(overdue.size());
    }
    // The body uses the default limit of lines() (ten items, then "and N more").
    notice.body = lines(overdue).join(QLatin1Char('\n'));
    return notice;
}

QString listLine(const QList<ItemStatus>& overdue)
{
    // With nothing overdue the result is an empty string rather than the bare prefix.
    if (overdue.isEmpty())
        return {};
    QStringList items;
    for (const ItemStatus& item : overdue) {
        const qint64 days = item.standing.days;
        // Each entry carries its own age in brackets: "never" for an item never written, otherwise
        // the whole days with "1 day" in the singular.
        items << QStringLiteral("%1 (%2)").arg(shownName(item),
                                               item.standing.neverWritten() ? QStringLiteral("never")
                                               : days == 1                  ? QStringLiteral("1 day")
                                                           : QStringLiteral("%1 days").arg(days));
    }
    return QStringLiteral("Not backed up for a while: ") + items.join(QStringLiteral(", "));
}

bool run(Catalogue& catalogue, const QDateTime& now, const Notifier& notify)
{
    const int limit = Overdue::limitDays();
    // A limit of 0 turns the warning off, and the catalogue is then not read at all.
    if (limit == 0)
        return false;
    const QList<ItemStatus> overdue = overdueItems(ItemStatus::all(catalogue, now, limit));
    if (overdue.isEmpty())
        return false;
    // One a day is a reminder; one at every check (a timer made up at each start) would be noise.
    const QString today = now.toLocalTime().date().toString(Qt::ISODate);
    if (SettingsStore::ReadSetting(Section, DayKey, QString()) == today)
        return false;
    const Notice shown = notice(overdue);
    // The day is stored only after the desktop took the notification, so one it refused is tried
    // again at the next check on the same day.
    if (!notify(shown.summary, shown.body))
        return false;
    SettingsStore::WriteSetting(Section, DayKey, today);
    return true;
}

} // namespace OverdueCheck
