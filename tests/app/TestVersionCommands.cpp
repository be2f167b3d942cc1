// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

/// The moments of the three backups of Letters: a day apart.
constexpr qint64 FirstRun = 1765000000; // 2025-12-06 05:46:40 UTC
// Day is the gap between the three backups made in init, so state n of Letters ran at FirstRun +
// (n - 1) * Day; the tests derive every expected run time this way.
constexpr qint64 Day = 86400;

// Formats a moment in UTC to the minute, as "yyyy-MM-dd HH:mm", the form the tests expect in the
// program's listings and messages and pass to --as-of; any seconds are dropped, so FirstRun + Day
// and FirstRun + Day + 3600 give minutes an hour apart.
QString minute(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

/// vostral --versions, --restore and --prune, started as a user starts them, against a catalogue and
/// settings of their own in a temporary home, with the real archiver. Letters (I1) is backed up three times
/// with its files changed between; Plain (I2) has an archive that vostral-zip wrote without versions; Never
/// (I3) has not been backed up.
class TestVersionCommands : public QObject
{
    Q_OBJECT

    struct Result
    {
        // Stays -1 when the process ran past the time limit or did not exit normally, so such a
        // run never matches an expected 0, 1 or 2.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // A fresh temporary home for each test function; init replaces it, and the replaced
    // QTemporaryDir removes its folder when destroyed.
    std::unique_ptr<QTemporaryDir> m_home;
    /// What Letters' files held at each state, by their path below its folder.
    QList<QHash<QString, QByteArray>> m_states;

    QString path(const QString& relative) const { return m_home->filePath(relative); }
    // configure names this file as Data in the settings, and sql opens it directly, so the program
    // and the test read the same catalogue.
    QString catalogue() const { return path(QStringLiteral("data/Vostral/Backup.mdb")); }
    // The tests compare the result with an empty QString for statements that print nothing, such
    // as INSERT and UPDATE, and with the printed rows for SELECT.
    QString sql(const QString& statement) const { return TestUtil::sqlite(catalogue(), statement); }

    // Starts a program as a user would, but with HOME and both XDG folders inside the temporary
    // home, so the settings and catalogue it finds are those the test wrote; a positive now is
    // handed over as VOSTRAL_ZIP_NOW, which the tests use to fix the moment a backup or prune is
    // reckoned at.
    Result run(const QString& program, const QStringList& arguments, qint64 now = 0) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        // Dates as the test writes them.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        // The display variables and VOSTRAL_ZIP_VERSIONS are removed so nothing in the environment
        // of whoever runs the tests reaches the program.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("VOSTRAL_ZIP_VERSIONS"));
        if (now > 0)
            env.insert(QStringLiteral("VOSTRAL_ZIP_NOW"), QString::number(now));
        process.setProcessEnvironment(env);
        // Relative arguments such as --to Restored resolve against the home, so they land where
        // path("Restored") looks.
        process.setWorkingDirectory(m_home->path());
        process.start(program, arguments);
        // Two minutes at most; a run that does not end is reported with "did not end" on its error
        // output, which the QVERIFY2 messages then show.
        if (!process.waitForFinished(120000))
            return {-1, {}, QStringLiteral("did not end")};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    Result vostral(const QStringList& arguments, qint64 now = 0) const
    {
        return run(QStringLiteral(VOSTRAL_PROGRAM), arguments, now);
    }

    // The first arg call fills %1, %2 and %3 with the catalogue, the device folder and keep; the
    // second fills the lowest placeholder left, %4, with verifyEveryWeeks. Tests call it again to
    // change KeepHistory or VerifyEveryWeeks for the next run.
    void configure(const QString& keep, int verifyEveryWeeks = 0) const
    {
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            QStringLiteral("[Configuration]\nData=%1\nBackupDevice=%2\nVerifyEveryWeeks=%4\n"
                                           "KeepHistory=%3\n")
                                .arg(catalogue(), path(QStringLiteral("device")), keep)
                                .arg(verifyEveryWeeks)
                                .toUtf8());
    }

    // The Letters folder is emptied before each state so no file of an earlier state lingers.
    // Since init writes a state just before each backup, m_states.at(n - 1) holds what state n
    // should bring back.
    void writeState(const QHash<QString, QByteArray>& files)
    {
        QDir(path(QStringLiteral("Letters"))).removeRecursively();
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            TestUtil::writeFile(path(QStringLiteral("Letters/") + file.key()), file.value());
        m_states << files;
    }

    /// The files below a folder with what they hold, by their path below it.
    static QHash<QString, QByteArray> filesIn(const QString& folder)
    {
        // Keys are paths relative to the folder, such as "2026/a.txt", the same form as the keys
        // in m_states, so the two hashes compare directly.
        QHash<QString, QByteArray> found;
        const QDir root(folder);
        // The lambda takes itself as self because a lambda cannot name itself to recurse. Folders
        // add no key of their own, so an empty folder is invisible here, and a folder that does
        // not exist yields an empty hash.
        const auto walk = [&](const auto& self, const QString& at) -> void {
            for (const QFileInfo& info :
                 QDir(at).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (info.isDir()) {
                    self(self, info.filePath());
                } else {
                    QFile file(info.filePath());
                    file.open(QIODevice::ReadOnly);
                    found.insert(root.relativeFilePath(info.filePath()), file.readAll());
                }
            }
        };
        walk(walk, folder);
        return found;
    }

private slots:
    // Runs before each test function, so every test starts from the same catalogue, settings and
    // three backed-up states of Letters.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        m_states.clear();
        QVERIFY(QDir().mkpath(path(QStringLiteral("device"))));
        configure(QStringLiteral("all"));
        // The catalogue must exist before the INSERT below; --list run against fresh settings is
        // what makes it here, and it has to succeed.
        const Result made = vostral({QStringLiteral("--list")});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // The items are inserted in this order; the tests address them as I1, I2 and I3 to match.
        // Each PATH is the source folder inside the home.
        QCOMPARE(sql(QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, SUBS) VALUES "
                                    "('Letters', '%1/Letters/', '*.*', 1), ('Plain', '%1/Plain/', '*.*', 1), "
                                    "('Never', '%1/Never/', '*.*', 1)")
                         .arg(m_home->path())),
                 QString());

        // Three states of Letters: a.txt changes each time, b.txt stays, c.txt comes with the third.
        writeState({{"2026/a.txt", "first letter"}, {"b.txt", "unchanged"}});
        // Pass i backs up state i + 1 at FirstRun + i * Day. State 1 is written before the loop,
        // and states 2 and 3 are written at the start of passes 1 and 2.
        for (int i = 0; i < 3; ++i) {
            if (i == 1)
                writeState({{"2026/a.txt", "second letter, longer"}, {"b.txt", "unchanged"}});
            if (i == 2)
                writeState({{"2026/a.txt", "third"}, {"b.txt", "unchanged"}, {"c.txt", "new"}});
            const Result r =
                vostral({QStringLiteral("--backup"), QStringLiteral("Letters")}, FirstRun + i * Day);
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        }
        // Plain's archive, written by the archiver without versions where the backup command puts it.
        TestUtil::writeFile(path(QStringLiteral("Plain/x.txt")), "plain x");
        // Plain gets two files, one in a subfolder, 7 bytes each; plainArchiveIsTheOneState
        // expects exactly these back, with 2 files and 14 bytes in all.
        TestUtil::writeFile(path(QStringLiteral("Plain/sub/y.txt")), "plain y");
        const Result plain = run(QStringLiteral(VOSTRAL_ZIP),
                                 {QStringLiteral("--text"), QStringLiteral("-add"),
                                  QStringLiteral("-dir=root"), QStringLiteral("-rec"),
                                  path(QStringLiteral("device/Plain")), path(QStringLiteral("Plain/*.*"))});
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.out + plain.err));
        // The archive lands as device/Plain.zip, as the message checked in
        // plainArchiveIsTheOneState shows. No .versions file beside it confirms the archive was
        // written without versions.
        QVERIFY(!QFile::exists(path(QStringLiteral("device/Plain.zip.versions"))));
    }

    /// The states newest first, each with the local date and time of its run, its files and its size.
    void versionsListsEveryState()
    {
        const Result r = vostral({QStringLiteral("--versions"), QStringLiteral("Letters")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Expected: a header and one row per state.
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        // The header includes a VERIFIED column, but each row pattern ends at "bytes", so no state
        // may show as verified yet.
        QVERIFY2(QRegularExpression(QStringLiteral("^STATE +RUN +FILES +SIZE +VERIFIED$"))
                     .match(lines.at(0))
                     .hasMatch(),
                 qPrintable(r.out));
        // Row i + 1 holds state 3 - i. For i = 0 that is state 3, run at minute(FirstRun + 2 *
        // Day), with 3 files since c.txt came with it; states 2 and 1 each hold 2 files.
        for (int i = 0; i < 3; ++i) {
            const int state = 3 - i;
            const QString pattern = QStringLiteral("^%1 +%2 +%3 +\\d+ bytes$")
                                        .arg(state)
                                        .arg(QRegularExpression::escape(minute(FirstRun + (state - 1) * Day)))
                                        .arg(state == 3 ? 3 : 2);
            QVERIFY2(QRegularExpression(pattern).match(lines.at(i + 1)).hasMatch(), qPrintable(r.out));
        }
        // By key as well.
        QCOMPARE(vostral({QStringLiteral("--versions"), QStringLiteral("I1")}).out, r.out);
    }

    // The newest state that ran at or before --as-of is chosen. Between FirstRun + Day and
    // FirstRun + 2 * Day an hour after state 2 still gives state 2, and a time after every run
    // gives the newest, 3.
    void restoreBringsBackAState_data()
    {
        QTest::addColumn<QString>("asOf"); // empty: left out
        QTest::addColumn<int>("state");    // whose files come back
        QTest::newRow("the newest") << "" << 3;
        QTest::newRow("the first") << "1" << 1;
        QTest::newRow("the second") << "2" << 2;
        // A state listed at a minute is one of that minute.
        QTest::newRow("at the second's minute") << minute(FirstRun + Day) << 2;
        QTest::newRow("between the second and third") << minute(FirstRun + Day + 3600) << 2;
        QTest::newRow("long after") << "2030-01-01 00:00" << 3;
    }

    /// The files come back byte for byte as they were, below the folder asked for as below the source.
    void restoreBringsBackAState()
    {
        QFETCH(QString, asOf);
        QFETCH(int, state);
        QStringList arguments{QStringLiteral("--restore"), QStringLiteral("Letters"), QStringLiteral("--to"),
                              QStringLiteral("Restored")};
        if (!asOf.isEmpty())
            arguments << QStringLiteral("--as-of") << asOf;
        const Result r = vostral(arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.err, QString());
        // An exact match, so restoring into an empty folder brings none of the later files. State
        // 1, for instance, must come back without c.txt.
        QCOMPARE(filesIn(path(QStringLiteral("Restored"))), m_states.at(state - 1));
        // The output has to name the state chosen and the minute it ran, worked out the same way
        // as in versionsListsEveryState.
        QVERIFY2(
            r.out.contains(
                QStringLiteral(" as of state %1 (%2)").arg(state).arg(minute(FirstRun + (state - 1) * Day))),
            qPrintable(r.out));
    }

    // Exit 2 marks an unknown state, item or malformed --as-of; exit 1 marks an item never backed
    // up. A Plain archive keeps only state 1, so state 2 is unknown. Rows with an empty error are
    // checked only for the "vostral: " prefix.
    void restoreRefusesWhatIsNotThere_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QStringList restore{"--restore", "Letters", "--to", "Restored"};
        QTest::newRow("unknown state")
            << restore + QStringList{"--as-of", "7"} << 2
            << "vostral: the archive of Letters keeps no state 7; vostral --versions "
               "I1 lists those it keeps.\n";
        QTest::newRow("before every state")
            << restore + QStringList{"--as-of", minute(FirstRun - 60)} << 2
            << QStringLiteral("vostral: the archive of Letters keeps no state of %1 or before: its oldest is "
                              "of %2.\n")
                   .arg(minute(FirstRun - 60), minute(FirstRun));
        QTest::newRow("not a state")
            << restore + QStringList{"--as-of", "yesterday"} << 2
            << "vostral: --as-of takes the number of a state or a date and time written "
               "YYYY-MM-DD HH:MM, not \"yesterday\".\n";
        QTest::newRow("unknown item") << QStringList{"--restore", "Nobody", "--to", "Restored"} << 2 << "";
        QTest::newRow("never backed up") << QStringList{"--restore", "Never", "--to", "Restored"} << 1 << "";
        QTest::newRow("plain archive, state 2")
            << QStringList{"--restore", "Plain", "--to", "Restored", "--as-of", "2"} << 2 << "";
    }

    void restoreRefusesWhatIsNotThere()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const Result r = vostral(arguments);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
        if (!error.isEmpty())
            QCOMPARE(r.err, error);
        QVERIFY2(r.err.startsWith(QStringLiteral("vostral: ")), qPrintable(r.err));
        // Nothing is created at the target when the restore is refused.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("Restored"))));
    }

    // "2026/a" only starts a real name, and a name that matches only partly is refused. "./b.txt"
    // is the same file as "b.txt", so it is restored once with no error. "@/Letters2" shares its
    // start with "@/Letters" but is another folder.
    void restoreNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("restored"); // below the folder restored into
        QTest::addColumn<QStringList>("refused");  // lines on standard error; @ for the test's home
        QTest::newRow("a file") << QStringList{"2026/a.txt"} << QStringList{"2026/a.txt"} << QStringList{};
        QTest::newRow("a folder") << QStringList{"2026"} << QStringList{"2026/a.txt"} << QStringList{};
        QTest::newRow("the whole folder")
            << QStringList{"."} << QStringList{"2026/a.txt", "b.txt", "c.txt"} << QStringList{};
        QTest::newRow("absolute below the source") << QStringList{"@/Letters/b.txt", "@/Letters/2026/"}
                                                   << QStringList{"2026/a.txt", "b.txt"} << QStringList{};
        QTest::newRow("twice the same")
            << QStringList{"b.txt", "./b.txt"} << QStringList{"b.txt"} << QStringList{};
        QTest::newRow("nothing of that name")
            << QStringList{"b.txt", "nothing.txt", "2026/a"} << QStringList{"b.txt"}
            << QStringList{"vostral: nothing.txt: not restored: state 3 holds no such file or folder",
                           "vostral: 2026/a: not restored: state 3 holds no such file or folder"};
        QTest::newRow("out of the source folder")
            << QStringList{"../Plain/x.txt", "2026/../../escape.txt", "b.txt"} << QStringList{"b.txt"}
            << QStringList{"vostral: ../Plain/x.txt: not restored: it leads out of the source folder "
                           "@/Letters of Letters",
                           "vostral: 2026/../../escape.txt: not restored: it leads out of the source folder "
                           "@/Letters of Letters"};
        QTest::newRow("absolute elsewhere")
            << QStringList{"@/Plain/x.txt", "@/Letters2/b.txt"} << QStringList{}
            << QStringList{
                   "vostral: @/Plain/x.txt: not restored: it is not in the source folder @/Letters of "
                   "Letters",
                   "vostral: @/Letters2/b.txt: not restored: it is not in the source folder @/Letters "
                   "of Letters"};
    }

    /// Only the names asked for, each named when it cannot be; nothing is written outside the folder.
    void restoreNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, restored);
        QFETCH(QStringList, refused);
        // '@' stands for the home path in both columns; it is replaced only here because the path
        // is known only at run time.
        for (QString& name : names)
            name.replace(QLatin1Char('@'), m_home->path());
        for (QString& line : refused)
            line.replace(QLatin1Char('@'), m_home->path());
        // The target is made beforehand so that out holds exactly Restored even when nothing is
        // restored, as in "absolute elsewhere".
        QVERIFY(QDir().mkpath(path(QStringLiteral("out/Restored"))));
        const Result r = vostral(QStringList{QStringLiteral("--restore"), QStringLiteral("Letters"),
                                             QStringLiteral("--to"), QStringLiteral("out/Restored")} +
                                 names);
        // Exit 1 as soon as any name is refused, even though the others are still restored; exit 0
        // otherwise.
        QVERIFY2(r.exitCode == (refused.isEmpty() ? 0 : 1), qPrintable(r.out + r.err));
        QCOMPARE(r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts), refused);
        // Sorted because QHash has no order; the restored column is already written in sorted
        // order.
        QStringList found = filesIn(path(QStringLiteral("out/Restored"))).keys();
        found.sort();
        QCOMPARE(found, restored);
        // The folder around the one restored into holds nothing else.
        QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Restored"});
        // Resolved against the source folder, "2026/../../escape.txt" would be home/escape.txt;
        // resolved against out/Restored it would be out/escape.txt, which the listing of out above
        // already rules out.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("escape.txt"))));
    }

    /// A file that differs is replaced only with --replace; without it, it is named and left as it is.
    void replaceOnlyWhenAsked()
    {
        const QStringList restore{QStringLiteral("--restore"), QStringLiteral("Letters"),
                                  QStringLiteral("--to"), QStringLiteral("Restored")};
        // First the newest state, 3, is restored into an empty folder.
        QCOMPARE(vostral(restore).exitCode, 0);
        TestUtil::writeFile(path(QStringLiteral("Restored/2026/a.txt")), "edited since");

        // State 1's b.txt matches what is there and its a.txt does not, so only a.txt is named.
        // The exit is 1 and nothing changes: the folder still holds state 3 with the edit.
        Result r = vostral(restore + QStringList{QStringLiteral("--as-of"), QStringLiteral("1")});
        QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
        QCOMPARE(r.err,
                 QStringLiteral("vostral: 2026/a.txt: not restored: a different file is there (--replace "
                                "replaces it)\n"));
        QHash<QString, QByteArray> expected = m_states.at(2);
        expected.insert(QStringLiteral("2026/a.txt"), "edited since");
        QCOMPARE(filesIn(path(QStringLiteral("Restored"))), expected);

        // With --replace, state 1's files are written over. A restore deletes nothing, so c.txt,
        // which only state 3 has, is kept.
        r = vostral(restore +
                    QStringList{QStringLiteral("--as-of"), QStringLiteral("1"), QStringLiteral("--replace")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // The first state's files over what is there; c.txt, which came later, stays.
        expected = m_states.at(0);
        expected.insert(QStringLiteral("c.txt"), "new");
        QCOMPARE(filesIn(path(QStringLiteral("Restored"))), expected);
    }

    /// An archive written without versions is the one state: listed, restored, never pruned.
    void plainArchiveIsTheOneState()
    {
        Result r = vostral({QStringLiteral("--versions"), QStringLiteral("Plain")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A note, the header, and the single state.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0),
                 QStringLiteral("Plain keeps no earlier versions: its archive %1 was not written by "
                                "Vostral's own archiver with versions.")
                     .arg(path(QStringLiteral("device/Plain.zip"))));
        // The run time is not fixed, because the archiver ran without VOSTRAL_ZIP_NOW, so any date
        // matches. The 2 files and 14 bytes are Plain's two 7-byte files.
        QVERIFY2(QRegularExpression(QStringLiteral("^1 +\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d +2 +14 bytes$"))
                     .match(lines.at(2))
                     .hasMatch(),
                 qPrintable(r.out));

        r = vostral({QStringLiteral("--restore"), QStringLiteral("Plain"), QStringLiteral("--to"),
                     QStringLiteral("Restored"), QStringLiteral("--as-of"), QStringLiteral("1")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(filesIn(path(QStringLiteral("Restored"))),
                 (QHash<QString, QByteArray>{{"x.txt", "plain x"}, {"sub/y.txt", "plain y"}}));

        // Both a real prune and a dry run succeed and report nothing to do.
        for (const QStringList& prune :
             {QStringList{"--prune", "Plain"}, QStringList{"--prune", "Plain", "--dry-run"}}) {
            r = vostral(prune);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QVERIFY2(r.out.endsWith(QStringLiteral(" Nothing to prune.\n")), qPrintable(r.out));
        }
    }

    void notBackedUpOrUnknown_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // Never is addressed by name here and by its key I3 in the next row; both messages name it
        // Never and its missing archive, with '@' for the home.
        QTest::newRow("versions, never") << QStringList{"--versions", "Never"} << 1
                                         << "vostral: Never has not been backed up yet: its archive "
                                            "@/device/Never.zip does not exist.\n";
        QTest::newRow("prune, never") << QStringList{"--prune", "I3", "--dry-run"} << 1
                                      << "vostral: Never has not been backed up yet: its archive "
                                         "@/device/Never.zip does not exist.\n";
        // Exit 2 for an item the catalogue does not hold, whether named or given by key.
        QTest::newRow("versions, unknown") << QStringList{"--versions", "Nobody"} << 2 << "";
        QTest::newRow("prune, unknown") << QStringList{"--prune", "I99"} << 2 << "";
    }

    void notBackedUpOrUnknown()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const Result r = vostral(arguments);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
        // Each failing case prints nothing on standard output.
        QCOMPARE(r.out, QString());
        if (error.isEmpty())
            QVERIFY2(r.err.startsWith(QStringLiteral("vostral: ")) && r.err.contains(arguments.at(1)),
                     qPrintable(r.err));
        else
            QCOMPARE(r.err, error.replace(QLatin1Char('@'), m_home->path()));
    }

    /// A backup is followed by a verify of its archive by the real archiver when the last one is older than
    /// the weeks set, and by none while it is recent.
    void aBackupIsVerifiedWhenDue()
    {
        // From here a backup is followed by a verify when the last verify is more than 4 weeks
        // old, or when there has been none.
        configure(QStringLiteral("all"), 4);
        const QString runs =
            QStringLiteral("SELECT group_concat(KIND || ':' || STATE, ' ') FROM Runs WHERE ITEM = 1");
        // Init ran three backups with VerifyEveryWeeks at 0, and no verify followed them.
        QCOMPARE(sql(runs), QStringLiteral("backup:ok backup:ok backup:ok"));
        // A new file, so the fourth backup has a change to record and makes state 4.
        TestUtil::writeFile(path(QStringLiteral("Letters/d.txt")), "fourth");
        Result r = vostral({QStringLiteral("--backup"), QStringLiteral("Letters")}, FirstRun + 3 * Day);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // No verify had ever run, so one follows the fourth backup at once.
        QCOMPARE(sql(runs), QStringLiteral("backup:ok backup:ok backup:ok backup:ok verify:ok"));
        // The verify found the newest state sound, and the list of states says so.
        const QString listed = vostral({QStringLiteral("--versions"), QStringLiteral("Letters")}).out;
        // State 4 is marked yes under VERIFIED; state 3 predates the verify and its row ends after
        // its size.
        QVERIFY2(
            QRegularExpression(QStringLiteral("\\n4 .* bytes +yes\\n3 .* bytes\\n")).match(listed).hasMatch(),
            qPrintable(listed));
        // The brackets make any space at either end of ARGUMENTS visible; the recorded arguments
        // begin with a space.
        QCOMPARE(sql(QStringLiteral("SELECT '[' || ARGUMENTS || ']' FROM Runs WHERE KIND = 'verify'")),
                 QStringLiteral("[ -test \"%1\"]").arg(path(QStringLiteral("device/Letters.zip"))));
        // The verify is recent: the next backup is not followed by one.
        r = vostral({QStringLiteral("--backup"), QStringLiteral("Letters")}, FirstRun + 4 * Day);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(sql(runs), QStringLiteral("backup:ok backup:ok backup:ok backup:ok verify:ok backup:ok"));
        // Five weeks later, as the journal has it: the next backup is verified again.
        QCOMPARE(
            sql(QStringLiteral("UPDATE Runs SET STARTED = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-35 days') "
                               "WHERE KIND = 'verify'")),
            QString());
        r = vostral({QStringLiteral("--backup"), QStringLiteral("Letters")}, FirstRun + 5 * Day);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(sql(runs),
                 QStringLiteral(
                     "backup:ok backup:ok backup:ok backup:ok verify:ok backup:ok backup:ok verify:ok"));
    }

    /// --dry-run tells what the policy would drop, reckoned here; --prune has the archiver drop it.
    void pruneFollowsTheSetting()
    {
        // now is the moment of state 3's run, so state 1 is two days old and state 2 one day old.
        const qint64 now = FirstRun + 2 * Day;
        Result r =
            vostral({QStringLiteral("--prune"), QStringLiteral("Letters"), QStringLiteral("--dry-run")}, now);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // With KeepHistory=all, as init set it, no state is dropped.
        QCOMPARE(r.out, QStringLiteral("Nothing would be removed.\n"));

        // Every run of the last day: the first state is two days old, the second one.
        configure(QStringLiteral("1,0,0,0"));
        r = vostral({QStringLiteral("--prune"), QStringLiteral("Letters"), QStringLiteral("--dry-run")}, now);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The expected output lists states 1 and 2 for removal, oldest first, each with its run
        // minute and its file count.
        QCOMPARE(r.out, QStringLiteral("Would remove state 1 of %1 (2 files).\nWould remove state 2 of %2 (2 "
                                       "files).\n")
                            .arg(minute(FirstRun), minute(FirstRun + Day)));
        // The dry run changed nothing: four lines, the header and three states.
        QCOMPARE(
            vostral({QStringLiteral("--versions"), QStringLiteral("Letters")}).out.count(QLatin1Char('\n')),
            4);

        r = vostral({QStringLiteral("--prune"), QStringLiteral("Letters")}, now);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        r = vostral({QStringLiteral("--versions"), QStringLiteral("Letters")});
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Only the header and state 3 remain.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("3  ")), qPrintable(r.out));
        // Pruning again finds nothing more to drop.
        QCOMPARE(
            vostral({QStringLiteral("--prune"), QStringLiteral("Letters"), QStringLiteral("--dry-run")}, now)
                .out,
            QStringLiteral("Nothing would be removed.\n"));
        // The archive is whole for any unzip tool, and still gives the newest state back.
        QProcess unzip;
        // Uses the system unzip on PATH to test the archive; -q keeps its output short, and exit 0
        // means the test passed.
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-tq"), path(QStringLiteral("device/Letters.zip"))});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
        QCOMPARE(vostral({QStringLiteral("--restore"), QStringLiteral("Letters"), QStringLiteral("--to"),
                          QStringLiteral("Restored")})
                     .exitCode,
                 0);
        // After pruning, the newest state still comes back byte for byte.
        QCOMPARE(filesIn(path(QStringLiteral("Restored"))), m_states.at(2));
    }
};

// A main without a GUI application, to match the command-line runs. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestVersionCommands)
#include "TestVersionCommands.moc"
