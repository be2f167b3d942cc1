// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeNotifications.h"
#include "../common/ScriptedArchiver.h"
#include "../common/TestUtil.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <linux/capability.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>

/// The program started in a terminal's way: --list, --backup, --backup-group, --backup-all and --history,
/// against its own settings and catalogue in a temporary home, with the real archiver. Results are checked
/// with sqlite3 and unzip.
class TestCommandLineMode : public QObject
{
    Q_OBJECT

    struct Result
    {
        // Stays -1 when the program did not end within the wait or ended by a signal, so it never
        // equals any expected status from 0 to 3.
        int exitCode = -1;
        // The whole standard output, decoded as UTF-8, read only once the program has ended.
        QString out;
        QString err;
    };

    // A fresh directory for each test function, made in init(). It serves as HOME and holds the
    // settings, the catalogue, the source folders and, by default, the archives, so no run touches
    // the real user's files.
    std::unique_ptr<QTemporaryDir> m_home;

    // Resolves a path inside the temporary home; for example, path("Letters/a.doc") gives
    // <home>/Letters/a.doc.
    QString path(const QString& relative) const { return m_home->filePath(relative); }
    // The catalogue file the tests expect the program to use once XDG_DATA_HOME points at
    // <home>/data.
    QString catalogue() const { return path(QStringLiteral("data/Vostral/Backup.mdb")); }
    // Runs SQL against the catalogue through the shared sqlite helper. Callers take an empty
    // result as success for statements that print nothing, and read single values back as text
    // such as "0" or "1".
    QString sql(const QString& statement) const { return TestUtil::sqlite(catalogue(), statement); }

