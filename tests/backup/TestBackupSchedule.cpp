// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeSystemctl.h"
#include "backup/BackupSchedule.h"
#include "platform/SystemdUnits.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

/// The schedule in the settings store: its own section and keys, read back as written, defaults for what
/// cannot be read, and the command line of a scheduled run.
class TestBackupSchedule : public QObject
{
    Q_OBJECT

    static QString stored(const QString& key)
    {
        // Reads the raw INI value with a separate QSettings, apart from SettingsStore's reading,
        // to check the exact section, key and text written; keys take the form section/key.
        QSettings ini(SettingsStore::storeFilePath(), QSettings::IniFormat);
        return ini.value(key).toString();
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Vostral")); }
    // With no store file, load sees nothing stored at the start of each test.
    void init() { QFile::remove(SettingsStore::storeFilePath()); }

    void nothingStoredIsOff()
    {
        // An empty group means every item, hence --backup-all in the arguments.
        const BackupSchedule schedule = BackupSchedule::load();
        QCOMPARE(schedule.timing.when, Schedule::When::Off);
        QCOMPARE(schedule.group, QString());
        QCOMPARE(schedule.arguments(), (QStringList{"--backup-all", "--scheduled"}));
    }

    void storedUnderItsOwnKeys()
    {
        // A value in another section, written first to show that save leaves it as it was.
        SettingsStore::SaveConfig(QStringLiteral("Data"), QStringLiteral("/data/Backup.mdb"));
        BackupSchedule schedule;
        // Weekly at 18:45 on day 5; the time is stored as HH:mm and the day as its number.
        schedule.timing = {Schedule::When::Weekly, QTime(18, 45), 5};
        schedule.group = QStringLiteral("Office Files");
        schedule.save();
        QCOMPARE(stored("Schedule/When"), QStringLiteral("Weekly"));
        QCOMPARE(stored("Schedule/Time"), QStringLiteral("18:45"));
        QCOMPARE(stored("Schedule/Day"), QStringLiteral("5"));
        QCOMPARE(stored("Schedule/Group"), QStringLiteral("Office Files"));
        // The existing keys stay as they were.
        QCOMPARE(stored("Configuration/Data"), QStringLiteral("/data/Backup.mdb"));
        // load gives back an equal schedule, so nothing is lost on the way through the store.
        QCOMPARE(BackupSchedule::load(), schedule);
    }

    // Each field falls back on its own: an unknown or wrongly cased kind gives Off, a time that is
    // no time of day gives 12:00, and a day outside 1 to 7 or not a number gives 1, while the
    // others keep their values.
    void unreadableValuesGiveDefaults_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("day");
        // The kind is carried as an int, so the column needs no registered enum type.
        QTest::addColumn<int>("expectedWhen");
        QTest::addColumn<QTime>("expectedTime");
        QTest::addColumn<int>("expectedDay");
        QTest::newRow("all fine") << "AtLogIn"
                                  << "07:05"
                                  << "7" << int(Schedule::When::AtLogIn) << QTime(7, 5) << 7;
        QTest::newRow("unknown kind") << "Hourly"
                                      << "07:05"
                                      << "2" << int(Schedule::When::Off) << QTime(7, 5) << 2;
        QTest::newRow("case matters") << "daily"
                                      << "07:05"
                                      << "2" << int(Schedule::When::Off) << QTime(7, 5) << 2;
        // 25:00 is no time of day, so the time falls back to noon.
        QTest::newRow("bad time") << "Daily"
                                  << "25:00"
                                  << "2" << int(Schedule::When::Daily) << QTime(12, 0) << 2;
        // Days run from 1 to 7; 0 and 8 both fall back to 1.
        QTest::newRow("day 0") << "Weekly"
                               << "07:05"
                               << "0" << int(Schedule::When::Weekly) << QTime(7, 5) << 1;
        QTest::newRow("day 8") << "Weekly"
                               << "07:05"
                               << "8" << int(Schedule::When::Weekly) << QTime(7, 5) << 1;
        QTest::newRow("day text") << "Weekly"
                                  << "07:05"
                                  << "Mon" << int(Schedule::When::Weekly) << QTime(7, 5) << 1;
    }

    void unreadableValuesGiveDefaults()
    {
        QFETCH(QString, when);
        QFETCH(QString, time);
        QFETCH(QString, day);
        QFETCH(int, expectedWhen);
        QFETCH(QTime, expectedTime);
        QFETCH(int, expectedDay);
        // Raw texts are written directly rather than through save, so values save would never
        // write can be tested.
        SettingsStore::WriteSetting(QStringLiteral("Schedule"), QStringLiteral("When"), when);
        SettingsStore::WriteSetting(QStringLiteral("Schedule"), QStringLiteral("Time"), time);
        SettingsStore::WriteSetting(QStringLiteral("Schedule"), QStringLiteral("Day"), day);
        const BackupSchedule schedule = BackupSchedule::load();
        QCOMPARE(int(schedule.timing.when), expectedWhen);
        QCOMPARE(schedule.timing.time, expectedTime);
        QCOMPARE(schedule.timing.day, expectedDay);
    }

