// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/Overdue.h"

#include "journal/RunSummary.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace Overdue {

namespace {

const QString LimitKey = QStringLiteral("OverdueDays");

QString daysText(qint64 days)
{
    // Singular only for exactly 1; 0 gives "0 days".
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

} // namespace

int limitDays()
{
    bool number = false;
    const int days = SettingsStore::GetConfig(LimitKey).toInt(&number);
    // Missing or not a number gives DefaultLimitDays; a number out of range is clamped. 0 turns
    // the overdue warning off, as of() shows.
    return number ? std::clamp(days, 0, MaxLimitDays) : DefaultLimitDays;
}

void setLimitDays(int days)
{
    SettingsStore::SaveConfig(LimitKey, QString::number(std::clamp(days, 0, MaxLimitDays)));
}

Standing of(const std::optional<QDateTime>& lastWritten, const QDateTime& now, int limitDays)
{
    Standing standing;
    if (lastWritten && lastWritten->isValid()) {
        standing.lastWritten = lastWritten;
        // A clock set back (or a stamp from another machine's future) gives an age of nothing, not a
        // negative one.
        const qint64 seconds = std::max<qint64>(0, lastWritten->secsTo(now));
        // Whole days, rounded down: 36 hours gives 1.
        standing.days = seconds / 86400;
        // Strictly past the limit: with 7 days, exactly 604800 seconds is not overdue yet.
        standing.overdue = limitDays > 0 && seconds > qint64(limitDays) * 86400;
    } else {
        // With no valid last write, the item is overdue whenever a limit is set; days and
        // lastWritten keep their defaults.
        standing.overdue = limitDays > 0;
    }
    return standing;
}

QString text(const Standing& standing)
{
    // Empty when not overdue, so with the limit at 0 even a never-written item gets no text here.
    if (!standing.overdue)
        return QString();
    if (standing.neverWritten())
        return RunSummary::neverBackedUp();
    return QStringLiteral("No backup for %1").arg(daysText(standing.days));
}

QString ageText(const Standing& standing)
{
    if (standing.neverWritten())
        return RunSummary::neverBackedUp();
    // Any age under 86400 seconds has days 0.
    return standing.days == 0 ? QStringLiteral("less than a day") : daysText(standing.days);
}

} // namespace Overdue
