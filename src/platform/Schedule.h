// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

/// When a command runs by itself: never, every day at a time, one day of the week at a time, or whenever
/// the user logs in.
struct Schedule
{
    enum class When
    {
        Off,
        Daily,
        Weekly,
        AtLogIn
    };

    When when = When::Off;
    /// The time of day, for Daily and Weekly, to the minute.
    QTime time = QTime(12, 0);
    /// The day of the week for Weekly: 1 is Monday, 7 is Sunday (as Qt::DayOfWeek).
    int day = 1;

    bool operator==(const Schedule&) const = default;
};

/// What runs on a schedule, and with which environment.
struct ScheduledCommand
{
    QString description; ///< what the run does, in a few words ("back up every item")
    QString program;     ///< absolute path
    QStringList arguments;
    /// Variables the program needs as they are now, such as the folders that hold its settings.
    QList<QPair<QString, QString>> environment;
};

/// The English name of a day of the week, 1 (Monday) to 7.
QString dayName(int day);

/// "daily at 02:30", "every Monday at 02:30", "at log-in", "off".
QString scheduleText(const Schedule& schedule);
