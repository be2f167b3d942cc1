// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemdUnits.h"
#include "platform/UserScheduler.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

/// systemctl may wait for the manager; a minute is far more than any answer takes.
constexpr int SystemctlTimeoutMs = 60000;

// What one systemctl run came to: started is whether the process began at all, ran is whether it
// then ended normally rather than by a crash or a kill, and exitCode stays -1 until it finished.
struct Answer
{
    bool started = false;
    bool ran = false;
    int exitCode = -1;
    QString output;
    QString error; ///< standard error, or why it did not run
};

// Runs systemctl with "--user" put before the given arguments, waiting up to a minute to start and
// a minute to finish; it never throws, so callers either pass it through require, which raises, or
// ignore the answer while undoing a failed step.
Answer systemctl(const QStringList& arguments)
{
    QProcess process;
    process.setProgram(UserScheduler::systemctlProgram());
    process.setArguments(QStringList{QStringLiteral("--user")} + arguments);
    // Read-only: nothing is ever written to the program's input.
    process.start(QIODevice::ReadOnly);
    Answer answer;
    // A program that cannot be started leaves started false, which availability reads as no
    // systemd at all.
    if (!process.waitForStarted(SystemctlTimeoutMs)) {
        answer.error = process.errorString();
        return answer;
    }
    answer.started = true;
    if (!process.waitForFinished(SystemctlTimeoutMs)) {
        // Killed and waited for so that no process is left behind; started stays true but ran
        // stays false, so require reports this text.
        process.kill();
        process.waitForFinished();
        answer.error = QStringLiteral("it did not answer within a minute");
        return answer;
    }
    // A crash counts as not run, whatever exitCode then holds.
    answer.ran = process.exitStatus() == QProcess::NormalExit;
    answer.exitCode = process.exitCode();
    // Both streams are trimmed so that messages, and the state word availability reads, carry no
    // trailing newline.
    answer.output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    answer.error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Keeps a crash with a silent standard error from giving require an empty reason.
    if (!answer.ran && answer.error.isEmpty())
        answer.error = QStringLiteral("it ended abnormally");
    return answer;
}

// Only for messages: the arguments joined with blanks, without quoting.
QString commandText(const QStringList& arguments)
{
    return QStringLiteral("systemctl --user ") + arguments.join(QLatin1Char(' '));
}

/// Runs systemctl and raises an error saying what it was asked and what it answered, unless it succeeded.
void require(const QStringList& arguments)
{
    const Answer answer = systemctl(arguments);
    // Success needs both a normal exit and status 0; a timeout or a crash fails whatever exitCode
    // holds.
    if (answer.ran && answer.exitCode == 0)
        return;
    QString reason = answer.error;
    // Standard error is the reason when there is one; otherwise a silent exit with status 5 gives
    // "it ended with exit status 5".
    if (reason.isEmpty())
        reason = QStringLiteral("it ended with exit status %1").arg(answer.exitCode);
    throw VostralError(ErrorNumber::Schedule,
                       QStringLiteral("\"%1\" failed: %2").arg(commandText(arguments), reason));
}

// Each unit file lies directly in unitFolder under its unit name.
QString unitPath(const QString& name)
{
    return UserScheduler::unitFolder() + QLatin1Char('/') + name;
}

