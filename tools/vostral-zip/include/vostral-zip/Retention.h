// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/VersionHistory.h"

#include <QString>

#include <cstdint>
#include <vector>

/// How many earlier states of an archive are kept: every run of the last `allDays` days, then the newest run
/// of each day for `dailyDays` days, of each week (Monday to Sunday) for `weeklyWeeks` weeks and of each
/// month for `monthlyMonths` months, all counted back from now in local time; or every state.
struct RetentionPolicy
{
    bool keepEverything = false;
    int allDays = 7;
    int dailyDays = 30;
    int weeklyWeeks = 26;
    int monthlyMonths = 24;

    /// "all", or four counts "7,30,26,24" as above. False when the text is neither.
    static bool parse(const QString& text, RetentionPolicy& policy);
    QString toString() const;
    bool operator==(const RetentionPolicy&) const = default;
};

/// Which of `states` (oldest first) the policy keeps at `now` (seconds since 1970, UTC): one flag per state.
/// The newest state and the newest verified state are always kept, whatever the policy says.
std::vector<bool> statesToKeep(const std::vector<StoredState>& states, const RetentionPolicy& policy,
                               int64_t now);
