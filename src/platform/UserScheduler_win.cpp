// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserScheduler.h"
#include "platform/VostralError.h"

#include <QDir>

namespace {

// Puts double quotes around a word that holds a blank, or that is empty so that it still shows as
// a word; any other word is given as it stands.
QString windowsWord(const QString& word)
{
    return word.contains(QLatin1Char(' ')) || word.isEmpty() ? QLatin1Char('"') + word + QLatin1Char('"')
                                                             : word;
}

} // namespace

namespace UserScheduler {

Availability availability()
{
    // Every call gives the same answer, so apply below refuses each schedule but Off.
    return {false, QStringLiteral("Vostral sets up schedules only where systemd runs the user's session.")};
}

ScheduledCommand command(const QString& description, const QString& program, const QStringList& arguments)
{
    // Native separators so the program shows with backslashes in manualSetup; no variables are
    // passed on, so the environment is empty.
    return {description, QDir::toNativeSeparators(program), arguments, {}};
}

void apply(const Schedule& schedule, const ScheduledCommand&, const std::optional<ScheduledCommand>&)
{
    // Off needs nothing set up and is no error; any other schedule is refused with the reason
    // availability gives.
    if (schedule.when != Schedule::When::Off)
        throw VostralError(ErrorNumber::Schedule,
                           QStringLiteral("Backups cannot be scheduled here: %1").arg(availability().reason));
}

void remove()
{}

bool isInstalled()
{
    return false;
}

bool hasDailyCheck()
{
    return false;
}

QString unitFolder()
{
    return {};
}

QString manualSetup(const Schedule& schedule, const ScheduledCommand& command)
{
    if (schedule.when == Schedule::When::Off)
        return {};
    QStringList words{windowsWord(command.program)};
    for (const QString& argument : command.arguments)
        words << windowsWord(argument);
    // Only the program and its arguments are given, each through windowsWord and joined with
    // blanks; the command's environment is not part of the line.
    return QStringLiteral("To back up %1 all the same, create a task in the Task Scheduler that runs:\n%2")
        .arg(scheduleText(schedule), words.join(QLatin1Char(' ')));
}

// Drives are letters here, with no mount to start a service: a drive plugged in starts nothing, and the
// next scheduled run backs up as usual.
void applyDriveTrigger(const QString&, const ScheduledCommand&)
{}

void removeDriveTrigger()
{}

bool isDriveTriggerInstalled()
{
    return false;
}

} // namespace UserScheduler
