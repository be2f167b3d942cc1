// SPDX-License-Identifier: GPL-3.0-or-later
#include "vostral-zip/Retention.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

/// The largest count a policy takes: a hundred years of days, enough for any archive.
constexpr int MaxCount = 36500;

/// The Monday that begins the ISO week of `date`.
QDate mondayOf(const QDate& date)
{
    return date.addDays(1 - date.dayOfWeek());
}

int64_t monthIndex(const QDate& date)
{
    return int64_t(date.year()) * 12 + (date.month() - 1);
}

} // namespace

bool RetentionPolicy::parse(const QString& text, RetentionPolicy& policy)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        policy = RetentionPolicy{};
        policy.keepEverything = true;
        return true;
    }
    const QStringList parts = trimmed.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int counts[4];
    for (int i = 0; i < 4; ++i) {
        const QString part = parts.at(i).trimmed();
        // Digits only: no sign, no blank inside, nothing a locale might read differently.
        if (part.isEmpty() || !std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c.isDigit(); }))
            return false;
        bool ok = false;
        counts[i] = part.toInt(&ok);
        if (!ok || counts[i] > MaxCount)
            return false;
    }
    policy = RetentionPolicy{false, counts[0], counts[1], counts[2], counts[3]};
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

    const QDate today = QDateTime::fromSecsSinceEpoch(now).toLocalTime().date();
    const QDate thisMonday = mondayOf(today);
    // The newest state of each bucket of one kind: bucket key -> index of the state.
    std::map<int64_t, size_t> newestOfDay, newestOfWeek, newestOfMonth;
    std::vector<int64_t> times(states.size());
    const auto consider = [&](std::map<int64_t, size_t>& newest, int64_t key, size_t index) {
        const auto [place, inserted] = newest.emplace(key, index);
        // Later in the list wins a tie: the list is in the order the runs were made.
        if (!inserted && times[place->second] <= times[index])
            place->second = index;
    };
    for (size_t i = 0; i < states.size(); ++i) {
        // A state dated after now (a clock set wrong at its run) counts as made now.
        times[i] = std::min(states[i].time, now);
        const QDate date = QDateTime::fromSecsSinceEpoch(times[i]).toLocalTime().date();
        consider(newestOfDay, date.toJulianDay(), i);
        consider(newestOfWeek, mondayOf(date).toJulianDay(), i);
        consider(newestOfMonth, monthIndex(date), i);
    }
    // Keeps the newest state of each bucket that lies fewer than `limit` buckets back from now's own.
    const auto within = [&](const std::map<int64_t, size_t>& newest, int64_t limit, auto backOf) {
        for (const auto& [key, index] : newest)
            if (backOf(key) < limit)
                keep[index] = true;
    };
    for (size_t i = 0; i < states.size(); ++i)
        if (now - times[i] < int64_t(policy.allDays) * 86400)
            keep[i] = true;
    within(newestOfDay, policy.dailyDays, [&](int64_t day) { return today.toJulianDay() - day; });
    within(newestOfWeek, policy.weeklyWeeks,
           [&](int64_t monday) { return (thisMonday.toJulianDay() - monday) / 7; });
    within(newestOfMonth, policy.monthlyMonths, [&](int64_t month) { return monthIndex(today) - month; });

    keep.back() = true;
    for (size_t i = states.size(); i-- > 0;)
        if (states[i].verified) {
            keep[i] = true;
            break;
        }
    return keep;
}
