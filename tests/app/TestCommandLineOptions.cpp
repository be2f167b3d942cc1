// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/CommandLineOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using Action = CommandLineOptions::Action;
// Registers Action as a metatype so that addColumn<Action> and QFETCH can carry it in the data
// rows below.
Q_DECLARE_METATYPE(CommandLineOptions::Action)

/// The program's command line, read without an application object.
class TestCommandLineOptions : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the test functions. With no application object in this test, these static
    // setters are the only source of the name and version that versionText() reads.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));
    }

    // Builds one row per command line. Each row holds the arguments without the program name, the
    // Action they should produce, and the expected error text, which is empty for rows that parse.
    void actions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("error");
        // The error parameter defaults to an empty text, so rows that parse can leave it out. The
        // C string is converted from UTF-8 before it goes into the row.
        const auto row = [](const char* name, const QStringList& args, Action action,
                            const char* error = "") {
            QTest::newRow(name) << args << action << QString::fromUtf8(error);
        };
        // With no arguments at all, the program opens its window.
        row("none", {}, Action::OpenWindow);
        row("--help", {"--help"}, Action::ShowHelp);
        row("-h", {"-h"}, Action::ShowHelp);
        row("--version", {"--version"}, Action::ShowVersion);
        // --help outranks --version whichever comes first.
        row("help wins", {"--version", "--help"}, Action::ShowHelp);
        row("hidden --paths", {"--paths"}, Action::ShowPaths);
        row("hidden --check-overdue", {"--check-overdue"}, Action::CheckOverdue);
        // A toolkit option such as -style takes the next word as its value. This is why "fusion"
        // is not reported as a stray argument.
        row("toolkit option with its value", {"-style", "fusion"}, Action::OpenWindow);
        // Toolkit options are accepted with one or two dashes and with an attached =value, and
        // they still leave the window mode in place.
        row("toolkit option, two dashes", {"--platform=offscreen", "-reverse"}, Action::OpenWindow);
        // The error for an unknown option names it without its dashes, for both the long and the
        // short form.
        row("unknown long", {"--bogus"}, Action::UsageError, "Unknown option 'bogus'.");
        row("unknown short", {"-x"}, Action::UsageError, "Unknown option 'x'.");
        // A flag that takes no value is rejected when it is given one with '='.
        row("value for a flag", {"--version=2"}, Action::UsageError, "Unexpected value after '--version'.");
        // A toolkit option at the end of the line has no word left to use as its value.
        row("missing value", {"-style"}, Action::UsageError, "Missing value after '-style'.");
        // A bare word that no mode takes is an error.
        row("argument", {"Backup.mdb"}, Action::UsageError, "Unexpected argument 'Backup.mdb'.");
        // --help does not rescue a stray word, although it does win over a mode.
        row("argument after help", {"--help", "x"}, Action::UsageError, "Unexpected argument 'x'.");
        row("--list", {"--list"}, Action::ListItems);
        row("--backup", {"--backup", "Letters"}, Action::BackUp);
        // The attached form keeps the whole value, space included, as one item.
        row("--backup=", {"--backup=Letters 1999"}, Action::BackUp);
        row("--backup-group", {"--backup-group", "Office"}, Action::BackUp);
        row("--backup-all", {"--backup-all"}, Action::BackUp);
        // --backup and --backup-group may each repeat and may be mixed in any order.
        row("items and groups", {"--backup", "I3", "--backup-group", "Office", "--backup", "x"},
            Action::BackUp);
        row("--history", {"--history"}, Action::ShowHistory);
        // --history takes an optional item, so one following word is not an error here.
        row("--history ITEM", {"--history", "Letters"}, Action::ShowHistory);
        row("--status", {"--status"}, Action::ShowStatus);
        // The position of --quiet relative to --status does not matter.
        row("--status --quiet", {"--quiet", "--status"}, Action::ShowStatus);
        row("--status --json", {"--status", "--json"}, Action::ShowStatus);
        row("--quiet alone", {"--quiet"}, Action::UsageError, "--quiet goes with --status.");
        row("--json with --list", {"--list", "--json"}, Action::UsageError, "--json goes with --status.");
        row("--quiet and --json", {"--status", "--quiet", "--json"}, Action::UsageError,
            "--quiet and --json cannot be used together.");
        // The conflict message names --backup even though --backup-all was typed, so --backup-all
        // counts as a backup mode in conflict checks.
        row("--status and --backup", {"--status", "--backup-all"}, Action::UsageError,
            "--backup and --status cannot be used together.");
        row("argument of --status", {"--status", "Letters"}, Action::UsageError,
            "Unexpected argument 'Letters'.");
        // --help beats a mode that would otherwise run, unlike the stray word above.
        row("help wins over a mode", {"--backup-all", "--help"}, Action::ShowHelp);
        // A value that is missing and a value that is empty give different messages: here there is
        // no following word at all.
        row("--backup without item", {"--backup"}, Action::UsageError, "Missing value after '--backup'.");
        row("--backup empty", {"--backup="}, Action::UsageError,
            "--backup needs the name or the key of an item.");
        // An empty value passed as a separate word is caught just like the attached '=' form.
        row("--backup-group empty", {"--backup-group", ""}, Action::UsageError,
            "--backup-group needs the name of a group.");
        // The same message appears whichever of --backup-all and --backup/--backup-group comes
        // first.
        row("--backup-all with an item", {"--backup-all", "--backup", "x"}, Action::UsageError,
            "--backup-all already backs up every item; it cannot be used with --backup or --backup-group.");
        row("--backup-all with a group", {"--backup-group", "g", "--backup-all"}, Action::UsageError,
            "--backup-all already backs up every item; it cannot be used with --backup or --backup-group.");
        row("--list and --backup", {"--list", "--backup-all"}, Action::UsageError,
            "--list and --backup cannot be used together.");
        row("--backup and --history", {"--history", "--backup", "x"}, Action::UsageError,
            "--backup and --history cannot be used together.");
        // --history accepts at most one item. The second word is the one reported.
        row("--history, two items", {"--history", "a", "b"}, Action::UsageError, "Unexpected argument 'b'.");
        row("argument of --list", {"--list", "a"}, Action::UsageError, "Unexpected argument 'a'.");
        row("argument of --backup-all", {"--backup-all", "Letters"}, Action::UsageError,
            "Unexpected argument 'Letters'.");
        // --scheduled is hidden from the help text and is accepted next to any backup mode.
        row("hidden --scheduled, as a schedule passes it", {"--backup-group=Office", "--scheduled"},
            Action::BackUp);
        // --scheduled on its own, or next to a non-backup mode, is a usage error.
        row("--scheduled alone", {"--scheduled"}, Action::UsageError,
            "--scheduled goes with --backup, --backup-group or --backup-all.");
        row("--scheduled with --status", {"--status", "--scheduled"}, Action::UsageError,
            "--scheduled goes with --backup, --backup-group or --backup-all.");
        // --backup-due by itself is enough to give a BackUp action. It conflicts with
        // --backup-all, --status and --restore.
        row("hidden --backup-due", {"--backup-due"}, Action::BackUp);
        row("--backup-due with --backup-all", {"--backup-due", "--backup-all"}, Action::UsageError,
            "--backup-due cannot be used with --backup-all.");
        row("--backup-due with --status", {"--status", "--backup-due"}, Action::UsageError,
            "--backup-due cannot be used with --status.");
        row("argument of --backup-due", {"--backup-due", "x"}, Action::UsageError,
            "Unexpected argument 'x'.");
        row("--versions", {"--versions", "Letters"}, Action::ShowVersions);
        row("--versions without item", {"--versions"}, Action::UsageError,
            "Missing value after '--versions'.");
        row("--versions empty", {"--versions="}, Action::UsageError,
            "--versions needs the name or the key of an item.");
        row("--versions, an argument", {"--versions", "Letters", "a.txt"}, Action::UsageError,
            "Unexpected argument 'a.txt'.");
        // Unlike --backup, --versions may not repeat.
        row("--versions twice", {"--versions", "a", "--versions", "b"}, Action::UsageError,
            "--versions may be given once.");
        row("--restore", {"--restore", "Letters", "--to", "/tmp/r"}, Action::Restore);
        // The attached and separate forms can be mixed. The trailing words "a" and "b/" become the
        // NAMEs to restore.
        row("--restore, all of it",
            {"--restore=I1", "--to=r", "--as-of", "2026-12-18 14:05", "--replace", "a", "b/"},
            Action::Restore);
        row("--restore without --to", {"--restore", "Letters", "a.txt"}, Action::UsageError,
            "--restore needs --to FOLDER, the folder to restore into.");
        // A --to value made only of blanks is treated as empty.
        row("--to empty", {"--restore", "Letters", "--to", " "}, Action::UsageError, "--to needs a folder.");
        row("--as-of empty", {"--restore", "Letters", "--to", "r", "--as-of="}, Action::UsageError,
            "--as-of needs a state.");
        // An empty trailing word is rejected as a NAME rather than ignored.
        row("--restore, an empty name", {"--restore", "Letters", "--to", "r", ""}, Action::UsageError,
            "--restore: a NAME is empty.");
        // --to, --as-of and --replace are each rejected outside --restore, even next to another
        // item mode.
        row("--to alone", {"--to", "r"}, Action::UsageError, "--to goes with --restore.");
        row("--as-of with --versions", {"--versions", "x", "--as-of", "1"}, Action::UsageError,
            "--as-of goes with --restore.");
        row("--replace with --prune", {"--prune", "x", "--replace"}, Action::UsageError,
            "--replace goes with --restore.");
        row("--prune", {"--prune", "Letters"}, Action::Prune);
        row("--prune --dry-run", {"--dry-run", "--prune", "I2"}, Action::Prune);
        // --dry-run only goes with --prune, and is rejected next to --restore as well.
        row("--dry-run alone", {"--dry-run"}, Action::UsageError, "--dry-run goes with --prune.");
        row("--dry-run with --restore", {"--restore", "x", "--to", "r", "--dry-run"}, Action::UsageError,
            "--dry-run goes with --prune.");
        row("--prune and --versions", {"--prune", "x", "--versions", "x"}, Action::UsageError,
            "--versions and --prune cannot be used together.");
        row("--restore and --backup", {"--backup", "x", "--restore", "x", "--to", "r"}, Action::UsageError,
            "--backup and --restore cannot be used together.");
        // This line also lacks --to, yet the conflict is what gets reported. The mode conflict is
        // therefore checked before --restore's own requirements.
        row("--backup-due with --restore", {"--backup-due", "--restore", "x"}, Action::UsageError,
            "--backup-due cannot be used with --restore.");
    }

    /// What --versions, --restore and --prune ask for, as typed; a relative folder is one of the folder of
    /// the start.
    void whatTheVersionModesAskFor()
    {
        // The constructor takes the whole argument list, with the program name as its first
        // element.
        const CommandLineOptions options({"vostral", "--restore", "Letters 1999", "--to", "Restored",
                                          "--as-of", "2026-12-18 14:05", "--replace", "2026/a.txt",
                                          "/home/ann/Letters/b", "-"});
        QVERIFY2(options.action() == Action::Restore, qPrintable(options.errorText()));
        const CommandLineOptions::RestoreRequest restore = options.restoreRequest();
        QCOMPARE(restore.item, QStringLiteral("Letters 1999"));
        // A relative --to is resolved against the current directory when the options are parsed.
        QCOMPARE(restore.target, QDir::current().absoluteFilePath(QStringLiteral("Restored")));
        QCOMPARE(restore.asOf, QStringLiteral("2026-12-18 14:05"));
        QVERIFY(restore.replace);
        // NAMEs are kept as typed and in order, including an absolute path and a lone "-".
        QCOMPARE(restore.names, (QStringList{"2026/a.txt", "/home/ann/Letters/b", "-"}));
        const CommandLineOptions plain({"vostral", "--restore", "I1", "--to", "/srv/r/../x"});
        // The target is normalised: "/srv/r/../x" drops "r/.." and becomes "/srv/x".
        QCOMPARE(plain.restoreRequest().target, QStringLiteral("/srv/x"));
        // Without --replace, --as-of or NAMEs, the request holds false, an empty text and an empty
        // list.
        QVERIFY(!plain.restoreRequest().replace);
        QCOMPARE(plain.restoreRequest().asOf, QString());
        QCOMPARE(plain.restoreRequest().names, QStringList());

        // --prune and --versions both report their item through versionsItem(). dryRun() is true
        // only when --dry-run is given.
        const CommandLineOptions prune({"vostral", "--prune", "I4", "--dry-run"});
        QCOMPARE(prune.versionsItem(), QStringLiteral("I4"));
        QVERIFY(prune.dryRun());
        const CommandLineOptions versions({"vostral", "--versions", "Letters"});
        QCOMPARE(versions.versionsItem(), QStringLiteral("Letters"));
        QVERIFY(!versions.dryRun());
    }

    // Columns for what a parsed line asks for: the backup items and groups in order, the
    // backup-all flag, and the history item, which is empty for every item.
    void whatTheModesAskFor_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("historyItem");
        // Item names are not trimmed: the trailing blank in "Letters " survives, and the order of
        // the --backup options is kept.
        QTest::newRow("items in order, blanks kept")
            << QStringList{"--backup", "Letters ", "--backup", "I12"} << QStringList{"Letters ", "I12"}
            << QStringList{} << false << QString();
        // A value attached with '=' is taken as is, even when it starts with a dash.
        QTest::newRow("items and groups")
            << QStringList{"--backup-group", "Office", "--backup", "I3", "--backup-group=-x"}
            << QStringList{"I3"} << QStringList{"Office", "-x"} << false << QString();
        // A group name that spells an option is still data when attached with '=', so a schedule
        // can pass any group name safely.
        QTest::newRow("group that looks like an option, as a schedule passes it")
            << QStringList{"--backup-group=--backup-all"} << QStringList{} << QStringList{"--backup-all"}
            << false << QString();
        QTest::newRow("all") << QStringList{"--backup-all"} << QStringList{} << QStringList{} << true
                             << QString();
        QTest::newRow("history of every item")
            << QStringList{"--history"} << QStringList{} << QStringList{} << false << QString();
        QTest::newRow("history of one item, after")
            << QStringList{"--history", "Letters 1999"} << QStringList{} << QStringList{} << false
            << QStringLiteral("Letters 1999");
        // A bare word is taken as the history item even when it comes before --history.
        QTest::newRow("history of one item, before") << QStringList{"I7", "--history"} << QStringList{}
                                                     << QStringList{} << false << QStringLiteral("I7");
    }

    void whatTheModesAskFor()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, items);
        QFETCH(QStringList, groups);
        QFETCH(bool, all);
        QFETCH(QString, historyItem);
        // The program name is prepended here because the constructor treats the first element as
        // the program, not as an option.
        const CommandLineOptions options(QStringList{QStringLiteral("vostral")} + arguments);
        // QVERIFY2 prints the parser's error text if a row unexpectedly fails to parse.
        QVERIFY2(options.action() != Action::UsageError, qPrintable(options.errorText()));
        QVERIFY(options.isCommandLineMode());
        QCOMPARE(options.backupRequest().items, items);
        QCOMPARE(options.backupRequest().groups, groups);
        QCOMPARE(options.backupRequest().all, all);
        QCOMPARE(options.historyItem(), historyItem);
    }

    /// Only the schedule's own command marks a run as scheduled: a backup typed by a user never is.
    void onlyTheScheduleMarksARunScheduled()
    {
        // --scheduled counts in either order relative to the backup option.
        QVERIFY(CommandLineOptions({"vostral", "--backup-all", "--scheduled"}).backupRequest().scheduled);
        QVERIFY(CommandLineOptions({"vostral", "--scheduled", "--backup=I3"}).backupRequest().scheduled);
        QVERIFY(!CommandLineOptions({"vostral", "--backup-all"}).backupRequest().scheduled);
        // Here "--scheduled" is the attached value of --backup, an item name, so the run is not
        // marked scheduled.
        QVERIFY(!CommandLineOptions({"vostral", "--backup=--scheduled"}).backupRequest().scheduled);
    }

    // Only an empty line or toolkit options keep the window mode. Any other option, even an
    // unknown one, switches to command-line mode so its error is reported there.
    void onlyNoOptionOpensTheWindow()
    {
        QVERIFY(!CommandLineOptions({QStringLiteral("vostral")}).isCommandLineMode());
        QVERIFY(!CommandLineOptions(
                     {QStringLiteral("vostral"), QStringLiteral("-style"), QStringLiteral("fusion")})
                     .isCommandLineMode());
        QVERIFY(
            CommandLineOptions({QStringLiteral("vostral"), QStringLiteral("--list")}).isCommandLineMode());
        QVERIFY(
            CommandLineOptions({QStringLiteral("vostral"), QStringLiteral("--bogus")}).isCommandLineMode());
    }

    // The help text is reached through an options object, here one parsed from -h.
    void helpListsTheOptionsButNotTheHiddenOnes()
    {
        const QString help = CommandLineOptions({QStringLiteral("vostral"), QStringLiteral("-h")}).helpText();
        // The help must start with the usage line built from the application name.
        QVERIFY2(help.startsWith(QStringLiteral("Usage: vostral [OPTION]\n")), qPrintable(help));
        // One column of options, as wide as the widest, then the descriptions.
        for (const char* line :
             {"\n  -h, --help            show this text and exit\n",
              "\n  --version             show the program's version and exit\n",
              "\n  --backup ITEM         back up the item of this name or key",
              "\n  --backup-group GROUP  back up every item of the group",
              "\n  --backup-all          back up every item", "\n  --list                list the items",
              "\n  --history [ITEM]      show the journal of runs, newest first: of every item, or of "
              "ITEM\n",
              "\n  --versions ITEM       list the earlier states",
              "\n  --restore ITEM        restore the files", "\n  --to FOLDER           with --restore: ",
              "\n  --as-of STATE         with --restore: ", "\n  --replace             with --restore: ",
              "\n  --prune ITEM          drop the states", "\n  --dry-run             with --prune: ",
              "\n  vostral --restore ITEM --to FOLDER [--as-of STATE] [--replace] [NAME...]\n"})
            QVERIFY2(help.contains(QLatin1String(line)), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("Exit status")), qPrintable(help));
        // Hidden options, toolkit options and the VALUE placeholder must not appear. The failure
        // message names the word that was found.
        for (const char* hidden : {"--paths", "--check-overdue", "platform", "style", "reverse", "VALUE"})
            QVERIFY2(!help.contains(QLatin1String(hidden)), hidden);
    }

    void versionIsTitleAndVersion()
    {
        // versionText() is static and yields the application name, a space, the version and a
        // newline, as set in initTestCase.
        QCOMPARE(CommandLineOptions::versionText(), QStringLiteral("Vostral 2.0.1\n"));
    }
};

// No QCoreApplication is created, so CommandLineOptions is exercised without an application
// object, as the class comment requires.
QTEST_APPLESS_MAIN(TestCommandLineOptions)
#include "TestCommandLineOptions.moc"
