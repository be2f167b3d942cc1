// SPDX-License-Identifier: GPL-3.0-or-later
#include "vostral-zip/Retention.h"

#include <QDateTime>
#include <QStringList>

#include <map>

bool RetentionPolicy::parse(const QString& text, RetentionPolicy& policy)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("all")) {
        policy = RetentionPolicy();
        policy.keepEverything = true;
        return true;
    }
    const QStringList parts = t.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 100000)
            return false;
    }
    policy = RetentionPolicy{false, v[0], v[1], v[2], v[3]};
    return true;
}

QString RetentionPolicy::toString() const
{
    if (keepEverything)
        return QStringLiteral("all");
    return QStringLiteral("%1,%2,%3,%4").arg(allDays).arg(dailyDays).arg(weeklyWeeks).arg(monthlyMonths);
}

std::vector<bool> statesToKeep(const std::vector<StoredState>& states, const RetentionPolicy& policy,
                               int64_t now)
{
    std::vector<bool> keep(states.size(), policy.keepEverything);
    if (states.empty() || policy.keepEverything)
        return keep;
    const QDateTime nowTime = QDateTime::fromSecsSinceEpoch(now);
    const QDate today = nowTime.date();
    const QDateTime allFrom = nowTime.addDays(-policy.allDays);
    const QDate dailyFrom = today.addDays(-policy.dailyDays);
    const QDate weeklyFrom = today.addDays(-7 * policy.weeklyWeeks);
    const QDate monthlyFrom = today.addMonths(-policy.monthlyMonths);
    // The newest state of each day, week and month, in local time.
    std::map<qint64, size_t> newestOfDay, newestOfWeek, newestOfMonth;
    for (size_t i = 0; i < states.size(); ++i) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(std::min(states[i].time, now));
        const QDate d = t.date();
        if (t > allFrom) {
            keep[i] = true;
            continue;
        }
        newestOfDay[d.toJulianDay()] = i;
        newestOfWeek[d.addDays(1 - d.dayOfWeek()).toJulianDay()] = i;
        newestOfMonth[qint64(d.year()) * 12 + d.month()] = i;
    }
    for (const auto& [day, i] : newestOfDay)
        if (QDate::fromJulianDay(day) > dailyFrom)
            keep[i] = true;
    for (const auto& [monday, i] : newestOfWeek)
        if (QDate::fromJulianDay(monday).addDays(6) > weeklyFrom)
            keep[i] = true;
    for (const auto& [month, i] : newestOfMonth) {
        const int year = int((month - 1) / 12);
        const int m = int((month - 1) % 12) + 1;
        const QDate endOfMonth = QDate(year, m, 1).addMonths(1).addDays(-1);
        if (endOfMonth > monthlyFrom)
            keep[i] = true;
    }
    keep.back() = true;
    for (size_t i = states.size(); i-- > 0;)
        if (states[i].verified) {
            keep[i] = true;
            break;
        }
    return keep;
}
