// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Schedule.h"
#include "platform/UserScheduler.h"

#include <QString>
#include <QStringList>

/// The schedule of backups that run without the window: when, and which items (every item, or one group).
/// The settings store keeps it in the section "Schedule".
struct BackupSchedule
{
    Schedule timing;
    /// The group to back up; empty for every item.
    QString group;

    bool operator==(const BackupSchedule&) const = default;

    /// The stored schedule; a value that cannot be read gives its default (and no schedule at all, Off).
    static BackupSchedule load();
    /// Stores the schedule. Raises a VostralError when the settings cannot be written.
    void save() const;

    /// The program's arguments that carry out one scheduled run: --backup-all or --backup-group GROUP, with
    /// --scheduled.
    QStringList arguments() const;
    /// "back up every item", "back up the group Office".
    QString description() const;
    /// What a scheduled run starts: this program (BackupBatch::program) with arguments(), the archiver told
    /// to write plain lines instead of showing a window.
    ScheduledCommand command() const;
    /// The daily check set up beside the schedule: the same program and environment as command(), with
    /// --check-overdue, which tells of items not backed up for a while even when the backups cannot run.
    ScheduledCommand checkCommand() const;
    /// Sets the schedule, and the daily check beside it, up in the user's session in place of any earlier
    /// one (Off removes both). Raises a
    /// VostralError numbered ErrorNumber::Schedule when it cannot; nothing is half set up then.
    void install() const;
    /// What runs when the backup drive is mounted: this program with --backup-due, as command() runs.
    ScheduledCommand driveCommand() const;
    /// When the backup device lies on a drive of its own (BackupDrive) and the schedule is on, sets up the
    /// backup of the due items each time that drive is mounted; otherwise removes it. install() calls it.
    void installDriveTrigger() const;
    /// Where schedules cannot be set up: what to do by hand (the crontab line). Empty for Off.
    QString manualSetup() const;
};
