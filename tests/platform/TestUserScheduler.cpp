// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeSystemctl.h"
#include "platform/SystemdUnits.h"
#include "platform/UserScheduler.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A daily schedule at 02:30; the day does not appear in any daily output the tests expect.
Schedule daily()
{
    return {Schedule::When::Daily, QTime(2, 30), 1};
}

// An at-log-in schedule. The time and the day are filled in, but no expected output uses them.
Schedule atLogIn()
{
    return {Schedule::When::AtLogIn, QTime(12, 0), 1};
}

// Reads a file as UTF-8 and gives an empty string when it cannot be opened, as when the file does
// not exist.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Registers Schedule with Qt's meta-type system so that data rows can carry it.
Q_DECLARE_METATYPE(Schedule)

/// Schedules set up and taken away through systemctl --user: the order of the steps against a stand-in
/// systemctl, and the whole of it against a user manager of the test's own where one can run.
class TestUserScheduler : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    // Recreated by init before each test, so a failing verb or an offline state set by one test
    // never carries over to the next.
    std::unique_ptr<FakeSystemctl> m_fake;
    // Built once in initTestCase and only read by the tests; m_check is derived from it.
    ScheduledCommand m_command;
    ScheduledCommand m_check;

    // The expected lists give each call as its arguments, a bar, then unit file names. The tests
    // rely on each call of calls() returning only what was recorded since the previous one.
    QStringList calls() { return m_fake->calls(); }

    // Full path of a unit file inside the folder UserScheduler writes to.
    static QString unit(const QString& name) { return UserScheduler::unitFolder() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        // Unit folders are emptied here: never the real one.
        QVERIFY2(QDir::homePath().startsWith(QDir::tempPath()) &&
                     UserScheduler::unitFolder().startsWith(QDir::tempPath()),
                 "run through tests/run-isolated.sh");
        // UserScheduler::command fills in the environment itself, as
        // theCommandKnowsWhereTheSettingsAre checks.
        m_command =
            UserScheduler::command(QStringLiteral("back up every item"), QStringLiteral("/usr/bin/vostral"),
                                   {QStringLiteral("--backup-all")});
        // The check command keeps the backup's program and environment and changes only its
        // description and arguments.
        m_check = m_command;
        m_check.description = QStringLiteral("look for items not backed up for a while");
        m_check.arguments = {QStringLiteral("--check-overdue")};
    }

    void init()
    {
        // The old FakeSystemctl is destroyed before the new one is made, so two never exist at the
        // same time.
        m_fake.reset();
        m_fake = std::make_unique<FakeSystemctl>();
        // Every test starts with no unit files; initTestCase has made sure this folder lies under
        // the temporary folder.
        QDir(UserScheduler::unitFolder()).removeRecursively();
        // Drops whatever has been recorded so far, so each test compares only the calls its own
        // steps make.
        calls();
    }

    void unitsGoWhereXdgConfigHomeSays()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        // Units go to $XDG_CONFIG_HOME/systemd/user, a folder systemd reads user units from.
        QCOMPARE(UserScheduler::unitFolder(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/systemd/user");
    }

    void theCommandKnowsWhereTheSettingsAre()
    {
        // The command carries both folders as variables, so a run started later by systemd or cron
        // gets the same two folders as the process that built the command.
        QCOMPARE(m_command.environment,
                 (QList<QPair<QString, QString>>{{"XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME")},
                                                 {"XDG_DATA_HOME", qEnvironmentVariable("XDG_DATA_HOME")}}));
    }

    void availability_data()
    {
        // An empty state means that no systemctl can be started at all. The reasons are prefixes,
        // compared with startsWith, so the text after them may vary.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("reason");
        QTest::newRow("running") << "running" << true << QString();
        QTest::newRow("offline")
            << "offline" << false
            << "no systemd user session is running (\"systemctl --user is-system-running\" "
               "answers \"offline\").";
        QTest::newRow("no systemctl") << "" << false << "systemctl could not be started";
    }

    void availability()
    {
        QFETCH(QString, state);
        QFETCH(bool, available);
        QFETCH(QString, reason);
        // Pointing UserScheduler at a file that is never created in m_bin makes starting systemctl
        // fail.
        if (state.isEmpty())
            UserScheduler::setSystemctlProgram(m_bin.filePath(QStringLiteral("no-such-systemctl")));
        else
            m_fake->setState(state);
        const UserScheduler::Availability here = UserScheduler::availability();
        QCOMPARE(here.available, available);
        // Only the start of the reason is fixed; here.reason is printed when it does not match.
        QVERIFY2(here.reason.startsWith(reason), qPrintable(here.reason));
    }

    void dailyWritesTheUnitsThenEnablesTheTimer()
    {
        // Order: the session is checked before any file is written, the manager reloads once both
        // units exist, and only then is the timer enabled and started at once with --now. The
        // names after each bar go from none to the two units.
        UserScheduler::apply(daily(), m_command);
        QCOMPARE(calls(),
                 (QStringList{
                     "--user is-system-running | ",
                     "--user daemon-reload | vostral-backup.service vostral-backup.timer",
                     "--user enable --now vostral-backup.timer | vostral-backup.service vostral-backup.timer",
                 }));
        // The files written hold exactly the text the SystemdUnits generators give for the same
        // schedule and command.
        QCOMPARE(readText(unit(SystemdUnits::ServiceName)), SystemdUnits::serviceUnit(daily(), m_command));
        QCOMPARE(readText(unit(SystemdUnits::TimerName)), SystemdUnits::timerUnit(daily(), m_command));
        QVERIFY(UserScheduler::isInstalled());
    }

    void atLogInEnablesTheServiceInPlaceOfTheTimer()
    {
        UserScheduler::apply(daily(), m_command);
        calls();
        // From daily to at log-in: the session is checked, the old timer is disabled and stopped
        // with --now, and its files go before a reload. The service is then rewritten and the
        // manager reloads again. The service is enabled without --now, so it is not started on the
        // spot.
        UserScheduler::apply(atLogIn(), m_command);
        QCOMPARE(
            calls(),
            (QStringList{
                "--user is-system-running | vostral-backup.service vostral-backup.timer",
                "--user is-system-running | vostral-backup.service vostral-backup.timer",
                "--user disable --now vostral-backup.timer | vostral-backup.service vostral-backup.timer",
                "--user daemon-reload | ",
                "--user daemon-reload | vostral-backup.service",
                "--user enable vostral-backup.service | vostral-backup.service",
            }));
        // The old schedule's timer file is gone, and the service now has the [Install] target of
        // an at-log-in schedule.
        QVERIFY(!QFile::exists(unit(SystemdUnits::TimerName)));
        QVERIFY(readText(unit(SystemdUnits::ServiceName)).contains("WantedBy=default.target"));
    }

    void offRemovesWhatWasInstalled_data()
    {
        QTest::addColumn<Schedule>("before");
        QTest::addColumn<QStringList>("expected");
        // Turning off after a timer stops it with --now. After an at-log-in service it only
        // disables, since nothing was started. Both end with a reload, after which no unit names
        // follow the bar.
        QTest::newRow("timer")
            << daily()
            << QStringList{
                   "--user is-system-running | vostral-backup.service vostral-backup.timer",
                   "--user disable --now vostral-backup.timer | vostral-backup.service "
                   "vostral-backup.timer",
                   "--user daemon-reload | ",
               };
        QTest::newRow("at log-in") << atLogIn()
                                   << QStringList{
                                          "--user is-system-running | vostral-backup.service",
                                          "--user disable vostral-backup.service | vostral-backup.service",
                                          "--user daemon-reload | ",
                                      };
    }

    void offRemovesWhatWasInstalled()
    {
        QFETCH(Schedule, before);
        QFETCH(QStringList, expected);
        UserScheduler::apply(before, m_command);
        calls();
        // A default Schedule{} turns the schedule off: apply takes away what the earlier apply set
        // up.
        UserScheduler::apply(Schedule{}, m_command);
        QCOMPARE(calls(), expected);
        // The folder is left empty, not just without the two unit files.
        QVERIFY(QDir(UserScheduler::unitFolder()).isEmpty());
        QVERIFY(!UserScheduler::isInstalled());
    }

    void offWithNothingInstalledAsksNothing()
    {
        UserScheduler::apply(Schedule{}, m_command);
        UserScheduler::remove();
        // With nothing installed, neither an Off apply nor remove makes a single systemctl call,
        // not even is-system-running.
        QCOMPARE(calls(), QStringList());
    }

    /// Without a session the links are undone all the same, and nothing is asked of a manager.
    void offWithoutASessionStillRemoves()
    {
        UserScheduler::apply(daily(), m_command);
        calls();
        // From here on systemctl reports no session.
        m_fake->setState(QStringLiteral("offline"));
        UserScheduler::remove();
        // The expected calls are one is-system-running, then a disable without --now; no
        // daemon-reload follows it.
        QCOMPARE(calls(),
                 (QStringList{
                     "--user is-system-running | vostral-backup.service vostral-backup.timer",
                     "--user disable vostral-backup.timer | vostral-backup.service vostral-backup.timer",
                 }));
        // The unit files are deleted even so.
        QVERIFY(QDir(UserScheduler::unitFolder()).isEmpty());
    }

    void aFailedStepLeavesNoHalfSchedule_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        // Each row names the verb that fails and the whole message: the command in quotes, then
        // "failed:", then what systemctl printed.
        QTest::newRow("reload") << "daemon-reload"
                                << "\"systemctl --user daemon-reload\" failed: Failed to daemon-reload unit: "
                                   "Access denied";
        QTest::newRow("enable") << "enable"
                                << "\"systemctl --user enable --now vostral-backup.timer\" failed: Failed to "
                                   "enable unit: Access denied";
    }

    void aFailedStepLeavesNoHalfSchedule()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        m_fake->setFailing(failing);
        try {
            UserScheduler::apply(daily(), m_command);
            // apply must throw; reaching QFAIL means it returned normally.
            QFAIL("no error");
        } catch (const VostralError& error) {
            // Scheduling failures carry the Schedule error number.
            QCOMPARE(error.number(), ErrorNumber::Schedule);
            QCOMPARE(error.description(), message);
        }
        // Nothing of the half-made schedule stays: no timer file, and isInstalled is false.
        QVERIFY(!QFile::exists(unit(SystemdUnits::TimerName)));
        QVERIFY(!UserScheduler::isInstalled());
    }

    /// The daily check goes beside every kind of schedule, its timer enabled last; Off takes both away.
    void theDailyCheckComesAndGoesWithTheSchedule_data()
    {
        // all lists the four units with the check. atLogInUnits lacks the backup timer, since at
        // log-in the backup uses its service while the check keeps its own timer.
        const QString all = "vostral-backup.service vostral-backup.timer vostral-check.service "
                            "vostral-check.timer";
        const QString atLogInUnits = "vostral-backup.service vostral-check.service vostral-check.timer";
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QStringList>("removed");
        // Applying enables the check timer after the backup's unit. Removing disables the backup's
        // unit and then the check timer, both before the single reload. At log-in the check timer
        // is still enabled with --now.
        QTest::newRow("daily") << daily()
                               << QStringList{"--user is-system-running | ", "--user daemon-reload | " + all,
                                              "--user enable --now vostral-backup.timer | " + all,
                                              "--user enable --now vostral-check.timer | " + all}
                               << QStringList{"--user is-system-running | " + all,
                                              "--user disable --now vostral-backup.timer | " + all,
                                              "--user disable --now vostral-check.timer | " + all,
                                              "--user daemon-reload | "};
        QTest::newRow("at log-in") << atLogIn()
                                   << QStringList{"--user is-system-running | ",
                                                  "--user daemon-reload | " + atLogInUnits,
                                                  "--user enable vostral-backup.service | " + atLogInUnits,
                                                  "--user enable --now vostral-check.timer | " + atLogInUnits}
                                   << QStringList{"--user is-system-running | " + atLogInUnits,
                                                  "--user disable vostral-backup.service | " + atLogInUnits,
                                                  "--user disable --now vostral-check.timer | " +
                                                      atLogInUnits,
                                                  "--user daemon-reload | "};
    }

    void theDailyCheckComesAndGoesWithTheSchedule()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QStringList, applied);
        QFETCH(QStringList, removed);
        UserScheduler::apply(schedule, m_command, m_check);
        QCOMPARE(calls(), applied);
        // The check units hold exactly the generators' text.
        QCOMPARE(readText(unit(SystemdUnits::CheckServiceName)), SystemdUnits::checkServiceUnit(m_check));
        QCOMPARE(readText(unit(SystemdUnits::CheckTimerName)), SystemdUnits::checkTimerUnit(m_check));
        UserScheduler::apply(Schedule{}, m_command, m_check);
        QCOMPARE(calls(), removed);
        // Off leaves the folder empty, check units included.
        QVERIFY(QDir(UserScheduler::unitFolder()).isEmpty());
    }

    /// A schedule replaced by one without the check (or set up before there was one) leaves no check behind.
    void aScheduleWithoutTheCheckRemovesAnOldOne()
    {
        // Moving from a daily schedule with the check to at log-in without one must delete both
        // check files while the backup stays installed.
        UserScheduler::apply(daily(), m_command, m_check);
        UserScheduler::apply(atLogIn(), m_command);
        QVERIFY(!QFile::exists(unit(SystemdUnits::CheckTimerName)));
        QVERIFY(!QFile::exists(unit(SystemdUnits::CheckServiceName)));
        QVERIFY(UserScheduler::isInstalled());
    }

    void aFailedStepWithTheCheckLeavesNothing_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<QString>("message");
        // failing makes every call with that verb fail; failingCall makes one exact call fail. The
        // check rows need the exact call, because a failing enable verb would already fail the
        // backup's enable, which comes first.
        QTest::newRow("reload") << daily() << "daemon-reload" << QString()
                                << "\"systemctl --user daemon-reload\" failed: Failed to daemon-reload unit: "
                                   "Access denied";
        QTest::newRow("enabling the backups")
            << daily() << "enable" << QString()
            << "\"systemctl --user enable --now vostral-backup.timer\" failed: "
               "Failed to enable unit: Access denied";
        QTest::newRow("enabling the check")
            << daily() << QString() << "--user enable --now vostral-check.timer"
            << "\"systemctl --user enable --now vostral-check.timer\" failed: Failed to enable unit: Access "
               "denied";
        QTest::newRow("enabling the check, at log-in")
            << atLogIn() << QString() << "--user enable --now vostral-check.timer"
            << "\"systemctl --user enable --now vostral-check.timer\" failed: Failed to enable unit: Access "
               "denied";
    }

    /// Whichever step fails, what came before it is undone: no unit stays, and what was enabled is disabled.
    void aFailedStepWithTheCheckLeavesNothing()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, failing);
        QFETCH(QString, failingCall);
        QFETCH(QString, message);
        m_fake->setFailing(failing);
        m_fake->setFailingCall(failingCall);
        try {
            UserScheduler::apply(schedule, m_command, m_check);
            QFAIL("no error");
        } catch (const VostralError& error) {
            QCOMPARE(error.number(), ErrorNumber::Schedule);
            QCOMPARE(error.description(), message);
        }
        // The folder is empty after the failure; its file names are printed if not.
        QVERIFY2(QDir(UserScheduler::unitFolder()).isEmpty(),
                 qPrintable(QDir(UserScheduler::unitFolder()).entryList(QDir::Files).join(' ')));
        const QStringList made = calls();
        // A timer that may have been started already is stopped as it is disabled.
        const QString backupUnit = schedule.when == Schedule::When::AtLogIn ? "vostral-backup.service"
                                                                            : "--now vostral-backup.timer";
        // There is exactly one disable of the backup's unit: the service at log-in, otherwise the
        // timer with --now. This holds in the reload row too, where the failure comes before
        // anything was enabled.
        QVERIFY2(made.filter(QRegularExpression("^--user disable " + backupUnit + " \\|")).size() == 1,
                 qPrintable(made.join('\n')));
        // The check timer is disabled exactly once, with --now, in every row.
        QVERIFY2(made.filter(QRegularExpression("^--user disable --now vostral-check.timer \\|")).size() == 1,
                 qPrintable(made.join('\n')));
        // A reload is the last call, so the manager forgets the removed files.
        QVERIFY2(made.constLast().startsWith("--user daemon-reload | "), qPrintable(made.join('\n')));
    }

    void nothingIsWrittenWithoutASession()
    {
        m_fake->setState(QStringLiteral("offline"));
        try {
            UserScheduler::apply(daily(), m_command);
            QFAIL("no error");
        } catch (const VostralError& error) {
            QVERIFY2(
                error.description().startsWith("Backups cannot be scheduled here: no systemd user session"),
                qPrintable(error.description()));
        }
        // Only the session check is made, and the unit folder is not even created.
        QCOMPARE(calls(), QStringList{"--user is-system-running | "});
        QVERIFY(!QFile::exists(UserScheduler::unitFolder()));
    }

    void manualSetup_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("line");
        // Crontab lines give minute, hour, day of month, month and day of week, then the command.
        // 18:05 on day 5 gives "5 18 * * 5", and day 7 becomes 0 because cron counts Sunday as 0.
        // A word with a blank or a quote goes in single quotes, and a single quote inside it is
        // written '\''. A percent sign gets a backslash because cron turns a bare % into a line
        // break. At log-in the line is the command alone.
        QTest::newRow("daily") << daily() << "/usr/bin/vostral"
                               << "--backup-all"
                               << "30 2 * * * /usr/bin/vostral --backup-all";
        QTest::newRow("Friday") << Schedule{Schedule::When::Weekly, QTime(18, 5), 5} << "/usr/bin/vostral"
                                << "--backup-all"
                                << "5 18 * * 5 /usr/bin/vostral --backup-all";
        QTest::newRow("Sunday is 0") << Schedule{Schedule::When::Weekly, QTime(0, 0), 7} << "/usr/bin/vostral"
                                     << "--backup-all"
                                     << "0 0 * * 0 /usr/bin/vostral --backup-all";
        QTest::newRow("quoted")
            << daily() << "/opt/My Programs/vostral"
            << "--backup-group=Tom's 100% $HOME"
            << "30 2 * * * '/opt/My Programs/vostral' '--backup-group=Tom'\\''s 100\\% $HOME'";
        QTest::newRow("at log-in") << atLogIn() << "/usr/bin/vostral"
                                   << "--backup-all"
                                   << "/usr/bin/vostral --backup-all";
    }

    /// The crontab line, and its command read back by a shell as cron hands it over.
    void manualSetup()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QFETCH(QString, line);
        const ScheduledCommand command{"back up", program, {argument}, {}};
        const QString advice = UserScheduler::manualSetup(schedule, command);
        // The line closes the advice, after text that names crontab, or log-in for that schedule.
        QVERIFY2(advice.endsWith(QLatin1Char('\n') + line), qPrintable(advice));
        QVERIFY2(advice.contains(schedule.when == Schedule::When::AtLogIn ? "log-in" : "crontab"),
                 qPrintable(advice));

        // The command starts at the sixth field, after the five time fields; at log-in there are
        // none, so the whole line is the command.
        QString shellCommand =
            line.section(QLatin1Char(' '), schedule.when == Schedule::When::AtLogIn ? 0 : 5);
        shellCommand.replace(QStringLiteral("\\%"), QStringLiteral("%")); // as cron does
        QProcess shell;
        // words prints each argument it gets on a line of its own, so the output shows how sh
        // split the command.
        shell.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("words() { for w; do printf '%s\\n' \"$w\"; done; }; words ") + shellCommand});
        QVERIFY(shell.waitForFinished());
        // For the quoted row, the path with a blank comes back as one line, and $HOME stays
        // literal inside single quotes.
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), program + '\n' + argument + '\n');
    }

    void manualSetupCarriesTheEnvironment()
    {
        const ScheduledCommand command{
            "back up", "/usr/bin/vostral", {"--backup-all"}, {{"XDG_CONFIG_HOME", "/home/ann/my config"}}};
        // Each variable comes before the command as NAME='value', quoted the same way as the
        // words.
        QVERIFY(UserScheduler::manualSetup(daily(), command)
                    .endsWith(
                        "\n30 2 * * * XDG_CONFIG_HOME='/home/ann/my config' /usr/bin/vostral --backup-all"));
        // Off gives no advice at all: an empty string.
        QCOMPARE(UserScheduler::manualSetup(Schedule{}, command), QString());
    }

    void controlCharactersNeverReachALine_data()
    {
        // shown is the word as the message prints it: in double quotes, with each control
        // character as \xNN, the same form the unit quoting uses. For a variable it is the whole
        // NAME=value.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line break in a group")
            << "--backup-group=x'\n* * * * * touch /tmp/PWNED #" << QString()
            << "\"--backup-group=x'\\x0a* * * * * touch /tmp/PWNED #\"";
        QTest::newRow("carriage return")
            << "--backup-group=Office\r" << QString() << "\"--backup-group=Office\\x0d\"";
        QTest::newRow("escape") << "--backup-group=\x1b[2J" << QString() << "\"--backup-group=\\x1b[2J\"";
        QTest::newRow("in a variable") << "--backup-all"
                                       << "/home/ann/conf\n* * * * * touch /tmp/PWNED"
                                       << "\"XDG_CONFIG_HOME=/home/ann/conf\\x0a* * * * * touch /tmp/PWNED\"";
    }

    /// Cron and systemd read lines: a line break would make a second job of what follows it. No line is
    /// given and no unit is written; the message shows the word with its control characters escaped.
    void controlCharactersNeverReachALine()
    {
        QFETCH(QString, argument);
        QFETCH(QString, environment);
        QFETCH(QString, shown);
        ScheduledCommand command{"back up", "/usr/bin/vostral", {argument}, {}};
        // A null environment means the row adds no variable.
        if (!environment.isNull())
            command.environment.append({"XDG_CONFIG_HOME", environment});
        // Every kind of schedule is checked, weekly included, since each gives a different line.
        for (const Schedule& schedule :
             {daily(), Schedule{Schedule::When::Weekly, QTime(1, 0), 3}, atLogIn()}) {
            const QString advice = UserScheduler::manualSetup(schedule, command);
            // The advice holds no line break, carriage return or escape character anywhere, so not
            // even its explanation spans lines.
            QVERIFY2(!advice.contains(QLatin1Char('\n')) && !advice.contains(QLatin1Char('\r')) &&
                         !advice.contains(QChar(0x1b)),
                     qPrintable(advice));
            // No command line is offered at all; the program path would appear in one.
            QVERIFY2(!advice.contains("/usr/bin/vostral"), qPrintable(advice));
            QVERIFY2(advice.contains(shown + " holds a line break or another control character"),
                     qPrintable(advice));
        }

        // With a running session, apply gets past the session check and fails on the word itself.
        m_fake->setState(QStringLiteral("running"));
        for (const Schedule& schedule : {daily(), atLogIn()}) {
            try {
                UserScheduler::apply(schedule, command);
                QFAIL("no error");
            } catch (const VostralError& error) {
                QCOMPARE(error.number(), ErrorNumber::Schedule);
                // The error message starts with the same escaped word as the advice.
                QVERIFY2(error.description().startsWith("The backups cannot be scheduled: " + shown),
                         qPrintable(error.description()));
            }
        }
        // The folder is never created: the word is refused before anything is written.
        QVERIFY(!QFile::exists(UserScheduler::unitFolder()));
        QVERIFY(!UserScheduler::isInstalled());
    }

    /// Enabling and disabling through systemctl --user, against a user manager that the test starts for
    /// itself (its units and its runtime folder in the test's temporary home, never the user's own).
    void throughARunningUserManager()
    {
        QString systemd;
        // Looks in both usual places for the manager's binary; if both exist, the later one is
        // used.
        for (const char* path : {"/usr/lib/systemd/systemd", "/lib/systemd/systemd"})
            if (QFile::exists(QLatin1String(path)))
                systemd = QLatin1String(path);
        const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
        if (systemd.isEmpty() || systemctl.isEmpty())
            QSKIP("systemd is not installed here, so no user manager can run.");

        QTemporaryDir runtime;
        // The runtime folder is made accessible to its owner only, as the XDG base directory rules
        // require of it.
        QVERIFY(
            QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The unit folder must exist before the idle target is written into it.
        QVERIFY(QDir().mkpath(UserScheduler::unitFolder()));
        // A target that starts nothing, so that the manager starts none of the user units of the system.
        {
            QFile idle(unit(QStringLiteral("vostral-test-idle.target")));
            QVERIFY(idle.open(QIODevice::WriteOnly));
            idle.write("[Unit]\nDescription=Nothing\n");
        }
        QProcess manager;
        // The manager gets the test's runtime folder and no session bus address, so it sets itself
        // up in the temporary folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        manager.setProcessEnvironment(environment);
        // Merged channels let one read collect everything the manager printed, for the skip
        // message.
        manager.setProcessChannelMode(QProcess::MergedChannels);
        manager.start(systemd, {QStringLiteral("--user"), QStringLiteral("--unit=vostral-test-idle.target")});
        const QString socket = runtime.filePath(QStringLiteral("systemd/private"));
        // The private socket in the runtime folder is the sign that the manager is up. The wait
        // ends early if the manager exits.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || manager.state() == QProcess::NotRunning, 30000);
        // When the manager has ended, the skip message gives its exit code, a note if
        // /run/systemd/system is missing, and its own output.
        if (manager.state() == QProcess::NotRunning)
            QSKIP(qPrintable(
                QStringLiteral("No user manager can run here: %1 ended with exit status %2%3. %4")
                    .arg(systemd)
                    .arg(manager.exitCode())
                    .arg(QFile::exists(QStringLiteral("/run/systemd/system"))
                             ? QString()
                             : QStringLiteral(
                                   " (this system was not started by systemd: /run/systemd/system is "
                                   "missing)"))
                    .arg(QString::fromLocal8Bit(manager.readAll()).simplified())));
        // From here on, any return from the test, a failed check included, stops the manager:
        // terminate first, then kill if it has not ended within 30 seconds.
        const auto stopManager = qScopeGuard([&manager] {
            manager.terminate();
            if (!manager.waitForFinished(30000))
                manager.kill();
        });

        // The test process now uses the same runtime folder and no session bus, so the systemctl
        // that UserScheduler starts talks to this manager.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // UserScheduler runs the systemctl found above for this test.
        UserScheduler::setSystemctlProgram(systemctl);
        // ask runs systemctl --user and returns its trimmed standard output, such as enabled or
        // active.
        const auto ask = [&systemctl](const QStringList& arguments) {
            QProcess p;
            p.start(systemctl, QStringList{QStringLiteral("--user")} + arguments);
            p.waitForFinished(60000);
            return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        };
        // The manager may still be starting, so this waits until availability accepts its answer.
        QTRY_VERIFY_WITH_TIMEOUT(UserScheduler::availability().available, 30000);

        // The service runs a recorder, which writes the arguments it was given where the settings are.
        const QString recorder = m_bin.filePath(QStringLiteral("record arguments"));
        {
            // The script writes to a temporary name and then renames it, so the file waited for
            // below appears only when it is complete.
            QFile script(recorder);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(
                "#!/bin/sh\nfor w; do printf '%s\\n' \"$w\"; done > \"$XDG_CONFIG_HOME/recorded.tmp\"\n"
                "mv \"$XDG_CONFIG_HOME/recorded.tmp\" \"$XDG_CONFIG_HOME/recorded\"\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // The group holds a single quote, double quotes, a percent sign, $HOME, a backslash and
        // non-ASCII text; each must reach the program unchanged through the unit's quoting.
        const QString group = QStringLiteral("--backup-group=Tom's \"100%\" $HOME \\ Büro");
        const ScheduledCommand command = UserScheduler::command("back up", recorder, {group});
        UserScheduler::apply(daily(), command);
        // After a daily apply the timer is both enabled and running.
        QCOMPARE(ask({"is-enabled", SystemdUnits::TimerName}), QStringLiteral("enabled"));
        QCOMPARE(ask({"is-active", SystemdUnits::TimerName}), QStringLiteral("active"));

        const QString recorded = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/recorded");
        // Starting the service by hand runs it now instead of waiting for 02:30.
        ask({"start", SystemdUnits::ServiceName});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recorded), 30000);
        // The file holds one line: the group exactly as given.
        QCOMPARE(readText(recorded), group + QLatin1Char('\n'));

        // After the switch to at log-in the service is enabled and the timer is no longer active.
        UserScheduler::apply(atLogIn(), command);
        QCOMPARE(ask({"is-enabled", SystemdUnits::ServiceName}), QStringLiteral("enabled"));
        QVERIFY(ask({"is-active", SystemdUnits::TimerName}) != QStringLiteral("active"));

        // remove disables the service, and UserScheduler then reports nothing installed.
        UserScheduler::remove();
        QVERIFY(ask({"is-enabled", SystemdUnits::ServiceName}) != QStringLiteral("enabled"));
        QVERIFY(!UserScheduler::isInstalled());
    }
};

QTEST_GUILESS_MAIN(TestUserScheduler)
#include "TestUserScheduler.moc"
