// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// When an item counts as overdue: its last backup that wrote an archive is older than the limit that
/// Options sets ("Warn when an item has not been backed up for N days", 7 unless set; 0 turns the warning
/// off). An item that was never backed up is overdue whenever the warning is on.
namespace Overdue {

inline constexpr int DefaultLimitDays = 7;
/// The largest limit Options offers: ten years.
inline constexpr int MaxLimitDays = 3650;

/// The limit from the settings; a value missing or not a number gives the default, one out of range is
/// brought into it.
int limitDays();
/// Stores the limit (brought into range).
void setLimitDays(int days);

/// How an item stands against the limit.
struct Standing
{
    /// The start of the last backup that wrote the archive; nothing when none did.
    std::optional<QDateTime> lastWritten;
    /// Whole days since then (0 when less than a day, or when lastWritten lies ahead of the clock).
    qint64 days = 0;
    bool overdue = false;

    bool neverWritten() const { return !lastWritten; }
};

/// How an item whose archive was last written at `lastWritten` stands at `now` with the limit given.
Standing of(const std::optional<QDateTime>& lastWritten, const QDateTime& now, int limitDays);

/// "No backup for 9 days", "No backup for 1 day", or the text of an item never backed up; empty when the
/// item is not overdue.
QString text(const Standing& standing);

/// "3 days", "less than a day", "1 day": the age of the last written backup, for lists; the text of an item
/// never backed up when there is none.
QString ageText(const Standing& standing);

} // namespace Overdue
