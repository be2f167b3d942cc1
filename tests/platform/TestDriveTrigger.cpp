// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeSystemctl.h"
#include "platform/SystemdUnits.h"
#include "platform/UserScheduler.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Gives an empty string when the file cannot be opened, so a unit file that was never written
// compares as empty instead of failing the read.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Full path of a unit file inside the scheduler's unit folder, the same folder that init wipes
// before each test.
QString unit(const QString& name)
{
    return UserScheduler::unitFolder() + QLatin1Char('/') + name;
}

} // namespace

/// The service that backs up what is due when the backup drive is mounted: its mount unit's name, its text
/// (checked by systemd's own tools) and its setting up and taking away through a stand-in systemctl.
class TestDriveTrigger : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSystemctl> m_fake;
    // Shared by every test: it is built once in initTestCase, and tests that need another program
    // change a copy of it.
    ScheduledCommand m_command;

private slots:
    void initTestCase()
    {
        // init removes the unit folder recursively, so the run must point that folder into the
        // temporary folder and not at the user's own systemd folder.
        QVERIFY2(UserScheduler::unitFolder().startsWith(QDir::tempPath()),
                 "run through tests/run-isolated.sh");
        // One environment value holds a blank; the expected unit text keeps it inside a single
        // quoted Environment line.
        m_command = {QStringLiteral("back up what is due"),
                     QStringLiteral("/usr/bin/vostral"),
                     {QStringLiteral("--backup-due")},
                     {{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/home/ann/my config")},
                      {QStringLiteral("VOSTRAL_ZIP_TEXT"), QStringLiteral("1")}}};
    }

    void init()
    {
        m_fake.reset();
        m_fake = std::make_unique<FakeSystemctl>();
        // Each test starts with no unit files, whatever an earlier test left behind.
        QDir(UserScheduler::unitFolder()).removeRecursively();
        // Reading the calls also empties the record, so each test sees only the calls that its own
        // steps made.
        m_fake->calls();
    }

    // Once the leading slash is dropped, each remaining slash becomes a dash. A real dash, blank,
    // backslash or percent sign is therefore written as its \x escape: "/mnt/backup-disk" gives
    // "mnt-backup\x2ddisk.mount". Doubled and trailing slashes vanish, and a dot is escaped only
    // at the very start of the name. Non-ASCII text is escaped byte by byte in UTF-8, and the root
    // alone becomes "-".
    void mountUnitNames_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("name");
        QTest::newRow("a blank") << "/media/ann/My Stick"
                                 << "media-ann-My\\x20Stick.mount";
        QTest::newRow("a dash") << "/mnt/backup-disk"
                                << "mnt-backup\\x2ddisk.mount";
        QTest::newRow("a dot at the start") << "/.stick"
                                            << "\\x2estick.mount";
        QTest::newRow("a dot inside and after a slash") << "/media/.stick.2"
                                                        << "media-.stick.2.mount";
        QTest::newRow("slashes doubled and at the end") << "//media//ann/STICK/"
                                                        << "media-ann-STICK.mount";
        QTest::newRow("not ASCII") << "/media/ann/Bü"
                                   << "media-ann-B\\xc3\\xbc.mount";
        QTest::newRow("kept as they are") << "/run/media/a_b:c/D9"
                                          << "run-media-a_b:c-D9.mount";
        QTest::newRow("a backslash and a percent sign") << "/mnt/a\\b%c"
                                                        << "mnt-a\\x5cb\\x25c.mount";
        QTest::newRow("the root") << "/"
                                  << "-.mount";
    }

    /// The name as written here, and as systemd-escape itself gives it.
    void mountUnitNames()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, name);
        QCOMPARE(SystemdUnits::mountUnitName(mountPoint), name);
        // The project's own name is checked first, so a row still proves the written name before
        // it is skipped on a machine without systemd-escape.
        const QString escape = QStandardPaths::findExecutable(QStringLiteral("systemd-escape"));
        if (escape.isEmpty())
            QSKIP("systemd-escape is not installed");
        QProcess process;
        process.start(escape, {QStringLiteral("--path"), QStringLiteral("--suffix=mount"), mountPoint});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), name);
    }

    void theUnitRunsTheCommandWhenTheMountIsMade()
    {
        // After= and WantedBy= both name the mount unit. The program and each argument are quoted
        // separately on ExecStart, and each environment entry gets an Environment line of its own.
        QCOMPARE(SystemdUnits::driveServiceUnit(QStringLiteral("/media/ann/My Stick"), m_command),
                 QStringLiteral("[Unit]\n"
                                "Description=Vostral: back up what is due\n"
                                "Documentation=man:vostral(1)\n"
                                "After=media-ann-My\\x20Stick.mount\n"
                                "\n[Service]\n"
                                "Type=exec\n"
                                "Environment=\"XDG_CONFIG_HOME=/home/ann/my config\"\n"
                                "Environment=\"VOSTRAL_ZIP_TEXT=1\"\n"
                                "ExecStart=\"/usr/bin/vostral\" \"--backup-due\"\n"
                                "\n[Install]\n"
                                "WantedBy=media-ann-My\\x20Stick.mount\n"));
    }

    /// systemd reads the unit without a warning, and enabling it links it into the mount's wants.
    void systemdAcceptsTheUnit()
    {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
        if (analyze.isEmpty() || systemctl.isEmpty())
            QSKIP("systemd-analyze and systemctl are not installed");
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("vostral"));
        // A copy of true stands at the program's path, so the unit's ExecStart names an executable
        // that really exists.
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("true")), program));
        ScheduledCommand command = m_command;
        command.program = program;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("units")));
        const QString service = dir.filePath(QStringLiteral("units/") + SystemdUnits::DriveServiceName);
        {
            QFile file(service);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                SystemdUnits::driveServiceUnit(QStringLiteral("/media/ann/My Stick"), command).toUtf8());
        }
        QProcess verify;
        // --man=no keeps verify from looking up the man page named on the Documentation= line.
        verify.start(analyze, {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"),
                               service});
        QVERIFY(verify.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(verify.readAllStandardError()).trimmed();
        // Any text on standard error fails the check, so a warning counts as much as a non-zero
        // exit code.
        QVERIFY2(verify.exitCode() == 0 && said.isEmpty(), qPrintable(said));

        // systemctl works on this laid-out root and not on the running system, so enabling only
        // makes links inside the temporary folder.
        const QString root = dir.filePath(QStringLiteral("root"));
        const QString units = root + QStringLiteral("/etc/systemd/user");
        QVERIFY(QDir().mkpath(units));
        QVERIFY(QFile::copy(service, units + QLatin1Char('/') + SystemdUnits::DriveServiceName));
        QProcess enable;
        enable.start(systemctl, {QStringLiteral("--root=") + root, QStringLiteral("--global"),
                                 QStringLiteral("enable"), SystemdUnits::DriveServiceName});
        QVERIFY(enable.waitForFinished(60000));
        QVERIFY2(enable.exitCode() == 0, enable.readAllStandardError().constData());
        // The link lands in the .wants folder of the mount unit because of the unit's WantedBy=
        // line; the escaped blank is part of that folder's name.
        QVERIFY(QFileInfo(units + QStringLiteral("/media-ann-My\\x20Stick.mount.wants/") +
                          SystemdUnits::DriveServiceName)
                    .isSymLink());
    }

    void setUpThenTakenAway()
    {
        UserScheduler::applyDriveTrigger(QStringLiteral("/media/ann/STICK"), m_command);
        // Each recorded call is its arguments, then a bar, then unit names. Setting up reloads
        // systemd before it enables the unit.
        QCOMPARE(m_fake->calls(),
                 (QStringList{"--user daemon-reload | vostral-drive.service",
                              "--user enable vostral-drive.service | vostral-drive.service"}));
        QCOMPARE(readText(unit(SystemdUnits::DriveServiceName)),
                 SystemdUnits::driveServiceUnit(QStringLiteral("/media/ann/STICK"), m_command));
        QVERIFY(UserScheduler::isDriveTriggerInstalled());

        // Another drive's mount point replaces it.
        UserScheduler::applyDriveTrigger(QStringLiteral("/media/ann/OTHER"), m_command);
        // Applying the trigger again first disables the unit that is already installed, and only
        // then writes the new mount point.
        QCOMPARE(m_fake->calls().first(),
                 QStringLiteral("--user disable vostral-drive.service | vostral-drive.service"));
        QVERIFY(readText(unit(SystemdUnits::DriveServiceName))
                    .contains(QStringLiteral("WantedBy=media-ann-OTHER.mount\n")));

        UserScheduler::removeDriveTrigger();
        // Removing the trigger disables the unit, then asks whether the user's systemd is running,
        // then reloads it.
        QCOMPARE(m_fake->calls(), (QStringList{"--user disable vostral-drive.service | vostral-drive.service",
                                               "--user is-system-running | ", "--user daemon-reload | "}));
        QVERIFY(!UserScheduler::isDriveTriggerInstalled());
        // A second removal, with nothing installed, makes no systemctl call at all.
        UserScheduler::removeDriveTrigger();
        QCOMPARE(m_fake->calls(), QStringList());
    }

    /// Turning the schedule off takes the drive's service away with the timer.
    void goesWithTheSchedule()
    {
        UserScheduler::apply({Schedule::When::Daily, QTime(2, 30), 1}, m_command);
        UserScheduler::applyDriveTrigger(QStringLiteral("/media/ann/STICK"), m_command);
        // Discards the calls made while setting up, so only the calls made by turning the schedule
        // off are searched.
        m_fake->calls();
        UserScheduler::apply(Schedule{}, m_command);
        // Turning the schedule off disables the drive service as well, and afterwards the unit
        // folder holds no file at all.
        QVERIFY(m_fake->calls().contains(
            QStringLiteral("--user disable vostral-drive.service | vostral-backup.service "
                           "vostral-backup.timer vostral-drive.service")));
        QVERIFY(QDir(UserScheduler::unitFolder()).isEmpty());
    }

    void aFailedEnableLeavesNothing()
    {
        // Only the enable call fails. The error it raises must leave no installed trigger behind.
        m_fake->setFailing(QStringLiteral("enable"));
        QVERIFY_THROWS_EXCEPTION(
            VostralError, UserScheduler::applyDriveTrigger(QStringLiteral("/media/ann/STICK"), m_command));
        QVERIFY(!UserScheduler::isDriveTriggerInstalled());
    }

    // A line break would start a new line in the unit text, such as the ExecStart= written into
    // the first row's mount point.
    void controlCharactersNeverReachTheUnit_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("program");
        QTest::newRow("line break in the mount point") << "/media/ann/A\nExecStart=/bin/evil"
                                                       << "/usr/bin/vostral";
        QTest::newRow("tab in the mount point") << "/media/ann/A\tB"
                                                << "/usr/bin/vostral";
        QTest::newRow("line break in the program") << "/media/ann/STICK"
                                                   << "/opt/v\n[Service]";
    }

    void controlCharactersNeverReachTheUnit()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, program);
        ScheduledCommand command = m_command;
        command.program = program;
        try {
            // Every row must be refused with an error before anything is written.
            UserScheduler::applyDriveTrigger(mountPoint, command);
            QFAIL("a control character was written into the unit");
        } catch (const VostralError& error) {
            QCOMPARE(error.number(), ErrorNumber::Schedule);
            QVERIFY2(error.description().contains(QStringLiteral("control character")),
                     qPrintable(error.description()));
        }
        QVERIFY(!UserScheduler::isDriveTriggerInstalled());
        // No systemctl call is made, so the check comes before any unit is written or systemd is
        // asked anything.
        QCOMPARE(m_fake->calls(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDriveTrigger)
#include "TestDriveTrigger.moc"
