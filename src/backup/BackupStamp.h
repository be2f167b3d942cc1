// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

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
};