    // Starts from the caller's environment so that PATH and the like still work, then moves every
    // per-user location into the temporary home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        // No display at all: the command line needs none.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // The common launch: the test's environment, with the temporary home as working directory so
    // relative paths land inside it. It does not wait; callers either pair it with finish() or
    // poll the catalogue while the program runs.
    void start(QProcess& process, const QStringList& arguments) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_home->path());
        // VOSTRAL_PROGRAM is a compile-time macro holding the program's path.
        process.start(QStringLiteral(VOSTRAL_PROGRAM), arguments);
    }

    // Waits up to 60 seconds. On a timeout it returns -1 with the reason in err, so the failing
    // check shows why.
    static Result finish(QProcess& process)
    {
        if (!process.waitForFinished(60000))
            return {-1, {}, QStringLiteral("did not end: ") + process.errorString()};
        // A crash maps to -1, not to whatever exit code QProcess reports, so a program killed by a
        // signal cannot pass as status 0.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Runs the program to its end with the test's environment and returns its status and both
    // outputs.
    Result vostral(const QStringList& arguments) const
    {
        QProcess process;
        start(process, arguments);
        return finish(process);
    }

    /// The program started without the power to pass over permission bits (which root has), so that a
    /// read-only file is read-only to it.
    Result vostralObeyingPermissions(const QStringList& arguments) const
    {
        QProcess process;
        // The modifier runs in the child after fork and before exec. A capability dropped from the
        // bounding set is not granted at exec, so even when the tests run as root the program
        // obeys file mode bits. For an ordinary user, who lacks these capabilities anyway, nothing
        // changes.
        process.setChildProcessModifier([] {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        });
        start(process, arguments);
        return finish(process);
    }

    /// A catalogue made by the program itself, then filled with sqlite3: I1 Letters and I2 Accounts in
    /// the group Office (I2's folder is missing), I3 Photos in Home with a file that cannot be read, I4
    /// Music without a group, I5 Notes in "office".
    void makeCatalogue()
    {
        // Letters holds two files, one of them in a subfolder; since Letters is inserted with SUBS
        // = 1, both count, which gives the "2 files" expected later.
        TestUtil::writeFile(path(QStringLiteral("Letters/a.doc")), "letter a");
        TestUtil::writeFile(path(QStringLiteral("Letters/sub/b.doc")), "letter b");
        // Photos holds one readable .jpg beside the dangling link, so its backup stores one file
        // and leaves one out.
        TestUtil::writeFile(path(QStringLiteral("Photos/p.jpg")), "photo");
        // Music's only file is an .ogg. Notes shares this folder with the mask "-*.ogg", so Notes
        // finds nothing to back up.
        TestUtil::writeFile(path(QStringLiteral("Music/m.ogg")), "music");
        // A link to nothing cannot be read by anyone, root included.
        QVERIFY(QFile::link(path(QStringLiteral("nowhere.jpg")), path(QStringLiteral("Photos/gone.jpg"))));
        // The first run creates the catalogue file and its tables; the INSERT below needs the
        // Backups table to exist already.
        const Result made = vostral({QStringLiteral("--list")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // IDs follow the insert order, so the keys are I1 Letters, I2 Accounts, I3 Photos, I4
        // Music and I5 Notes. No Accounts folder is ever written, so its backup fails. Notes'
        // group 'office' differs from 'Office' only in letter case. arg() fills every %1 with the
        // home path.
        const QString insert = QStringLiteral(
            "INSERT INTO Backups (APPLIC, PATH, MASK, \"GROUP\", SUBS) VALUES "
            "('Letters', '%1/Letters/', '*.*', 'Office', 1), ('Accounts', '%1/Accounts/', '*.*', 'Office', "
            "0), "
            "('Photos', '%1/Photos/', '*.jpg', 'Home', 0), ('Music', '%1/Music/', '*.*', NULL, 0), "
            "('Notes', '%1/Music/', '-*.ogg', 'office', 0)");
        // The helper prints nothing when the statement succeeds, so an empty string means the rows
        // went in.
        QCOMPARE(sql(insert.arg(m_home->path())), QString());
    }

    /// The runs as "ITEM:STATE", in the order they started.
    QString runs() const
    {
        // With no rows, group_concat yields NULL, which reads back as an empty string; refusals()
        // relies on that. Two runs read back as, for example, "1:ok 2:failed".
        return sql(QStringLiteral("SELECT group_concat(ITEM || ':' || STATE, ' ') FROM Runs"));
    }

private slots:
    void init()
    {
        // Each test function gets a new home, so each one starts with the same five items and an
        // empty journal.
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // A backup by vostral-zip is followed by a verify when one is due; the runs counted here are the
        // backups alone.
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            "[Configuration]\nVerifyEveryWeeks=0\n");
        makeCatalogue();
    }

    // Columns: the environment variable to set (empty means none), its value, and the exact text
    // expected on standard error.
    void windowWithoutADisplay_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // environment() has already removed every display variable, so the program sees neither
        // DISPLAY nor WAYLAND_DISPLAY.
        QTest::newRow("no display set")
            << QString() << QString()
            << "vostral: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window "
               "cannot open. The command-line modes need none: see vostral --help.\n";
        // Only the X11 platform is asked for, so the message names DISPLAY alone.
        QTest::newRow("X11 asked for, none set")
            << "QT_QPA_PLATFORM"
            << "xcb"
            << "vostral: no display is available (DISPLAY is not set), so the window cannot open. The "
               "command-line modes need none: see vostral --help.\n";
        // A display number with no server behind it: the message quotes the value and, unlike the
        // other two rows, gives no --help hint.
        QTest::newRow("display that does not answer") << "DISPLAY"
                                                      << ":97"
                                                      << "vostral: no display is available (the display "
                                                         "\":97\" cannot be reached), so the window cannot "
                                                         "open.\n";
    }

    /// A plain start where no display is: one line saying so, none of the toolkit's own advice to reinstall.
    void windowWithoutADisplay()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QProcess process;
        QProcessEnvironment env = environment();
        // An empty variable leaves the environment as environment() made it.
        if (!variable.isEmpty())
            env.insert(variable, value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home->path());
        // No arguments means the window mode. The launch is written out here because start() would
        // use the unchanged environment.
        process.start(QStringLiteral(VOSTRAL_PROGRAM), QStringList());
        const Result r = finish(process);
        QCOMPARE(r.err, error);
        // A window that cannot open ends with 1 and prints nothing on standard output.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
    }

    // Columns: the arguments, the expected exit status, the expected runs() text, and patterns
    // that must each match some line of standard output.
    void backups_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QStringList>("lines");
        // I1 has two files because SUBS = 1 takes in sub/b.doc. The second pattern checks the
        // start of the summary line.
        QTest::newRow("one item by name")
            << QStringList{"--backup", "Letters"} << 0 << "1:ok"
            << QStringList{"^I1 Letters: OK · 2 files · ",
                           "^1 of 1 backed up whole, 0 with files not stored, 0 not "};
        // The "--backup=I3" form, by key. The dangling link cannot be read, so one file is not
        // stored; the run is partial and the status is 1.
        QTest::newRow("one item by key, files not stored") << QStringList{"--backup=I3"} << 1 << "3:partial"
                                                           << QStringList{"^I3 Photos: 1 file not stored$"};
        // The missing folder means nothing is written: state failed, status 3.
        QTest::newRow("nothing written") << QStringList{"--backup", "Accounts"} << 3 << "2:failed"
                                         << QStringList{"^I2 Accounts: Failed: the source folder .*Accounts"};
        // "Office" holds I1 and I2 but not I5, whose group differs in case. One ok and one failed
        // run give status 3.
        QTest::newRow("a group, one after the other; the worst end counts")
            << QStringList{"--backup-group", "Office"} << 3 << "1:ok 2:failed"
            << QStringList{"^Backing up I1 Letters \\(1 of 2\\)$", "^Backing up I2 Accounts \\(2 of 2\\)$",
                           "^1 of 2 backed up whole, 0 with files not stored, 1 not backed up\\.$"};
        // Photos runs first, then the group (I1, I2). The trailing "I1" names Letters again and is
        // not run twice. The empty pattern list leaves only the status and the journal to be
        // checked.
        QTest::newRow("items and groups, each item once")
            << QStringList{"--backup", "Photos", "--backup-group=Office", "--backup", "I1"} << 3
            << "3:partial 1:ok 2:failed" << QStringList{};
        // Notes leaves out the only file of its folder: nothing is backed up, which is a failure.
        QTest::newRow("every item")
            << QStringList{"--backup-all"} << 3 << "1:ok 2:failed 3:partial 4:ok 5:failed"
            << QStringList{
                   "^I5 Notes: Failed: nothing backed up: no file in .*/Music/ matches \\*\\.\\* except "
                   "\\*\\.ogg$",
                   "^2 of 5 backed up whole, 1 with files not stored, 2 not backed up\\.$"};
        // Notes alone: nothing matches its mask, so the run is recorded as failed and the status
        // is 3.
        QTest::newRow("nothing to back up") << QStringList{"--backup", "Notes"} << 3 << "5:failed"
                                            << QStringList{"^I5 Notes: Failed: nothing backed up: "};
    }

    /// Each run is recorded in the journal, runs one after the other, and the exit status says how the worst
    /// went. Nothing on the output is a control sequence when it is no terminal.
    void backups()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, runs);
        QFETCH(QStringList, lines);
        const Result r = vostral(arguments);
        // On a wrong status, both outputs are shown so the reason is visible.
        QVERIFY2(r.exitCode == status, qPrintable(r.out + r.err));
        // this-> is needed because the fetched QString named runs hides the member function.
        QCOMPARE(this->runs(), runs);
        // One after the other: every run began after the one before it had ended.
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM Runs a JOIN Runs b ON b.ID = a.ID + 1 "
                                    "WHERE a.ENDED IS NULL OR b.STARTED < a.ENDED")),
                 QStringLiteral("0"));
        for (const QString& line : lines) {
            // MultilineOption lets ^ and $ match at every line of the whole output, so a pattern
            // may sit on any line.
            const QRegularExpression expected(line, QRegularExpression::MultilineOption);
            QVERIFY2(expected.match(r.out).hasMatch(), qPrintable(line + QStringLiteral("\n") + r.out));
        }
        // ESC begins terminal control sequences and CR is used to redraw a line. Here both outputs
        // are pipes, so neither may appear.
        for (const QString& text : {r.out, r.err})
            QVERIFY2(!text.contains(QLatin1Char('\x1b')) && !text.contains(QLatin1Char('\r')),
                     qPrintable(text));
        // An archive that was written is a sound one, and the item's date is stamped only then.
        if (runs.contains(QStringLiteral("1:ok"))) {
            QProcess unzip;
            // "unzip -t" tests every entry's checksum and exits with 0 only when all are sound.
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path(QStringLiteral("Letters.zip"))});
            QVERIFY(unzip.waitForFinished(30000));
            QCOMPARE(unzip.exitCode(), 0);
        }
        // The first query counts items stamped with no ok or partial run; the second counts such
        // runs whose item has no stamp. Both being 0 means DATE is set exactly for items with a
        // written backup.
        QCOMPARE(sql(QStringLiteral(
                     "SELECT COUNT(*) FROM Backups b WHERE DATE IS NOT NULL AND NOT EXISTS "
                     "(SELECT 1 FROM Runs r WHERE r.ITEM = b.ID AND r.STATE IN ('ok', 'partial'))")),
                 QStringLiteral("0"));
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM Backups b JOIN Runs r ON r.ITEM = b.ID "
                                    "WHERE r.STATE IN ('ok', 'partial') AND b.DATE IS NULL")),
                 QStringLiteral("0"));
    }

    // Columns: the arguments and the opening of the expected error message.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown item")
            << QStringList{"--backup", "Letterz"} << "vostral: No item is called \"Letterz\".";
        QTest::newRow("unknown key") << QStringList{"--backup", "I99"} << "vostral: No item has the key I99";
        // Even with a known item beside it, an unknown group refuses the whole command. The
        // message lists the groups as stored, both "Office" and "office" included.
        QTest::newRow("unknown group among known items")
            << QStringList{"--backup", "Letters", "--backup-group", "Ofice"}
            << "vostral: No item is in a group called \"Ofice\". The groups are: Home, Office, office.";
        // "OFFICE" matches two groups only by letter case; the program refuses rather than pick
        // one.
        QTest::newRow("group in the wrong case, two groups")
            << QStringList{"--backup-group", "OFFICE"}
            << "vostral: No group is called \"OFFICE\", and 2 groups differ from it only in letter case";
        QTest::newRow("history of an unknown item")
            << QStringList{"--history", "Nothing"} << "vostral: No item is called \"Nothing\".";
        // Two different modes together are a usage error.
        QTest::newRow("two modes") << QStringList{"--list", "--backup-all"}
                                   << "vostral: --list and --backup cannot be used together.";
        // Naming an item beside --backup-all is refused, not ignored.
        QTest::newRow("all and an item") << QStringList{"--backup-all", "--backup", "Letters"}
                                         << "vostral: --backup-all already backs up every item";
    }

    /// A usage error, or an item or group that does not exist, runs nothing at all.
    void refusals()
    {
        // Every refusal ends with status 2.
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Result r = vostral(arguments);
        QCOMPARE(r.exitCode, 2);
        // Only the opening is compared, since some messages go on after it.
        QVERIFY2(r.err.startsWith(error), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        // No journal row and no archive: the refusal comes before anything runs.
        QCOMPARE(runs(), QString());
        QVERIFY(!QFile::exists(path(QStringLiteral("Letters.zip"))));
    }

    // Builds up a journal of three runs: run 1 I1 ok and run 2 I2 failed from the group, then run
    // 3 I1 ok again. It then reads it back through --list and --history.
    void listAndHistory()
    {
        Result r = vostral({QStringLiteral("--list")});
        QCOMPARE(r.exitCode, 0);
        // Columns are padded to the widest entry; Music has no group, so its GROUP cell is blank.
        QCOMPARE(r.out, QStringLiteral("KEY  NAME      GROUP   LAST BACKUP\n"
                                       "I1   Letters   Office  Never backed up\n"
                                       "I2   Accounts  Office  Never backed up\n"
                                       "I3   Photos    Home    Never backed up\n"
                                       "I4   Music             Never backed up\n"
                                       "I5   Notes     office  Never backed up\n"));
        // Runs 1 (Letters ok) and 2 (Accounts failed); the failure makes the status 3.
        QCOMPARE(vostral({QStringLiteral("--backup-group=Office")}).exitCode, 3);
        // Run 3, a second whole backup of Letters.
        QCOMPARE(vostral({QStringLiteral("--backup=Letters")}).exitCode, 0);

        r = vostral({QStringLiteral("--list")});
        // The split keeps the header at index 0, so index 1 is I1 and index 2 is I2.
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        // The last backup is shown as a local date and time, followed by the latest result.
        QVERIFY2(QRegularExpression(
                     QStringLiteral(
                         "^I1   Letters   Office  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  OK · 2 files"))
                     .match(lines.value(1))
                     .hasMatch(),
                 qPrintable(r.out));
        // I2 has never been backed up, yet its line still reports the failed run's reason.
        QVERIFY2(lines.value(2).contains(QStringLiteral("  Failed: the source folder")), qPrintable(r.out));

        // Newest first, of every item or of one.
        r = vostral({QStringLiteral("--history")});
        QCOMPARE(r.exitCode, 0);
        QStringList history = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // SkipEmptyParts drops the empty piece after the final newline, leaving the header and
        // three runs.
        QCOMPARE(history.size(), 4);
        QVERIFY(history.at(0).startsWith(QStringLiteral("RUN  STARTED ")));
        // Newest first: run 3 comes directly after the header.
        QVERIFY2(history.at(1).startsWith(QStringLiteral("3  ")) &&
                     history.at(1).contains(QStringLiteral("  I1 Letters   backup  OK · ")),
                 qPrintable(r.out));
        QVERIFY2(history.at(2).startsWith(QStringLiteral("2  ")) &&
                     history.at(2).contains(QStringLiteral("I2 Accounts")),
                 qPrintable(r.out));
        // A key narrows the history to I1's runs: 3, then 1.
        r = vostral({QStringLiteral("--history"), QStringLiteral("I1")});
        history = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(history.size(), 3);
        QVERIFY(history.at(1).startsWith(QStringLiteral("3  ")) &&
                history.at(2).startsWith(QStringLiteral("1  ")));
        // The item name may come before the option. Music (I4) has no runs, so a single sentence
        // replaces the table.
        r = vostral({QStringLiteral("Music"), QStringLiteral("--history")});
        QCOMPARE(r.out, QStringLiteral("No run of Music is recorded.\n"));
    }

    void status_data()
    {
        // Every item starts with a whole backup an hour ago; each case changes one or two of them. Run
        // dates are written into the journal relative to the clock, never waited for.
        QTest::addColumn<QString>("change");   // SQL run after the good backups; %1 days ago, %2 an hour ago
        QTest::addColumn<QString>("settings"); // lines for [Configuration]
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line"); // a pattern of the changed item's line (I2's unless it says)

        // No change: every item has a good backup an hour old, and the status is 0.
        QTest::newRow("all well") << ""
                                  << "" << 0 << "^I2   Accounts  .*  less than a day +OK$";
        // The last run is partial with three files left out, so the status is 1.
        QTest::newRow("files not stored")
            << "UPDATE Runs SET STATE = 'partial', FILES_NOT_STORED = 3 WHERE ITEM = 2"
            << "" << 1 << "  less than a day +3 files not stored$";
        // %1 is nine days and an hour ago. The default overdue limit flags that, giving status 1
        // while the last run is still OK.
        QTest::newRow("overdue") << "UPDATE Runs SET STARTED = %1 WHERE ITEM = 2"
                                 << "" << 1 << "  No backup for 9 days +OK$";
        // A limit of 10 days is not passed by 9, so the age is shown without a warning and the
        // status is 0.
        QTest::newRow("overdue within a longer limit") << "UPDATE Runs SET STARTED = %1 WHERE ITEM = 2"
                                                       << "OverdueDays=10" << 0 << "  9 days +OK$";
        // OverdueDays=0 turns the warning off, so an old backup alone does not raise the status.
        QTest::newRow("overdue, warning off") << "UPDATE Runs SET STARTED = %1 WHERE ITEM = 2"
                                              << "OverdueDays=0" << 0 << "  9 days +OK$";
        // The age still comes from the earlier good run, while the later failure shown as the last
        // run gives status 3.
        QTest::newRow("failed after a good one")
            << "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) VALUES "
               "(2, 'backup', 'failed', %2, 'No space left on device', 90)"
            << "" << 3 << "  less than a day +Failed: No space left on device$";
        // I2's last run is cancelled and I3 is overdue. The worst of the two, 3, is the status;
        // I2's line is only checked for "Cancelled".
        QTest::newRow("failed, and another overdue")
            << "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) VALUES "
               "(2, 'backup', 'cancelled', %2, '', 90); UPDATE Runs SET STARTED = %1 WHERE ITEM = 3"
            << "" << 3 << "  Cancelled";
        // The last run shown is the drive's absence, yet the status is 3: the failure before it
        // still counts.
        QTest::newRow("failed, then the drive away")
            << "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) VALUES "
               "(2, 'backup', 'failed', %2, 'No space left on device', 90), "
               "(2, 'backup', 'drive missing', %2, 'the drive STICK is not plugged in', 91)"
            << "" << 3 << "  less than a day +Drive not present: the drive STICK is not plugged in$";
        // A deferral after a good backup leaves the status at 0.
        QTest::newRow("written, then put off on battery")
            << "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) VALUES "
               "(2, 'backup', 'deferred', %2, 'on battery at 18 %, below 30 %', 90)"
            << "" << 0 << "  less than a day +Deferred: on battery at 18 %, below 30 %$";
        // With the warning off and only a missing drive recorded, the item still has no backup,
        // which gives status 1.
        QTest::newRow("never written, only the drive away, warning off")
            << "DELETE FROM Runs WHERE ITEM = 2; INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, "
               "CHANGE) "
               "VALUES (2, 'backup', 'drive missing', %2, 'away', 90)"
            << "OverdueDays=0" << 1 << "Never backed up +Drive not present: away$";
        // A verify that finds damage keeps the backup's OK and adds the verify's finding; damage
        // counts as 3.
        QTest::newRow("verify found damage")
            << "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, FILES_NOT_STORED, CHANGE) VALUES "
               "(2, 'verify', 'partial', %2, 1, 90)"
            << "" << 3 << "  OK; verify: 1 entry damaged$";
        // "-" stands in the LAST GOOD BACKUP column when there is no backup at all.
        QTest::newRow("never backed up") << "DELETE FROM Runs WHERE ITEM = 2"
                                         << "" << 1 << "^I2   Accounts  - +Never backed up +No run recorded$";
        // Never having been backed up gives 1 even with the overdue warning off.
        QTest::newRow("never backed up, warning off")
            << "DELETE FROM Runs WHERE ITEM = 2"
            << "OverdueDays=0" << 1 << "Never backed up +No run recorded$";
        // An older catalogue stamp in day/month/year form, one day old, with no journal: the age
        // reads "1 day" and the status is 0.
        QTest::newRow("backed up before the journal, lately")
            << "DELETE FROM Runs WHERE ITEM = 2; UPDATE Backups SET DATE = strftime('%d/%m/%Y', 'now', "
               "'-1 day', 'localtime'), TIME = strftime('%H:%M:%S', 'now', 'localtime') WHERE ID = 2"
            << "" << 0 << "  1 day +No run recorded$";
        // The same stamp kind, decades old, is overdue and gives status 1.
        QTest::newRow("backed up before the journal, long ago")
            << "DELETE FROM Runs WHERE ITEM = 2; UPDATE Backups SET DATE = '14/12/1999', TIME = '09:41:07' "
               "WHERE ID = 2"
            << "" << 1 << "^I2   Accounts  1999-12-14 09:41:07  No backup for \\d+ days  No run recorded$";
        // A failed run on top of an old stamp keeps the stamp as the last good backup and gives
        // status 3.
        QTest::newRow("a failed run only, stamp kept from before")
            << "DELETE FROM Runs WHERE ITEM = 2; UPDATE Backups SET DATE = '14/12/1999', TIME = '09:41:07' "
               "WHERE ID = 2; INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) VALUES "
               "(2, 'backup', 'failed', %2, 'gone', 90)"
            << "" << 3 << "  1999-12-14 09:41:07  No backup for \\d+ days  Failed: gone$";
    }

    /// --status: one line per item with the age of its last good backup and its last run; the exit status
    /// is the worst item's. --quiet says nothing and ends the same; --json says the same as a document.
    void status()
    {
        QFETCH(QString, change);
        QFETCH(QString, settings);
        QFETCH(int, exitCode);
        QFETCH(QString, line);

        // An empty settings value writes just the section header and a blank line, so the defaults
        // apply.
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            QStringLiteral("[Configuration]\n%1\n").arg(settings).toUtf8());
        // The journal's timestamp form: UTC with milliseconds and a Z. SQLite's 'now' is UTC.
        const QString hourAgo = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour')");
        // The extra hour keeps the age safely past nine whole days, so it reads "9 days" and not a
        // boundary value.
        const QString daysAgo = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-9 days', '-1 hour')");
        // One good run per item, started an hour ago, with the item's own ID as CHANGE.
        QCOMPARE(
            sql(QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) SELECT ID, 'backup', "
                               "'ok', %1, ID FROM Backups")
                    .arg(hourAgo)),
            QString());
        // replace() is used rather than arg() because arg() fills the lowest-numbered marker
        // present: a row holding only %2 would receive daysAgo. The QString copy is needed because
        // replace() changes its object.
        if (!change.isEmpty())
            QCOMPARE(sql(QString(change)
                             .replace(QStringLiteral("%1"), daysAgo)
                             .replace(QStringLiteral("%2"), hourAgo)),
                     QString());

        const Result r = vostral({QStringLiteral("--status")});
        QCOMPARE(r.exitCode, exitCode);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header and one line for each of the five items.
        QCOMPARE(lines.size(), 6);
        QVERIFY2(QRegularExpression(QStringLiteral("^KEY  NAME      LAST GOOD BACKUP +AGE +LAST RUN$"))
                     .match(lines.at(0))
                     .hasMatch(),
                 qPrintable(r.out));
        // Index 2 is I2's line, the item each row changes unless its comment says otherwise.
        QVERIFY2(QRegularExpression(line).match(lines.at(2)).hasMatch(), qPrintable(r.out));
        // The items the case leaves alone stand as they were.
        QVERIFY2(QRegularExpression(QStringLiteral("  less than a day +OK$")).match(lines.at(4)).hasMatch(),
                 qPrintable(r.out));

        // --quiet prints nothing but ends with the same status.
        const Result quiet = vostral({QStringLiteral("--status"), QStringLiteral("--quiet")});
        QCOMPARE(quiet.exitCode, exitCode);
        QCOMPARE(quiet.out, QString());

        const Result json = vostral({QStringLiteral("--status"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, exitCode);
        // A parse failure yields an empty object, and then the status check below fails.
        const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
        // The document carries the exit status as "status" too.
        QCOMPARE(document.value("status").toInt(), exitCode);
        const QJsonArray items = document.value("items").toArray();
        QCOMPARE(items.size(), 5);
        // Items follow catalogue order, so index 1 is I2.
        const QJsonObject accounts = items.at(1).toObject();
        QCOMPARE(accounts.value("key").toString(), QStringLiteral("I2"));
        QCOMPARE(accounts.value("name").toString(), QStringLiteral("Accounts"));
        // The expected flag comes from the text line: "No backup for", or "Never" while the
        // warning is on. "OverdueDays=10" has no "=0" in it, so only the rows that turn the
        // warning off match.
        QCOMPARE(accounts.value("overdue").toBool(), lines.at(2).contains(QStringLiteral("No backup for")) ||
                                                         (lines.at(2).contains(QStringLiteral("Never")) &&
                                                          !settings.contains(QStringLiteral("=0"))));
        // I4 Music, left alone by every row, reports "ok".
        QCOMPARE(items.at(3).toObject().value("status").toString(), QStringLiteral("ok"));
    }

    /// The daily timer's check, the whole way: the program tells the desktop of the overdue item once that
    /// day, ends with 0 all the same, and with 3 when the catalogue cannot be read.
    void checkOverdueTellsTheDesktopOnceADay()
    {
        // Stands in for the desktop's notification service on a bus of the test's own; without
        // dbus-daemon the test is skipped.
        FakeNotifications desktop;
        if (!desktop.start())
            QSKIP("dbus-daemon is needed for a notification service of the test's own");
        // Every item is backed up an hour ago, except I2, which is backed up nine days and an hour
        // ago, so I2 alone is overdue.
        QCOMPARE(
            sql(QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) SELECT ID, 'backup', "
                               "'ok', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 hour'), ID FROM Backups; "
                               "UPDATE Runs SET STARTED = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-9 days', "
                               "'-1 hour') WHERE ITEM = 2")),
            QString());
        // Written out rather than using vostral(), because it adds the private bus address and
        // must not block this thread. Extra arguments are appended after --check-overdue.
        const auto check = [this, &desktop](const QStringList& more = {}) {
            QProcess process;
            QProcessEnvironment env = environment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.address());
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(VOSTRAL_PROGRAM),
                          QStringList{QStringLiteral("--check-overdue")} + more);
            // The service answers in this process: its events are handled while the program runs.
            QEventLoop loop;
            // The loop ends when the program finishes or after 60 seconds, whichever comes first.
            connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            // If the program failed to start or has already ended, no finished signal will come,
            // so the loop is skipped.
            if (process.state() != QProcess::NotRunning)
                loop.exec();
            return Result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                          QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError())};
        };
        Result r = check();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(desktop.shown.size(), 1);
        QCOMPARE(desktop.shown.at(0).summary, QStringLiteral("Accounts has not been backed up for 9 days"));
        QCOMPARE(desktop.shown.at(0).body, QStringLiteral("Accounts: No backup for 9 days"));
        // In the desktop notification standard, urgency 1 is normal.
        QCOMPARE(desktop.shown.at(0).urgency, 1);
        QSettings ini(path(QStringLiteral("config/Vostral/Vostral.ini")), QSettings::IniFormat);
        // The day of the notice is kept as an ISO date; a second check on the same day finds it
        // and stays silent.
        QCOMPARE(ini.value(QStringLiteral("Journal/OverdueNoticeDay")).toString(),
                 QDate::currentDate().toString(Qt::ISODate));

        r = check();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Still one notice: the second check said nothing to the desktop, yet it ended with 0.
        QCOMPARE(desktop.shown.size(), 1);

        TestUtil::writeFile(path(QStringLiteral("not a catalogue")), "just text");
        // A plain text file given as the catalogue cannot be read as one, which ends with 3 and a
        // reason on standard error.
        r = check({QStringLiteral("--catalogue"), path(QStringLiteral("not a catalogue"))});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(!r.err.isEmpty(), "the reason is said");
    }

    void statusOfAnEmptyCatalogue()
    {
        // An empty Backups table is not an error: the status is 0 and a sentence says so.
        QCOMPARE(sql(QStringLiteral("DELETE FROM Backups")), QString());
        const Result r = vostral({QStringLiteral("--status")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("holds no items")), qPrintable(r.out));
    }

    /// The last backup stays under "LAST BACKUP"; a later verify is said beside it.
    void listKeepsTheBackupBesideAVerify()
    {
        // These backups are months old: the overdue warning is off until the end.
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            "[Configuration]\nOverdueDays=0\n");
        // I1 has a partial backup followed by a good verify; I3 has a good backup followed by a
        // verify finding damage. Both are fixed in the past.
        QCOMPARE(sql(QStringLiteral(
                     "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, FILES_NOT_STORED, CHANGE) VALUES "
                     "(1, 'backup', 'partial', '2026-03-02T10:00:00.000Z', 3, 1), "
                     "(1, 'verify', 'ok', '2026-03-03T10:00:00.000Z', NULL, 2), "
                     "(3, 'backup', 'ok', '2026-03-02T11:00:00.000Z', NULL, 3), "
                     "(3, 'verify', 'partial', '2026-03-03T11:00:00.000Z', 1, 4)")),
                 QString());
        const Result r = vostral({QStringLiteral("--list")});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        // The expected stamp is the run's UTC start shown in local time, as the program prints it.
        const QString letters = QDateTime::fromString(QStringLiteral("2026-03-02T10:00:00Z"), Qt::ISODate)
                                    .toLocalTime()
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // I1's LAST BACKUP keeps the partial backup's time and result, with the verify added after
        // it.
        QVERIFY2(lines.value(1).endsWith(letters + QStringLiteral("  3 files not stored; verified OK")),
                 qPrintable(r.out));
        // I3 is on index 3; I2 sits between them with no runs.
        QVERIFY2(lines.value(3).endsWith(QStringLiteral("  OK; verify: 1 entry damaged")), qPrintable(r.out));

        // With the warning on, a backup that old is overdue: said last.
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            "[Configuration]\nOverdueDays=30\n");
        // With a 30-day limit these past backups are overdue, and that is said after everything
        // else.
        const QStringList warned = vostral({QStringLiteral("--list")}).out.split(QLatin1Char('\n'));
        const QRegularExpression overdue(QStringLiteral("; No backup for \\d+ days$"));
        QVERIFY2(overdue.match(warned.value(1)).hasMatch() && overdue.match(warned.value(3)).hasMatch(),
                 qPrintable(warned.join(QLatin1Char('\n'))));
        // I2 has no runs, so its line ends at "Never backed up" with no overdue suffix.
        QVERIFY2(warned.value(2).endsWith(QStringLiteral("  Never backed up")),
                 qPrintable(warned.join(QLatin1Char('\n'))));
    }

    /// A catalogue from before the journal that this user cannot change is listed, and left as it was.
    void listReadsAnOlderReadOnlyCatalogue()
    {
        // The item is decades overdue; that warning is not what this is about.
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            "[Configuration]\nOverdueDays=0\n");
        // The catalogue made by init() is removed so that a Backups-only catalogue, with no
        // journal, takes its place.
        QVERIFY(QFile::remove(catalogue()));
        // The stamp is in the older day/month/year form.
        QCOMPARE(
            sql(QStringLiteral("CREATE TABLE Backups (ID INTEGER PRIMARY KEY AUTOINCREMENT, APPLIC TEXT, "
                               "PATH TEXT, MASK TEXT, \"GROUP\" TEXT, DATE TEXT, TIME TEXT, SUBS INTEGER NOT "
                               "NULL DEFAULT 0); INSERT INTO Backups (APPLIC, PATH, MASK, \"GROUP\", DATE, "
                               "TIME, SUBS) VALUES ('Tax', '/tax/', '*.*', 'Office', '14/12/1999', "
                               "'09:41:07', 0)")),
            QString());
        // Owner read only, so a program that obeys permissions cannot add its journal tables.
        QVERIFY(QFile::setPermissions(catalogue(), QFileDevice::ReadOwner));
        // The hash proves afterwards that the file is byte for byte the same.
        const QByteArray before = TestUtil::fileHash(catalogue());
        const Result r = vostralObeyingPermissions({QStringLiteral("--list")});
        // Write access is restored before the checks, because a failing QCOMPARE returns at once
        // and would otherwise leave it read-only.
        QVERIFY(QFile::setPermissions(catalogue(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(r.exitCode, 0);
        // Column widths follow the short name "Tax", and the older stamp is printed as stored.
        QCOMPARE(r.out, QStringLiteral("KEY  NAME  GROUP   LAST BACKUP\n"
                                       "I1   Tax   Office  14/12/1999 09:41:07\n"));
        QCOMPARE(TestUtil::fileHash(catalogue()), before);
    }

    /// A catalogue path that is a FIFO is refused at once, never opened (which would wait for ever).
    void fifoAsCatalogueIsRefused()
    {
        const QString fifo = path(QStringLiteral("pipe.mdb"));
        // mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Checked for a reading mode and for a writing one.
        for (const QString& option : {QStringLiteral("--list"), QStringLiteral("--backup-all")}) {
            const Result r = vostral({option, QStringLiteral("--catalogue=") + fifo});
            // If the program opened the FIFO, it would block until finish() gave up after 60
            // seconds and returned -1.
            QCOMPARE(r.exitCode, 3);
            QCOMPARE(r.err,
                     QStringLiteral("vostral: The catalogue %1 could not be opened: it is not a regular file "
                                    "(it is a FIFO).\n")
                         .arg(fifo));
        }
    }

    /// An item whose archive would land outside the backup folder, or whose name would break the archiver's
    /// command line, is refused by name before anything is recorded or written; the others still run.
    void unsafeItemsAreRefused()
    {
        // Two items in group Risky share Letters' folder: one named "../escape x" and one whose
        // name holds a double quote.
        QCOMPARE(sql(QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, \"GROUP\", SUBS) VALUES "
                                    "('../escape x', '%1/Letters/', '*.*', 'Risky', 0), "
                                    "('say\"hi', '%1/Letters/', '*.*', 'Risky', 0)")
                         .arg(m_home->path())),
                 QString());
        // A backup device folder of its own, so its files can be listed exactly afterwards.
        QDir().mkpath(path(QStringLiteral("device")));
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            QStringLiteral("[Configuration]\nData=%1\nBackupDevice=%2\nVerifyEveryWeeks=0\n")
                                .arg(catalogue(), path(QStringLiteral("device")))
                                .toUtf8());
        // Three items: the two Risky ones and Letters.
        const Result r =
            vostral({QStringLiteral("--backup-group=Risky"), QStringLiteral("--backup=Letters")});
        // Refused items count as not backed up, so the status is 3.
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err));
        QVERIFY2(
            r.err.contains(
                QStringLiteral("vostral: ../escape x could not be backed up: its archive is named after the "
                               "first word of "
                               "its name, \"../escape\", which would put it outside the backup folder %1.")
                    .arg(path(QStringLiteral("device")))),
            qPrintable(r.err));
        QVERIFY2(
            r.err.contains(QStringLiteral("vostral: say\"hi could not be backed up: the first word of its "
                                          "name, which names its archive, holds a double quote")),
            qPrintable(r.err));
        QVERIFY2(
            r.out.contains(QStringLiteral("1 of 3 backed up whole, 0 with files not stored, 2 not backed "
                                          "up.\n")),
            qPrintable(r.out));
        // The refused items leave no journal row; only Letters ran.
        QCOMPARE(runs(), QStringLiteral("1:ok"));
        // device/../escape.zip would resolve to <home>/escape.zip, which must not exist.
        QVERIFY(!QFile::exists(path(QStringLiteral("escape.zip"))));
        // Only Letters' archive, and the record of its kept states beside it.
        QCOMPARE(QDir(path(QStringLiteral("device"))).entryList(QDir::Files),
                 (QStringList{"Letters.zip", "Letters.zip.versions"}));
    }

    /// A start without a home folder says so and writes nothing (the per-user folders would land at the
    /// root of the file system).
    void noHomeFolder_data()
    {
        // Columns: the arguments and the expected exit status (3 for the command-line modes, 1 for
        // the window).
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("list") << QStringList{"--list"} << 3;
        QTest::newRow("backup") << QStringList{"--backup-all"} << 3;
        QTest::newRow("window") << QStringList{} << 1;
    }

    void noHomeFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        // Without the check, the per-user folders were made at the root of the file system.
        const QStringList rootFolders{QStringLiteral("/.config/Vostral"),
                                      QStringLiteral("/.local/share/Vostral")};
        QStringList before;
        for (const QString& folder : rootFolders)
            if (QFileInfo::exists(folder))
                before << folder;
        QProcess process;
        QProcessEnvironment env = environment();
        // HOME and both XDG variables are gone, so the program has no per-user place at all.
        env.remove(QStringLiteral("HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        // An offscreen platform needs no display, so the window row reaches the home-folder check
        // instead of stopping at the missing display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home->path());
        process.start(QStringLiteral(VOSTRAL_PROGRAM), arguments);
        const Result r = finish(process);
        QCOMPARE(r.exitCode, status);
        // All three modes give the same message.
        QCOMPARE(r.err, QStringLiteral("vostral: There is no home folder: HOME is not set. Vostral keeps its "
                                       "settings and catalogue in the home folder; set HOME and start it "
                                       "again.\n"));
        QStringList after;
        for (const QString& folder : rootFolders)
            if (QFileInfo::exists(folder))
                after << folder;
        // Nothing new appeared at the root.
        QCOMPARE(after, before);
    }

    /// Uses the scripted archiver, with the settings pointing at this test's catalogue.
    void useScriptedArchiver(const QJsonObject& script)
    {
        // Points the catalogue setting at the test's catalogue and the archiver setting at the
        // scripted archiver, with the home as backup device; verify is turned off so only backups
        // run.
        TestUtil::writeFile(
            path(QStringLiteral("config/Vostral/Vostral.ini")),
            QStringLiteral("[Configuration]\nData=%1\nPKZip=%2\nBackupDevice=%3\nVerifyEveryWeeks=0\n")
                .arg(catalogue(), QStringLiteral(SCRIPTED_ARCHIVER), m_home->path())
                .toUtf8());
        // Writes the script where the scripted archiver will read it.
        ScriptedArchiver::use(path(QStringLiteral("script.json")), script);
    }

    /// A run whose supervisor was killed can never end: --list, --history and --backup show it as
    /// interrupted, and record it so, as the window does.
    void abandonedRunsAreSettled_data()
    {
        // Columns: the arguments and a pattern that the output must match.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        // --list shows I1 interrupted.
        QTest::newRow("list") << QStringList{"--list"} << "^I1   Letters .*  Interrupted$";
        QTest::newRow("history") << QStringList{"--history"} << "^1  .*  I1 Letters +backup  Interrupted$";
        // A backup of another item also settles run 1; its own output just says I4 went well.
        QTest::newRow("backup") << QStringList{"--backup=Music"} << "^I4 Music: OK";
    }

    void abandonedRunsAreSettled()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        ScriptedArchiver::Hold hold(path(QStringLiteral("hold")));
        QVERIFY(hold.isValid());
        // The first archiver gets the hold, so it stays at work until the test releases it.
        useScriptedArchiver(QJsonObject{{"hold", hold.path()}, {"exit", 0}});
        QProcess killed;
        start(killed, {QStringLiteral("--backup=Letters")});
        // Waits up to 20 seconds for run 1 to be recorded as running.
        QTRY_COMPARE_WITH_TIMEOUT(runs(), QStringLiteral("1:running"), 20000);
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(10000));

        const QString unattended = path(QStringLiteral("unattended"));
        // The second archiver has no hold and is given a file in which to note what it was told.
        useScriptedArchiver(QJsonObject{{"exit", 0}, {"unattended", unattended}});
        const Result r = vostral(arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(QRegularExpression(shown, QRegularExpression::MultilineOption).match(r.out).hasMatch(),
                 qPrintable(r.out));
        // Whatever the mode, it writes the settled state back into the journal.
        QCOMPARE(sql(QStringLiteral("SELECT STATE FROM Runs WHERE ID = 1")), QStringLiteral("interrupted"));
        // A backup of the command line is one nobody waits at: the archiver's window closes by itself.
        if (arguments.constFirst().startsWith(QStringLiteral("--backup"))) {
            QFile told(unattended);
            QVERIFY(told.open(QIODevice::ReadOnly));
            QCOMPARE(told.readAll(), QByteArray("1"));
        }
        // The killed run never stamped Letters.
        QCOMPARE(sql(QStringLiteral("SELECT DATE IS NULL FROM Backups WHERE ID = 1")), QStringLiteral("1"));
        // The archiver the killed program left behind goes on to its end.
        QVERIFY(hold.release());
        // Keeps later launches from this process from using the script.
        qunsetenv("SCRIPTED_ARCHIVER");
    }

    /// A catalogue held by another program past the supervisor's first tries keeps the run's end waiting,
    /// not lost: once the catalogue is free the run is recorded as it went, the item stamped, and the backup
    /// counts as written.
    void runEndWaitsForABusyCatalogue()
    {
        ScriptedArchiver::Hold hold(path(QStringLiteral("hold")));
        QVERIFY(hold.isValid());
        // The first archiver waits on the hold and then reports a result built by the shared
        // helper.
        useScriptedArchiver(
            QJsonObject{{"hold", hold.path()},
                        {"exit", 0},
                        {"result", ScriptedArchiver::result(0, true, false, 2, 2, 16, 400, QString())}});
        QProcess process;
        start(process, {QStringLiteral("--backup=Letters")});
        // The child took its environment when it started, so clearing the variable here only
        // affects later launches.
        qunsetenv("SCRIPTED_ARCHIVER");
        QTRY_COMPARE_WITH_TIMEOUT(runs(), QStringLiteral("1:running"), 20000);
        {
            // A connection of the test's own, standing for another program. BEGIN EXCLUSIVE keeps
            // the program from writing its run's end.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            db.setDatabaseName(catalogue());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // The archiver is released only now, so the run reaches its end while the catalogue is
            // still held.
            QVERIFY(hold.release());
            // The supervisor has given its first tries and says that it waits.
            QString err;
            // readAllStandardError drains the buffer, so the text is collected across tries. A
            // program that has ended stops the wait early instead of running out the 90 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(
                (err += QString::fromUtf8(process.readAllStandardError()))
                        .contains(QStringLiteral("is busy (another program holds it)")) ||
                    process.state() == QProcess::NotRunning,
                90000);
            // Still running means it is waiting, not giving up.
            QVERIFY2(process.state() == QProcess::Running, qPrintable(err));
            // The commit frees the catalogue, and the program can record its run's end.
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }
        // The connection is removed only after db and q have gone out of scope, since Qt warns
        // when a connection in use is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        const Result r = finish(process);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("1 of 1 backed up whole")), qPrintable(r.out));
        QCOMPARE(runs(), QStringLiteral("1:ok"));
        QCOMPARE(sql(QStringLiteral("SELECT DATE IS NOT NULL FROM Backups WHERE ID = 1")),
                 QStringLiteral("1"));
    }

    /// A stop request ends the archiver at work and begins no further item; the run's end is recorded, not
    /// left for others to find interrupted.
    void stopRequestEndsTheRunAndBeginsNoOther()
    {
        // A FIFO as the hold; no writer ever opens it in this test.
        const QString hold = path(QStringLiteral("hold"));
        QVERIFY(::mkfifo(QFile::encodeName(hold).constData(), 0600) == 0);
        // The script is written directly with the hold alone, without ScriptedArchiver::use().
        TestUtil::writeFile(path(QStringLiteral("script.json")),
                            QStringLiteral("{\"hold\": \"%1\"}").arg(hold).toUtf8());
        TestUtil::writeFile(
            path(QStringLiteral("config/Vostral/Vostral.ini")),
            QStringLiteral("[Configuration]\nData=%1\nPKZip=%2\nBackupDevice=%3\nVerifyEveryWeeks=0\n")
                .arg(catalogue(), QStringLiteral(SCRIPTED_ARCHIVER), m_home->path())
                .toUtf8());
        // Set by hand so that the child started next finds the script.
        qputenv("SCRIPTED_ARCHIVER", QFile::encodeName(path(QStringLiteral("script.json"))));
        QProcess process;
        start(process, {QStringLiteral("--backup-group=Office")});
        qunsetenv("SCRIPTED_ARCHIVER");
        QTRY_COMPARE_WITH_TIMEOUT(runs(), QStringLiteral("1:running"), 20000);
        // terminate() sends SIGTERM on Unix, which the program may handle.
        process.terminate();
        const Result r = finish(process);
        // Status 3; the message counts I2, which was never begun.
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("vostral: stopped; 1 more item not backed up.\n")),
                 qPrintable(r.err));
        // Only run 1 exists: it is recorded as failed, and ENDED is set.
        QCOMPARE(runs(), QStringLiteral("1:failed"));
        QCOMPARE(sql(QStringLiteral("SELECT ENDED IS NOT NULL FROM Runs")), QStringLiteral("1"));
    }

    /// While another program holds the catalogue for a write, a backup waits for it instead of failing,
    /// and neither write is lost.
    void waitsForTheCatalogueLock()
    {
        {
            // A connection standing for the window, holding a write lock with an uncommitted
            // rename of I4.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("window"));
            db.setDatabaseName(catalogue());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(q.prepare(QStringLiteral("UPDATE Backups SET APPLIC = ? WHERE ID = 4")));
            q.addBindValue(QStringLiteral("Music 2026"));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

            QProcess process;
            start(process, {QStringLiteral("--backup"), QStringLiteral("Letters")});
            // The process id is needed for /proc, so the test waits until the process exists.
            QVERIFY(process.waitForStarted());
            // The program is kept waiting: its main thread sleeps between tries of the lock.
            const QString syscall = QStringLiteral("/proc/%1/syscall").arg(process.processId());
            const auto sleeping = [&syscall] {
                QFile f(syscall);
                // The file can vanish once the process ends; false lets the wait below check the
                // process state instead.
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray number = f.readAll().split(' ').value(0);
                return number == "35" || number == "230"; // nanosleep, clock_nanosleep
            };
            // Waits until the program sleeps between lock tries, or has ended, which the next
            // check reports.
            QTRY_VERIFY_WITH_TIMEOUT(sleeping() || process.state() == QProcess::NotRunning, 20000);
            QVERIFY2(process.state() == QProcess::Running, qPrintable(process.readAllStandardError()));
            // The window's write lands first; the program then gets the lock.
            QVERIFY(q.exec(QStringLiteral("COMMIT")));

            const Result r = finish(process);
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        }
        // Removed after the block, once db and q no longer exist.
        QSqlDatabase::removeDatabase(QStringLiteral("window"));
        QCOMPARE(runs(), QStringLiteral("1:ok"));
        // The window's rename survived the backup's own write.
        QCOMPARE(sql(QStringLiteral("SELECT APPLIC FROM Backups WHERE ID = 4")),
                 QStringLiteral("Music 2026"));
    }
};

// Runs the tests with a QCoreApplication; no GUI is created.
QTEST_GUILESS_MAIN(TestCommandLineMode)
#include "TestCommandLineMode.moc"
