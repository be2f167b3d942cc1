// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Schedule.h"

#include <QString>

/// The systemd user units that run a command on a schedule: a service that runs it, and for a time of day
/// a timer that starts the service and makes up a start that was missed while the computer was off. At
/// log-in there is no timer: the service is wanted by the user's default target.
namespace SystemdUnits {

inline const QString ServiceName = QStringLiteral("vostral-backup.service");
inline const QString TimerName = QStringLiteral("vostral-backup.timer");
/// The daily check for items not backed up for a while, set up beside every schedule.
inline const QString CheckServiceName = QStringLiteral("vostral-check.service");
inline const QString CheckTimerName = QStringLiteral("vostral-check.timer");
/// The service that backs up what is due when the backup drive is mounted.
inline const QString DriveServiceName = QStringLiteral("vostral-drive.service");

/// Where a quoted word stands: a command line (ExecStart=) expands "$" variables, an assignment
/// (Environment=) does not.
enum class Context
{
    Command,
    Assignment
};

/// One word of a command line or an assignment, quoted so that systemd reads it back exactly: in double
/// quotes, with backslash escapes for quotes, backslashes and control characters, "%%" for "%", and on a
/// command line "$$" for "$".
QString quoted(const QString& word, Context context);

/// The calendar event of a timer: "*-*-* 02:30:00", "Mon *-*-* 02:30:00".
QString calendarEvent(const Schedule& schedule);

/// The text of the service unit.
QString serviceUnit(const Schedule& schedule, const ScheduledCommand& command);

/// The text of the timer unit; empty when the schedule needs no timer (at log-in, off).
QString timerUnit(const Schedule& schedule, const ScheduledCommand& command);

/// The text of the daily check's service: it runs the command once and ends.
QString checkServiceUnit(const ScheduledCommand& command);

/// The text of the daily check's timer: once a day, made up after a day the computer was off.
QString checkTimerUnit(const ScheduledCommand& command);
/// The name of the mount unit of a mount point, as "systemd-escape --path --suffix=mount" gives it: the
/// path without its outer slashes, each "/" a "-", and every byte other than ASCII letters, digits, ":",
/// "_" and "." (a leading "." included) written as "\xNN". "/media/ann/My Stick" gives
/// "media-ann-My\x20Stick.mount"; "/" gives "-.mount".
QString mountUnitName(const QString& mountPoint);

/// The text of the service that a mount wants: it runs the command each time the volume is mounted there.
QString driveServiceUnit(const QString& mountPoint, const ScheduledCommand& command);

} // namespace SystemdUnits
