// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupSchedule.h"

#include "backup/BackupBatch.h"
#include "backup/BackupDrive.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"
#include "vostral-zip/ArchiverContract.h"

#include <array>

namespace {

const QString Section = QStringLiteral("Schedule");
const QString TimeForm = QStringLiteral("HH:mm");

struct WhenName
{
    Schedule::When when;
    const char* name;
};

const std::array<WhenName, 4> WhenNames = {{{Schedule::When::Off, "Off"},
                                            {Schedule::When::Daily, "Daily"},
                                            {Schedule::When::Weekly, "Weekly"},
                                            {Schedule::When::AtLogIn, "AtLogIn"}}};

QString read(const char* key, const QString& defaultValue)
{
    return SettingsStore::ReadSetting(Section, QString::fromLatin1(key), defaultValue);
}

} // namespace

BackupSchedule BackupSchedule::load()
{
    BackupSchedule schedule;
    const QString when = read("When", QStringLiteral("Off"));
    for (const WhenName& entry : WhenNames)
        if (when == QLatin1String(entry.name))
            schedule.timing.when = entry.when;
    const QTime time = QTime::fromString(read("Time", schedule.timing.time.toString(TimeForm)), TimeForm);
    if (time.isValid())
        schedule.timing.time = time;
    bool ok = false;
    const int day = read("Day", QString::number(schedule.timing.day)).toInt(&ok);
    if (ok && day >= 1 && day <= 7)
        schedule.timing.day = day;
    schedule.group = read("Group", QString());
    return schedule;
}

void BackupSchedule::save() const
{
    QString when;
    for (const WhenName& entry : WhenNames)
        if (timing.when == entry.when)
            when = QString::fromLatin1(entry.name);
    SettingsStore::WriteSetting(Section, QStringLiteral("When"), when);
    SettingsStore::WriteSetting(Section, QStringLiteral("Time"), timing.time.toString(TimeForm));
    SettingsStore::WriteSetting(Section, QStringLiteral("Day"), QString::number(timing.day));
    SettingsStore::WriteSetting(Section, QStringLiteral("Group"), group);
}

QStringList BackupSchedule::arguments() const
{
    // --scheduled tells the run that nobody asked for it just now, so that the battery rule may put it off.
    if (group.isEmpty())
        return {QStringLiteral("--backup-all"), QStringLiteral("--scheduled")};
    // One argument with its value, so that a group beginning with "-" is never read as an option.
    return {QStringLiteral("--backup-group=") + group, QStringLiteral("--scheduled")};
}

QString BackupSchedule::description() const
{
    return group.isEmpty() ? QStringLiteral("back up every item")
                           : QStringLiteral("back up the group %1").arg(group);
}

ScheduledCommand BackupSchedule::command() const
{
    ScheduledCommand command = UserScheduler::command(description(), BackupBatch::program(), arguments());
    // Nobody may be at the screen, and a display the session once had may be gone: the archiver writes plain
    // lines, and a run that fails or writes only part says so in a desktop notification.
    command.environment.append({QString::fromLatin1(ArchiverContract::TextVariable), QStringLiteral("1")});
    return command;
}

ScheduledCommand BackupSchedule::checkCommand() const
{
    ScheduledCommand check = command();
    check.description = QStringLiteral("look for items not backed up for a while");
    check.arguments = {QStringLiteral("--check-overdue")};
    return check;
}

void BackupSchedule::install() const
{
    UserScheduler::apply(timing, command(), checkCommand());
    try {
        installDriveTrigger();
    } catch (const VostralError&) {
        // Half a schedule is none.
        UserScheduler::remove();
        throw;
    }
}

ScheduledCommand BackupSchedule::driveCommand() const
{
    ScheduledCommand drive = command();
    drive.description = QStringLiteral("back up what is due when the backup drive is plugged in");
    // Nobody asked for these backups just then: the battery rule holds them back as it does the timer's.
    drive.arguments = {QStringLiteral("--backup-due"), QStringLiteral("--scheduled")};
    return drive;
}

void BackupSchedule::installDriveTrigger() const
{
    const BackupDrive drive = BackupDrive::stored(SettingsStore::GetConfig(QStringLiteral("BackupDevice")));
    if (timing.when == Schedule::When::Off || !drive.isKnown())
        return UserScheduler::removeDriveTrigger();
    UserScheduler::applyDriveTrigger(drive.volume.mountPoint, driveCommand());
}

QString BackupSchedule::manualSetup() const
{
    return UserScheduler::manualSetup(timing, command());
}