void writeUnit(const QString& name, const QString& text)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves an earlier unit file as it was.
    QSaveFile file(unitPath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw VostralError(ErrorNumber::Schedule,
                           QStringLiteral("The schedule could not be written to %1: %2.")
                               .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

void removeFile(const QString& path)
{
    // A link whose target is gone makes exists() false, so isSymLink is asked too and such a link
    // is still removed; a path with nothing there is no error.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        if (!QFile::remove(path))
            throw VostralError(ErrorNumber::Schedule,
                               QStringLiteral("The schedule file %1 could not be removed.")
                                   .arg(QDir::toNativeSeparators(path)));
}

/// A word as a POSIX shell reads it back, for a crontab line: quoted when it holds anything but plain
/// characters; "%" escaped, since cron makes it a line break.
QString shellWord(const QString& word)
{
    // Words made only of these characters go unquoted; "%" is among them because it is escaped
    // below in every case.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    // Inside single quotes the shell reads nothing specially; a single quote itself closes the
    // quote, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
    QString text = plain.match(word).hasMatch()
                       ? word
                       : QLatin1Char('\'') +
                             QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                             QLatin1Char('\'');
    // Applied after quoting too, since cron turns a bare "%" into a line break even inside quotes:
    // 50% gives 50\%.
    return text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
}

/// A text with its control characters shown as "\xHH", for a message.
QString shownEscaped(const QString& text)
{
    QString out;
    for (const QChar c : text)
        out += c.category() == QChar::Other_Control
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}

/// Why the command cannot be written into a line-oriented file (a crontab line, a unit): a word of it
/// holds a line break or another control character, which would end its line early or hide a part of it.
/// Empty when it can.
QString lineProblem(const ScheduledCommand& command)
{
    // Every text the command puts into a line is checked: the description, the program, each
    // argument, and each variable as NAME=value.
    QStringList words{command.description, command.program};
    words += command.arguments;
    for (const auto& [name, value] : command.environment)
        words << name + QLatin1Char('=') + value;
    for (const QString& word : words)
        for (const QChar c : word)
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("\"%1\" holds a line break or another control character, which a "
                                      "scheduled command cannot carry.")
                    .arg(shownEscaped(word));
    // Empty means every word can be written.
    return {};
}

// The crontab command: NAME=value assignments first, so the shell sets them for this command only,
// then the program and its arguments; values, program and arguments go through shellWord, and the
// description is left out.
QString shellCommand(const ScheduledCommand& command)
{
    QStringList words;
    for (const auto& [name, value] : command.environment)
        words << name + QLatin1Char('=') + shellWord(value);
    words << shellWord(command.program);
    for (const QString& argument : command.arguments)
        words << shellWord(argument);
    return words.join(QLatin1Char(' '));
}

} // namespace

namespace UserScheduler {

// Asks the user manager for its state; the exit status is not looked at, only whether systemctl
// started and the first line it printed.
Availability availability()
{
    const Answer answer = systemctl({QStringLiteral("is-system-running")});
    // No systemctl program to start means no systemd here.
    if (!answer.started)
        return {false,
                QStringLiteral("systemctl could not be started (%1), so there is no systemd user session.")
                    .arg(answer.error)};
    // States in which the user manager answers and can take units; any other word, or an empty
    // answer, counts as unavailable.
    static const QStringList live = {QStringLiteral("running"), QStringLiteral("degraded"),
                                     QStringLiteral("starting"), QStringLiteral("initializing"),
                                     QStringLiteral("maintenance")};
    const QString state = answer.output.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (live.contains(state))
        return {true, QString()};
    return {false,
            QStringLiteral("no systemd user session is running (\"systemctl --user is-system-running\" "
                           "answers \"%1\").")
                .arg(state.isEmpty() ? answer.error : state)};
}

ScheduledCommand command(const QString& description, const QString& program, const QStringList& arguments)
{
    // The environment starts empty; each of the two variables is added under its own name only
    // when this process has it set and not empty.
    ScheduledCommand result{description, program, arguments, {}};
    // A user manager may not know the folders this session moved the settings and the data to.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        if (!qEnvironmentVariableIsEmpty(name))
            result.environment.append({QString::fromLatin1(name), qEnvironmentVariable(name)});
    return result;
}

QString unitFolder()
{
    // The "systemd/user" folder under the XDG config folder, which the systemd user manager
    // searches for units.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/systemd/user");
}

bool isInstalled()
{
    // The service file alone marks a schedule, since a log-in schedule writes no timer.
    return QFileInfo::exists(unitPath(SystemdUnits::ServiceName));
}

bool hasDailyCheck()
{
    // Both check files must be there; remove still cleans up when only one of them is left.
    return QFileInfo::exists(unitPath(SystemdUnits::CheckServiceName)) &&
           QFileInfo::exists(unitPath(SystemdUnits::CheckTimerName));
}

bool isDriveTriggerInstalled()
{
    return QFileInfo::exists(unitPath(SystemdUnits::DriveServiceName));
}

void removeDriveTrigger()
{
    // Nothing to disable when the file is gone, so remove and apply can call this whether or not a
    // trigger exists.
    if (!isDriveTriggerInstalled())
        return;
    // Disabled before its file goes, so systemctl still finds the unit whose links it takes away.
    require({QStringLiteral("disable"), SystemdUnits::DriveServiceName});
    removeFile(unitPath(SystemdUnits::DriveServiceName));
    // daemon-reload needs a running manager, so it is skipped without one.
    if (availability().available)
        require({QStringLiteral("daemon-reload")});
}

void applyDriveTrigger(const QString& mountPoint, const ScheduledCommand& command)
{
    // Every check comes before anything changes, so a refused trigger leaves an earlier one in
    // place; a problem in the command is reported ahead of one in the mount point.
    QString problem = lineProblem(command);
    if (problem.isEmpty() && std::any_of(mountPoint.begin(), mountPoint.end(),
                                         [](QChar c) { return c.category() == QChar::Other_Control; }))
        problem = QStringLiteral("the mount point \"%1\" holds a line break or another control character.")
                      .arg(shownEscaped(mountPoint));
    if (!problem.isEmpty())
        throw VostralError(
            ErrorNumber::Schedule,
            QStringLiteral("The backups cannot start when the drive is plugged in: %1").arg(problem));
    // Clears an earlier trigger, whatever its mount point, before the new one is written.
    removeDriveTrigger();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(unitFolder()))
        throw VostralError(ErrorNumber::Schedule, QStringLiteral("The folder %1 could not be created.")
                                                      .arg(QDir::toNativeSeparators(unitFolder())));
    try {
        writeUnit(SystemdUnits::DriveServiceName, SystemdUnits::driveServiceUnit(mountPoint, command));
        // Reloaded first so the manager knows the new file before enable reads it.
        require({QStringLiteral("daemon-reload")});
        // Enabled, not started: it runs at the next mount of the drive.
        require({QStringLiteral("enable"), SystemdUnits::DriveServiceName});
    } catch (const VostralError&) {
        // Each undo step ignores its own failure, so the error that is rethrown is the first one.
        systemctl({QStringLiteral("disable"), SystemdUnits::DriveServiceName});
        QFile::remove(unitPath(SystemdUnits::DriveServiceName));
        systemctl({QStringLiteral("daemon-reload")});
        throw;
    }
}

void remove()
{
    // The drive trigger goes first; apply calls remove, so setting up a new schedule clears the
    // trigger as well.
    removeDriveTrigger();
    // Each file is looked for on its own, so a set left half there by an earlier run is still
    // cleaned up.
    const bool timer = QFileInfo::exists(unitPath(SystemdUnits::TimerName));
    const bool service = isInstalled();
    const bool check = QFileInfo::exists(unitPath(SystemdUnits::CheckTimerName)) ||
                       QFileInfo::exists(unitPath(SystemdUnits::CheckServiceName));
    if (!timer && !service && !check)
        return;
    // Without a running manager only the links are undone; nothing is running to be stopped.
    const bool live = availability().available;
    if (timer || service) {
        // With a timer, the timer holds the enable links; without one the service itself was
        // enabled to run at log-in.
        const QString enabled = timer ? SystemdUnits::TimerName : SystemdUnits::ServiceName;
        // "--now" also stops the timer, which needs a running manager; the service is only
        // disabled, never stopped, so a run already going goes on.
        require(live && timer ? QStringList{QStringLiteral("disable"), QStringLiteral("--now"), enabled}
                              : QStringList{QStringLiteral("disable"), enabled});
    }
    if (check)
        require(live ? QStringList{QStringLiteral("disable"), QStringLiteral("--now"),
                                   SystemdUnits::CheckTimerName}
                     : QStringList{QStringLiteral("disable"), SystemdUnits::CheckTimerName});
    // Timers go before their services; removeFile skips a file that is already gone.
    for (const QString& name : {SystemdUnits::CheckTimerName, SystemdUnits::CheckServiceName,
                                SystemdUnits::TimerName, SystemdUnits::ServiceName})
        removeFile(unitPath(name));
    if (live)
        require({QStringLiteral("daemon-reload")});
}

void apply(const Schedule& schedule, const ScheduledCommand& command,
           const std::optional<ScheduledCommand>& dailyCheck)
{
    // Off is the same as remove, with no checks made.
    if (schedule.when == Schedule::When::Off)
        return remove();
    // Both commands are checked before anything is touched, so a refused schedule leaves the
    // earlier one running; the null entry stands for no daily check and is skipped.
    for (const ScheduledCommand* each : {&command, dailyCheck ? &*dailyCheck : nullptr})
        if (const QString problem = each ? lineProblem(*each) : QString(); !problem.isEmpty())
            throw VostralError(ErrorNumber::Schedule,
                               QStringLiteral("The backups cannot be scheduled: %1").arg(problem));
    // Checked before remove, so a missing user manager does not cost the schedule already set up.
    const Availability here = availability();
    if (!here.available)
        throw VostralError(ErrorNumber::Schedule,
                           QStringLiteral("Backups cannot be scheduled here: %1").arg(here.reason));
    // Clears the earlier schedule, its daily check and the drive trigger, so nothing from it
    // outlives the new units.
    remove();
    if (!QDir().mkpath(unitFolder()))
        throw VostralError(ErrorNumber::Schedule, QStringLiteral("The folder %1 could not be created.")
                                                      .arg(QDir::toNativeSeparators(unitFolder())));
    // Worked out once: it decides which files are written, which unit is enabled and which is
    // undone on failure; empty means a log-in schedule.
    const QString timer = SystemdUnits::timerUnit(schedule, command);
    try {
        writeUnit(SystemdUnits::ServiceName, SystemdUnits::serviceUnit(schedule, command));
        if (!timer.isEmpty())
            writeUnit(SystemdUnits::TimerName, timer);
        if (dailyCheck) {
            writeUnit(SystemdUnits::CheckServiceName, SystemdUnits::checkServiceUnit(*dailyCheck));
            writeUnit(SystemdUnits::CheckTimerName, SystemdUnits::checkTimerUnit(*dailyCheck));
        }
        // Reloaded before enable so the manager reads the files just written.
        require({QStringLiteral("daemon-reload")});
        // A timer runs from now on; a service wanted at log-in first runs at the next log-in.
        require(timer.isEmpty() ? QStringList{QStringLiteral("enable"), SystemdUnits::ServiceName}
                                : QStringList{QStringLiteral("enable"), QStringLiteral("--now"),
                                              SystemdUnits::TimerName});
        // The check runs every day whatever the schedule, so that backups that stop are noticed.
        if (dailyCheck)
            require({QStringLiteral("enable"), QStringLiteral("--now"), SystemdUnits::CheckTimerName});
    } catch (const VostralError&) {
        // Half a schedule is none: take away what was written, and report the first failure.
        // A timer that was already started is stopped too, or it would go on firing at a unit now gone.
        systemctl(timer.isEmpty() ? QStringList{QStringLiteral("disable"), SystemdUnits::ServiceName}
                                  : QStringList{QStringLiteral("disable"), QStringLiteral("--now"),
                                                SystemdUnits::TimerName});
        // The check timer is stopped with "--now" too, since enabling it also started it.
        if (dailyCheck)
            systemctl({QStringLiteral("disable"), QStringLiteral("--now"), SystemdUnits::CheckTimerName});
        // QFile::remove rather than removeFile, so a file that was never written, or will not go,
        // raises nothing here.
        for (const QString& name : {SystemdUnits::CheckTimerName, SystemdUnits::CheckServiceName,
                                    SystemdUnits::TimerName, SystemdUnits::ServiceName})
            QFile::remove(unitPath(name));
        systemctl({QStringLiteral("daemon-reload")});
        throw;
    }
}

QString manualSetup(const Schedule& schedule, const ScheduledCommand& command)
{
    if (schedule.when == Schedule::When::Off)
        return {};
    // Cron reads lines: a line break in a word would make a second job of whatever follows it.
    if (const QString problem = lineProblem(command); !problem.isEmpty())
        return QStringLiteral("No command can be given for it: %1").arg(problem);
    // Cron takes the minute before the hour, unpadded: 02:30 gives "30 2".
    const QString time = QStringLiteral("%1 %2").arg(schedule.time.minute()).arg(schedule.time.hour());
    switch (schedule.when) {
    case Schedule::When::Daily:
        return QStringLiteral("To back up %1 all the same, add this line to your crontab (\"crontab -e\"):\n"
                              "%2 * * * %3")
            .arg(scheduleText(schedule), time, shellCommand(command));
    case Schedule::When::Weekly:
        return QStringLiteral("To back up %1 all the same, add this line to your crontab (\"crontab -e\"):\n"
                              "%2 * * %3 %4")
            .arg(scheduleText(schedule), time)
            .arg(schedule.day % 7)
            .arg(shellCommand(command));
    case Schedule::When::AtLogIn:
        // A crontab starts jobs at times, not at log-in, so the command is offered for the
        // desktop's start-up programs instead.
        return QStringLiteral("To back up at log-in all the same, add this command to the programs your "
                              "desktop starts at log-in:\n%1")
            .arg(shellCommand(command));
    case Schedule::When::Off:
        break;
    }
    // Reached only for Off, which already returned at the top.
    return {};
}

} // namespace UserScheduler
