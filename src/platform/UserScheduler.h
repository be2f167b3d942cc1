// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Schedule.h"

#include <QString>

#include <optional>

/// Runs a command on a schedule in the user's own session, without the program running: on a system with
/// a systemd user manager, a timer and a service in the user's unit folder; elsewhere it says plainly that
/// it cannot, and how to get the same by hand. Other programs are started with argument lists, never a
/// shell, and errors are raised as VostralError naming what failed and the system's reason.
namespace UserScheduler {

struct Availability
{
    bool available = false;
    /// Why not, in one sentence, when not available.
    QString reason;
};

/// Whether schedules can be set up here now.
Availability availability();

/// The command to schedule: the program, its arguments, and the variables of this process that tell it
/// where its settings and data live.
ScheduledCommand command(const QString& description, const QString& program, const QStringList& arguments);

/// Sets up the schedule in place of any earlier one; Off removes it. With `dailyCheck`, that command runs
/// besides once a day, on a timer of its own, for as long as the schedule is set up. A step that fails
/// takes away what the earlier ones set up.
void apply(const Schedule& schedule, const ScheduledCommand& command,
           const std::optional<ScheduledCommand>& dailyCheck = std::nullopt);

/// Removes what apply set up (the daily check included); nothing to remove is no error.
void remove();

/// Sets up, in place of any earlier one, what runs the command each time a volume is mounted on the mount
/// point (a service that the mount wants); the schedule's removal removes it too. Raises a VostralError
/// numbered ErrorNumber::Schedule when it cannot (a mount point or a word of the command with a control
/// character included); nothing is half set up then.
void applyDriveTrigger(const QString& mountPoint, const ScheduledCommand& command);
/// Removes what applyDriveTrigger set up; nothing to remove is no error.
void removeDriveTrigger();
bool isDriveTriggerInstalled();

/// Whether a schedule is set up (its files are there).
bool isInstalled();

/// Whether the daily check is set up beside it (its files are there).
bool hasDailyCheck();

/// The folder that holds what apply sets up.
QString unitFolder();

/// Where schedules cannot be set up: how to run the command on the schedule all the same (on Unix, the line
/// for the user's crontab). Empty for Off.
QString manualSetup(const Schedule& schedule, const ScheduledCommand& command);

/// The systemctl program: "systemctl" from the search path unless set otherwise (tests set a stand-in).
QString systemctlProgram();
void setSystemctlProgram(const QString& program);

} // namespace UserScheduler