    void aGroupRunsAsOneArgument_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("description");
        QTest::newRow("every item") << QString() << QStringList{"--backup-all", "--scheduled"}
                                    << "back up every item";
        QTest::newRow("group") << "Office" << QStringList{"--backup-group=Office", "--scheduled"}
                               << "back up the group Office";
        // The group is joined to --backup-group= in a single argument, so a group named like an
        // option cannot become one.
        QTest::newRow("group that looks like an option")
            << "--backup-all" << QStringList{"--backup-group=--backup-all", "--scheduled"}
            << "back up the group --backup-all";
    }

    void aGroupRunsAsOneArgument()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, arguments);
        QFETCH(QString, description);
        BackupSchedule schedule;
        schedule.group = group;
        QCOMPARE(schedule.arguments(), arguments);
        QCOMPARE(schedule.description(), description);
        // What runs: this program, with the folders of this session and no archiver window.
        const ScheduledCommand command = schedule.command();
        // The program is the running executable itself.
        QCOMPARE(command.program, QCoreApplication::applicationFilePath());
        QCOMPARE(command.arguments, arguments);
        // VOSTRAL_ZIP_TEXT=1 is set for the scheduled run, and XDG_CONFIG_HOME is carried over
        // from this session so the run finds the same settings.
        QVERIFY(
            command.environment.contains(qMakePair(QStringLiteral("VOSTRAL_ZIP_TEXT"), QStringLiteral("1"))));
        QVERIFY(command.environment.contains(
            qMakePair(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"))));
    }

    /// The daily check is this program with --check-overdue, in the environment of the backups themselves,
    /// whichever group the schedule backs up.
    void theDailyCheckRunsAsTheBackupsDo()
    {
        BackupSchedule schedule;
        schedule.group = QStringLiteral("Office");
        const ScheduledCommand check = schedule.checkCommand();
        QCOMPARE(check.program, schedule.command().program);
        QCOMPARE(check.arguments, QStringList{"--check-overdue"});
        // The same environment as the backups, so the check reads the same settings.
        QCOMPARE(check.environment, schedule.command().environment);
        // The two commands must have different descriptions.
        QVERIFY(check.description != schedule.command().description);
    }

    /// Setting a schedule up puts the daily check beside it; Off takes both away.
    void installSetsUpTheCheckBeside()
    {
        FakeSystemctl fake;
        const QDir units(UserScheduler::unitFolder());
        // The unit folder must lie under the temporary folder, so no unit is written among the
        // user's real ones.
        QVERIFY(units.absolutePath().startsWith(QDir::tempPath()));
        BackupSchedule schedule;
        schedule.timing = {Schedule::When::Weekly, QTime(18, 0), 5};
        schedule.install();
        // QDir sorts by name by default, which gives the four units in this order.
        QCOMPARE(units.entryList(QDir::Files),
                 (QStringList{SystemdUnits::ServiceName, SystemdUnits::TimerName,
                              SystemdUnits::CheckServiceName, SystemdUnits::CheckTimerName}));
        QFile service(units.filePath(SystemdUnits::CheckServiceName));
        QVERIFY(service.open(QIODevice::ReadOnly));
        // The check service file holds exactly the unit text built from checkCommand.
        QCOMPARE(QString::fromUtf8(service.readAll()),
                 SystemdUnits::checkServiceUnit(schedule.checkCommand()));
        QVERIFY(fake.calls().contains("--user enable --now vostral-check.timer | vostral-backup.service "
                                      "vostral-backup.timer vostral-check.service vostral-check.timer"));

        // A default Schedule is Off, and installing it removes all four units.
        schedule.timing = Schedule{};
        schedule.install();
        QCOMPARE(units.entryList(QDir::Files), QStringList());
    }

    /// The README's crontab example is the line Options gives for a nightly backup of every item (in a
    /// session that moved no folders), and its table of where things live is one table, each thing once.
    void readmeShowsWhatTheProgramGives()
    {
        // VOSTRAL_SOURCE_DIR and the README name are joined into one literal at compile time.
        QFile readme(QStringLiteral(VOSTRAL_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));

        // Both variables are unset only while the setup text is built, so it matches a session
        // that moved no folders, and restored before any check can return early.
        const QByteArray config = qgetenv("XDG_CONFIG_HOME"), data = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        BackupSchedule schedule;
        schedule.timing = {Schedule::When::Daily, QTime(2, 30), 1};
        // section with -1 takes the last line of the manual setup text.
        QString given = schedule.manualSetup().section(QLatin1Char('\n'), -1);
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("XDG_DATA_HOME", data);
        // The running executable's path is swapped for the one the README shows.
        given.replace(QCoreApplication::applicationFilePath(), QStringLiteral("/usr/bin/vostral"));
        // Daily at 2:30 gives minute 30, hour 2, then every day, month and weekday.
        QVERIFY2(given.startsWith(QLatin1String("30 2 * * * ")), qPrintable(given));
        QVERIFY2(lines.contains(given), qPrintable(given));

        const qsizetype start = lines.indexOf(QStringLiteral("## Where things live"));
        QVERIFY(start >= 0);
        QStringList rows;
        qsizetype at = start + 1;
        // Skips to the first line starting with a bar after the heading, where the table begins.
        while (at < lines.size() && !lines.at(at).startsWith(QLatin1Char('|')))
            ++at;
        // Collects the first cell of each row, up to the first line that is not a table row.
        for (; at < lines.size() && lines.at(at).startsWith(QLatin1Char('|')); ++at)
            rows << lines.at(at).section(QLatin1Char('|'), 1, 1).trimmed();
        // Up to the next heading, no further table line may appear.
        for (; at < lines.size() && !lines.at(at).startsWith(QLatin1String("## ")); ++at)
            QVERIFY2(!lines.at(at).startsWith(QLatin1Char('|')), "a second table follows the first");
        // The first two rows are the header and the separator line.
        QCOMPARE(rows.mid(0, 2), (QStringList{"What", "---"}));
        for (const QString& thing : rows.mid(2)) {
            const QString word = thing.section(QLatin1Char(' '), 0, 0);
            // Each row's first word must begin exactly one row; \b means a word Data would not
            // match a row beginning Database.
            QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^%1\\b").arg(word))).size(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestBackupSchedule)
#include "TestBackupSchedule.moc"
