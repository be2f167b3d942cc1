// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

/// The texts that record when a backup was started, in the user's own date and time forms.
struct BackupStamp
{
    QString dateText;
    QString timeText;

    /// The stamp of one moment, read once, so that the date and the time always belong together.
    static BackupStamp of(const QDateTime& moment, const QLocale& locale = QLocale::system());

    /// The locale's time form with seconds and without the time zone: its long form with the zone
    /// taken out, or "HH:mm:ss" when that form shows no seconds.
    static QString timeFormatWithSeconds(const QString& longTimeFormat);

    /// The moment a stamp stands for, read in the forms it is written in (the locale's, as of() writes
    /// them) and those older catalogues hold ("14/12/1999", ISO dates); a two-digit year lies within the
    /// century before `now`. Nothing for a stamp in none of them (an empty one included).
    static std::optional<QDateTime> parse(const QString& dateText, const QString& timeText,
                                          const QDateTime& now, const QLocale& locale = QLocale::system());
};
