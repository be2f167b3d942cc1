// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemdUnits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run of a tool. exitCode stays -1 when the program could not be started, did not
// finish in time or crashed, so a check on exitCode == 0 fails in each of those cases.
struct Result
{
    int exitCode = -1;
    QString output;
    QString error;
};

// Runs a program to its end and waits at most 60 seconds. A timeout or a failure to start gives
// -1, with the reason in error and no output. A crash gives -1 with whatever the program printed.
// Both streams are decoded with the local 8-bit encoding.
Result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("%1 did not run: %2").arg(program, process.errorString())};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Writes the text as UTF-8 into a new file, or over an old one, since WriteOnly truncates it.
void write(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Builds a Schedule from its parts. Without arguments it is 02:30 on day 1, used by rows whose
// time or day is not the point of the row.
Schedule schedule(Schedule::When when, int hour = 2, int minute = 30, int day = 1)
{
    return {when, QTime(hour, minute), day};
}

} // namespace

// Registers Schedule with Qt's meta-type system, which QTest::addColumn and QFETCH need in order
// to carry it in data rows.
Q_DECLARE_METATYPE(Schedule)

/// The unit files of a schedule, checked by systemd's own tools.
class TestSystemdUnits : public QObject
{
    Q_OBJECT

    QString m_analyze;
    // Paths of the two systemd tools, looked up once in initTestCase and used by every test that
    // runs them.
    QString m_systemctl;

private slots:
    // Fails the whole test case up front when either tool is missing, instead of letting each test
    // fail on an empty program path.
    void initTestCase()
    {
        m_analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        m_systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
        QVERIFY2(
            !m_analyze.isEmpty() && !m_systemctl.isEmpty(),
            "systemd-analyze and systemctl are needed (Debian package systemd; scripts/install-deps.sh)");
        // "systemd-analyze verify --user" builds a user manager's view, which needs a runtime folder.
        QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "run through tests/run-isolated.sh");
    }

    // Both contexts wrap the word in double quotes and double a percent sign, systemd's specifier
    // sign, so 100% becomes 100%%. Both escape a quote and a backslash with a backslash and write
    // control characters as \xNN, so a line break becomes \x0a and a tab \x09. Only the command
    // context doubles a dollar sign ($HOME becomes $$HOME), since ExecStart expands variables and
    // Environment= does not. Non-ASCII text, a single quote and a semicolon pass unchanged.
    void quoting_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("assignment");
        const auto row = [](const char* name, const char* word, const char* command, const char* assignment) {
            QTest::newRow(name) << QString::fromUtf8(word) << QString::fromUtf8(command)
                                << QString::fromUtf8(assignment);
        };
        row("plain", "--backup-all", "\"--backup-all\"", "\"--backup-all\"");
        row("blank", "My Programs", "\"My Programs\"", "\"My Programs\"");
        row("specifier", "100%", "\"100%%\"", "\"100%%\"");
        row("variable", "$HOME", "\"$$HOME\"", "\"$HOME\"");
        row("quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\"");
        row("single quote and semicolon", "it's;", "\"it's;\"", "\"it's;\"");
        row("line break and tab", "a\nb\tc", "\"a\\x0ab\\x09c\"", "\"a\\x0ab\\x09c\"");
        row("not ASCII", "Büro → 2024", "\"Büro → 2024\"", "\"Büro → 2024\"");
        row("empty", "", "\"\"", "\"\"");
    }

    void quoting()
    {
        QFETCH(QString, word);
        QFETCH(QString, command);
        QFETCH(QString, assignment);
        // The same word is checked in both contexts, so a change that makes one context differ
        // from its row fails here.
        QCOMPARE(SystemdUnits::quoted(word, SystemdUnits::Context::Command), command);
        QCOMPARE(SystemdUnits::quoted(word, SystemdUnits::Context::Assignment), assignment);
    }

    // Days are numbered 1 to 7 from Monday, so day 1 gives Mon and day 7 gives Sun. Seconds are
    // always :00, and Daily has no weekday, only *-*-*.
    void calendarEvents_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("event");
        QTest::newRow("daily") << schedule(Schedule::When::Daily, 2, 30) << "*-*-* 02:30:00";
        QTest::newRow("daily at midnight") << schedule(Schedule::When::Daily, 0, 0) << "*-*-* 00:00:00";
        QTest::newRow("Monday") << schedule(Schedule::When::Weekly, 23, 5, 1) << "Mon *-*-* 23:05:00";
        QTest::newRow("Sunday") << schedule(Schedule::When::Weekly, 9, 0, 7) << "Sun *-*-* 09:00:00";
    }

    /// systemd reads the event back as the same moment, normalized to itself.
    void calendarEvents()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, event);
        QCOMPARE(SystemdUnits::calendarEvent(schedule), event);
        // A nonzero exit means systemd rejected the text; the reason is on standard error, which
        // the check prints.
        const Result r = run(m_analyze, {QStringLiteral("calendar"), event});
        QVERIFY2(r.exitCode == 0, qPrintable(r.error));
        // The output holds a line "Normalized form: ...". Finding the generated text there, for
        // 23:05 on day 1 "Mon *-*-* 23:05:00", shows the generator already writes the form systemd
        // would print.
        QVERIFY2(r.output.contains(QStringLiteral("Normalized form: ") + event), qPrintable(r.output));
    }

    // An empty group means every item and makes the command use --backup-all. The hard rows put a
    // blank and a percent sign in the program's folder, and specifiers, variables, quotes, a
    // backslash and a line break in the group; verify must accept all of them once quoted.
    void unitsPassSystemdAnalyzeVerify_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("daily, every item") << schedule(Schedule::When::Daily) << QString() << "bin";
        QTest::newRow("weekly, a group") << schedule(Schedule::When::Weekly, 18, 0, 5) << "Office"
                                         << "bin";
        QTest::newRow("at log-in") << schedule(Schedule::When::AtLogIn) << QString() << "bin";
        QTest::newRow("program path with a blank and a percent sign")
            << schedule(Schedule::When::Daily) << QString() << "My 100% Programs";
        QTest::newRow("group with specifiers, variables, quotes and a line break")
            << schedule(Schedule::When::Weekly, 7, 15, 7) << "a%Zb $HOME ${X} \"q\" 'q' \\; \n-x"
            << "My Programs";
        QTest::newRow("group not ASCII, at log-in") << schedule(Schedule::When::AtLogIn) << "Büro → 2024"
                                                    << "bin";
    }

    void unitsPassSystemdAnalyzeVerify()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, group);
        QFETCH(QString, folderName);
        // Each row gets its own temporary folder, removed when the test ends, which holds the
        // program's folder and a units folder.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folderName));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("units")));
        // The command a unit runs must exist for the check: a copy of a harmless program.
        const QString program = dir.filePath(folderName + QStringLiteral("/vostral"));
        // Copying true under the row's folder name puts the blank and the percent sign of that
        // name into the path the unit must quote.
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), program));
        QStringList arguments{QStringLiteral("--backup-all")};
        // A group replaces --backup-all with one --backup-group= argument, so the group's hard
        // characters reach ExecStart inside a single word.
        if (!group.isEmpty())
            arguments = {QStringLiteral("--backup-group=") + group};
        // The environment value holds %h and $HOME, which the assignment quoting must keep as
        // literal text.
        const ScheduledCommand command{
            QStringLiteral("back up the group ") + group,
            program,
            arguments,
            {{QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("my config %h $HOME")}}};

        // The files carry the unit names they are installed with, so verify loads them under those
        // names.
        const QString service = dir.filePath(QStringLiteral("units/") + SystemdUnits::ServiceName);
        write(service, SystemdUnits::serviceUnit(schedule, command));
        QStringList units{service};
        const QString timerText = SystemdUnits::timerUnit(schedule, command);
        // Only an at-log-in schedule has no timer text; every other kind must produce one.
        QCOMPARE(timerText.isEmpty(), schedule.when == Schedule::When::AtLogIn);
        if (!timerText.isEmpty()) {
            units << dir.filePath(QStringLiteral("units/") + SystemdUnits::TimerName);
            write(units.last(), timerText);
            // Persistent=true makes systemd run, at its next start, a run that was missed while it
            // was not running. The lines are matched with their line breaks, so a longer key or
            // value cannot pass.
            QVERIFY(timerText.contains(QStringLiteral("\nPersistent=true\n")));
            // The OnCalendar value must be exactly the event checked in calendarEvents.
            QVERIFY(timerText.contains(QStringLiteral("\nOnCalendar=") +
                                       SystemdUnits::calendarEvent(schedule) + QLatin1Char('\n')));
        }
        // The manual page the units name is installed with the program, not here.
        const Result r = run(m_analyze, QStringList{QStringLiteral("verify"), QStringLiteral("--user"),
                                                    QStringLiteral("--man=no")} +
                                            units);
        // Not even a warning: an unknown escape or setting would be "ignored" with one.
        QVERIFY2(r.exitCode == 0 && r.error.trimmed().isEmpty(),
                 qPrintable(r.error + QStringLiteral("\n") + SystemdUnits::serviceUnit(schedule, command)));
    }

    /// The daily check: a service that runs once and ends, with the environment of the backups' own, and a
    /// timer once a day that makes up a day missed; systemd's tools read both without a warning, and
    /// systemctl enables the timer by timers.target.
    void theDailyCheckUnits()
    {
        // The program sits under a folder whose name has a blank and a percent sign, so the check
        // service's ExecStart needs the same quoting as the backup's.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("My 100% Programs/units")));
        const QString program = dir.filePath(QStringLiteral("My 100% Programs/vostral"));
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), program));
        const ScheduledCommand backup{
            QStringLiteral("back up every item"),
            program,
            {QStringLiteral("--backup-all")},
            {{QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("my config %h $HOME")},
             {QStringLiteral("VOSTRAL_ZIP_TEXT"), QStringLiteral("1")}}};
        // The check is the backup command with a new description and new arguments, keeping its
        // program and environment, which the Environment= comparison below relies on.
        ScheduledCommand check = backup;
        check.description = QStringLiteral("look for items not backed up for a while");
        check.arguments = {QStringLiteral("--check-overdue")};

        const QString service = SystemdUnits::checkServiceUnit(check);
        const QString timer = SystemdUnits::checkTimerUnit(check);
        // Returns the lines that begin with start. start is read as a regular expression, so an
        // alternation such as (A|B)= picks several keys at once.
        const auto linesOf = [](const QString& text, const QString& start) {
            return text.split(QLatin1Char('\n')).filter(QRegularExpression(QLatin1Char('^') + start));
        };
        // A oneshot service runs the check and ends; systemd counts it as done when the process
        // exits.
        QCOMPARE(linesOf(service, QStringLiteral("Type=")), QStringList{"Type=oneshot"});
        // The check must see the same settings folder and variables as the backups, so its
        // Environment= lines must equal those of a daily backup service built from the same
        // environment: two lines, one per variable.
        QCOMPARE(linesOf(service, QStringLiteral("Environment=")),
                 linesOf(SystemdUnits::serviceUnit(schedule(Schedule::When::Daily), backup),
                         QStringLiteral("Environment=")));
        QCOMPARE(linesOf(service, QStringLiteral("Environment=")).size(), 2);
        // Only the program is quoted in command context. The argument follows after a blank as one
        // double-quoted word.
        QCOMPARE(linesOf(service, QStringLiteral("ExecStart=")),
                 QStringList{"ExecStart=" + SystemdUnits::quoted(program, SystemdUnits::Context::Command) +
                             " \"--check-overdue\""});
        QVERIFY2(!service.contains(QStringLiteral("[Install]")), "only the timer starts the check");
        // The timer fires once a day, makes up a missed day through Persistent=true, names the
        // check service it starts and is pulled in by timers.target once enabled.
        QCOMPARE(linesOf(timer, QStringLiteral("(OnCalendar|Persistent|Unit|WantedBy)=")),
                 (QStringList{"OnCalendar=daily", "Persistent=true", "Unit=vostral-check.service",
                              "WantedBy=timers.target"}));

        const QString units = dir.filePath(QStringLiteral("My 100% Programs/units/"));
        write(units + SystemdUnits::CheckServiceName, service);
        write(units + SystemdUnits::CheckTimerName, timer);
        // Verify must pass on both files with no warning at all; the service text is printed with
        // any error.
        Result r =
            run(m_analyze, {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"),
                            units + SystemdUnits::CheckServiceName, units + SystemdUnits::CheckTimerName});
        QVERIFY2(r.exitCode == 0 && r.error.trimmed().isEmpty(),
                 qPrintable(r.error + QLatin1Char('\n') + service));

        // systemctl --global --root= enables units into a folder tree of its own without asking
        // any manager, so the link it makes shows what the [Install] section says.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("etc/systemd/user"));
        QVERIFY(QDir().mkpath(folder));
        write(folder + QLatin1Char('/') + SystemdUnits::CheckServiceName, service);
        write(folder + QLatin1Char('/') + SystemdUnits::CheckTimerName, timer);
        r = run(m_systemctl, {QStringLiteral("--global"), QStringLiteral("--root=") + root.path(),
                              QStringLiteral("enable"), SystemdUnits::CheckTimerName});
        QVERIFY2(r.exitCode == 0, qPrintable(r.error));
        // WantedBy=timers.target shows up as a symbolic link in timers.target.wants.
        QVERIFY(QFileInfo(folder + QStringLiteral("/timers.target.wants/") + SystemdUnits::CheckTimerName)
                    .isSymLink());
    }

    /// The verify step catches what the quoting is for: a program path that a blank or a percent sign splits
    /// or changes.
    void verifyCatchesAnUnquotedPath()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("My 100% Programs")));
        const QString program = dir.filePath(QStringLiteral("My 100% Programs/vostral"));
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), program));
        const QString service = dir.filePath(SystemdUnits::ServiceName);
        // A service with no arguments and no environment brings ExecStart down to the quoted
        // program path alone.
        QString text = SystemdUnits::serviceUnit(schedule(Schedule::When::Daily),
                                                 {QStringLiteral("x"), program, {}, {}});
        // Swapping the quoted path for the bare one undoes only the quoting, so a failure below
        // comes from the missing quoting and nothing else.
        text.replace(SystemdUnits::quoted(program, SystemdUnits::Context::Command), program);
        write(service, text);
        // A nonzero exit here is what gives the passing verify runs in the other tests their
        // meaning.
        QVERIFY(run(m_analyze,
                    {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"), service})
                    .exitCode != 0);
    }

    /// The [Install] sections, as systemctl itself enables them (into a folder of its own, never the user's):
    /// a timer is wanted by timers.target, a service at log-in by default.target.
    void systemctlEnablesAndDisablesTheUnits_data()
    {
        QTest::addColumn<Schedule>("schedule");
        QTest::addColumn<QString>("link");
        QTest::newRow("daily") << schedule(Schedule::When::Daily)
                               << "timers.target.wants/" + SystemdUnits::TimerName;
        QTest::newRow("weekly") << schedule(Schedule::When::Weekly)
                                << "timers.target.wants/" + SystemdUnits::TimerName;
        QTest::newRow("at log-in") << schedule(Schedule::When::AtLogIn)
                                   << "default.target.wants/" + SystemdUnits::ServiceName;
    }

    void systemctlEnablesAndDisablesTheUnits()
    {
        QFETCH(Schedule, schedule);
        QFETCH(QString, link);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("etc/systemd/user"));
        QVERIFY(QDir().mkpath(folder));
        // The program path need not exist: enabling reads only the [Install] sections and makes
        // links.
        const ScheduledCommand command{QStringLiteral("back up every item"),
                                       QStringLiteral("/usr/bin/vostral"),
                                       {QStringLiteral("--backup-all")},
                                       {}};
        write(folder + QLatin1Char('/') + SystemdUnits::ServiceName,
              SystemdUnits::serviceUnit(schedule, command));
        const QString timer = SystemdUnits::timerUnit(schedule, command);
        if (!timer.isEmpty())
            write(folder + QLatin1Char('/') + SystemdUnits::TimerName, timer);
        // At log-in there is no timer, so the service itself is what gets enabled and disabled.
        const QString unit = timer.isEmpty() ? SystemdUnits::ServiceName : SystemdUnits::TimerName;
        // --global with --root works on the folder tree directly, with no running manager needed.
        const QStringList where{QStringLiteral("--global"), QStringLiteral("--root=") + root.path()};

        Result r = run(m_systemctl, where + QStringList{QStringLiteral("enable"), unit});
        QVERIFY2(r.exitCode == 0, qPrintable(r.error));
        // The link named by the row shows which target wants the unit.
        QVERIFY2(QFileInfo(folder + QLatin1Char('/') + link).isSymLink(), qPrintable(r.error));
        r = run(m_systemctl, where + QStringList{QStringLiteral("is-enabled"), unit});
        // is-enabled answers on standard output; once trimmed, the answer must be enabled.
        QCOMPARE(r.output.trimmed(), QStringLiteral("enabled"));
        r = run(m_systemctl, where + QStringList{QStringLiteral("disable"), unit});
        QVERIFY2(r.exitCode == 0, qPrintable(r.error));
        // Disabling must take the same link away again.
        QVERIFY(!QFileInfo(folder + QLatin1Char('/') + link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestSystemdUnits)
#include "TestSystemdUnits.moc"
