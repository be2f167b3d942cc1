// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// How much of each archive's past Vostral's own archiver keeps, and how often an archive is verified after
/// a backup: the "History" group of Options. A user's own archiver keeps only the newest state, and is
/// neither told the policy nor followed by a verify.
struct HistoryKeeping
{
    /// Every run of the last 7 days, one a day for 30 days, one a week for 26 weeks, one a month for 24
    /// months.
    static inline const QString DefaultPolicy = QStringLiteral("7,30,26,24");
    static inline const QString EveryRun = QStringLiteral("all");
    static constexpr int DefaultVerifyWeeks = 4;
    static constexpr int MaxVerifyWeeks = 52;

    /// "all", or four counts as DefaultPolicy; handed to the archiver as it stands.
    QString policy = DefaultPolicy;
    /// A backup is followed by a verify of its archive when the item's last verify is older than this
    /// many weeks, or there is none; 0 never.
    int verifyEveryWeeks = DefaultVerifyWeeks;

    bool operator==(const HistoryKeeping&) const = default;

    /// Whether the text is a policy: "all" or four counts of digits.
    static bool isPolicy(const QString& text);
    /// The stored settings; a policy that is none gives the default, weeks not a number the default and
    /// out of 0 to MaxVerifyWeeks the nearest end.
    static HistoryKeeping load();
    /// Stores both. Raises a VostralError when the settings cannot be written.
    void save() const;
};
