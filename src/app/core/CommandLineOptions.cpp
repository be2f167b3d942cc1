// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/CommandLineOptions.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {

// A one-letter name takes one dash and any longer name two: "h" gives "-h", "help" gives "--help".
QString withDashes(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The left column of the help text: every name with its dashes, then the value name, such as "-h,
// --help" or "--backup ITEM"; --history shows its optional item as "--history [ITEM]".
QString optionColumn(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names << withDashes(name);
    QString column = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        column += QLatin1Char(' ') + option.valueName();
    // The item of --history is an argument of its own, and may be left out.
    if (option.names().contains(QStringLiteral("history")))
        column += QStringLiteral(" [ITEM]");
    return column;
}

} // namespace

// The arguments are parsed once here; everything later reads only the action and the fields set
// here. The order of the checks below decides which action wins when several options are given.
CommandLineOptions::CommandLineOptions(const QStringList& arguments)
{
    // Qt's own options ("-style fusion") are written with one dash.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Each option is registered with the parser and kept in m_options, whose order is the order of
    // the help text.
    const QCommandLineOption help =
        addOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this text and exit"));
    const QCommandLineOption version =
        addOption({QStringLiteral("version")}, QStringLiteral("show the program's version and exit"));
    const QCommandLineOption list = addOption(
        {QStringLiteral("list")}, QStringLiteral("list the items with their keys, groups and last outcomes"));
    const QCommandLineOption backup =
        addOption({QStringLiteral("backup")},
                  QStringLiteral("back up the item of this name or key (such as I12); may be repeated"),
                  QStringLiteral("ITEM"));
    const QCommandLineOption group = addOption(
        {QStringLiteral("backup-group")}, QStringLiteral("back up every item of the group; may be repeated"),
        QStringLiteral("GROUP"));
    const QCommandLineOption all =
        addOption({QStringLiteral("backup-all")}, QStringLiteral("back up every item, one after the other"));
    const QCommandLineOption history =
        addOption({QStringLiteral("history")},
                  QStringLiteral("show the journal of runs, newest first: of every item, or of ITEM"));
    const QCommandLineOption status = addOption(
        {QStringLiteral("status")},
        QStringLiteral("show how every item stands: the age of its last good backup and how its last run "
                       "ended; the exit status says whether all is well"));
    const QCommandLineOption quiet =
        addOption({QStringLiteral("quiet")}, QStringLiteral("with --status: print nothing, only exit"));
    const QCommandLineOption json =
        addOption({QStringLiteral("json")}, QStringLiteral("with --status: print one JSON document"));
    const QCommandLineOption versions = addOption(
        {QStringLiteral("versions")},
        QStringLiteral("list the earlier states that the archive of ITEM keeps, newest first: number, date "
                       "and time of the run, files, size"),
        QStringLiteral("ITEM"));
    const QCommandLineOption restore = addOption(
        {QStringLiteral("restore")},
        QStringLiteral("restore the files of ITEM (or only the NAMEs: files or folders as they stood in its "
                       "source folder) into the folder of --to, as they were at the state of --as-of"),
        QStringLiteral("ITEM"));
    const QCommandLineOption to =
        addOption({QStringLiteral("to")}, QStringLiteral("with --restore: the folder to restore into"),
                  QStringLiteral("FOLDER"));
    const QCommandLineOption asOf = addOption(
        {QStringLiteral("as-of")},
        QStringLiteral("with --restore: the state by its number, or the newest at or before a date and "
                       "time \"YYYY-MM-DD HH:MM\"; the newest when left out"),
        QStringLiteral("STATE"));
    const QCommandLineOption replace = addOption(
        {QStringLiteral("replace")},
        QStringLiteral("with --restore: replace files in FOLDER that differ; without it they are left as "
                       "they are and named"));
    const QCommandLineOption prune = addOption(
        {QStringLiteral("prune")},
        QStringLiteral("drop the states of ITEM's archive that the History setting of Options does not "
                       "keep"),
        QStringLiteral("ITEM"));
    const QCommandLineOption dryRun = addOption(
        {QStringLiteral("dry-run")}, QStringLiteral("with --prune: only list the states it would drop"));
    // Hidden options work like the others but are left out of the help text; an option without a
    // description is hidden as well.
    const QCommandLineOption paths =
        addOption({QStringLiteral("paths")}, QStringLiteral("show where this start finds its files and exit"),
                  {}, true);
    // The daily timer's check for overdue items: not for people to type.
    const QCommandLineOption checkOverdue = addOption({QStringLiteral("check-overdue")}, QString(), {}, true);
    const QCommandLineOption due = addOption({QStringLiteral("backup-due")}, QString(), {}, true);
    // Options that the toolkit reads itself when the window opens; accepted here so that they keep working.
    for (const char* name : {"platform", "style", "stylesheet", "qwindowgeometry", "qwindowtitle", "display"})
        addOption({QString::fromLatin1(name)}, QString(), QStringLiteral("VALUE"), true);
    addOption({QStringLiteral("reverse")}, QString(), {}, true);
    // The window names its own catalogue when it starts backups in a process of their own.
    const QCommandLineOption catalogue =
        addOption({QStringLiteral("catalogue")}, QString(), QStringLiteral("FILE"), true);
    // The schedule's own command says that nobody asked for this run just now.
    const QCommandLineOption scheduled = addOption({QStringLiteral("scheduled")}, QString(), {}, true);

    // An unknown option or a missing value stops parsing: the parser's own message becomes the
    // usage error, and no other field, the catalogue path included, is set.
    if (!m_parser.parse(arguments)) {
        usageError(m_parser.errorText());
        return;
    }
    // Only --history takes an argument of its own, the item; --restore takes the names to restore.
    const QStringList positional = m_parser.positionalArguments();
    // --restore takes every positional argument as a NAME, --history takes one, and every other
    // start takes none. With "--history Letters Extra" one is allowed, and the error names
    // "Extra".
    const qsizetype allowed = m_parser.isSet(restore) ? positional.size() : m_parser.isSet(history) ? 1 : 0;
    if (positional.size() > allowed) {
        usageError(QStringLiteral("Unexpected argument '%1'.").arg(positional.at(allowed)));
        return;
    }
    // Help wins over version, version over paths, paths over the overdue check, and that over
    // --backup-due; "--help --list" shows the help and does nothing else.
    if (m_parser.isSet(help))
        m_action = Action::ShowHelp;
    else if (m_parser.isSet(version))
        m_action = Action::ShowVersion;
    else if (m_parser.isSet(paths))
        m_action = Action::ShowPaths;
    else if (m_parser.isSet(checkOverdue))
        m_action = Action::CheckOverdue;
    else if (m_parser.isSet(due)) {
        // --backup-due chooses its items itself, so any mode or item given with it is an error.
        // Only the first clash found is reported, since a later one does not overwrite the error:
        // "--backup-due --list --status" names --list.
        for (const QCommandLineOption& other :
             {list, backup, group, all, history, status, quiet, json, versions, restore, prune})
            if (m_parser.isSet(other) && m_action != Action::UsageError)
                usageError(
                    QStringLiteral("--backup-due cannot be used with --%1.").arg(other.names().constFirst()));
        // A due backup is asked for only when no clash was found; after a usage error the action
        // stays UsageError.
        m_backup.due = m_action != Action::UsageError;
        if (m_backup.due)
            m_action = Action::BackUp;
    } else
        readModes({list, backup, group, all, history, status, quiet, json, versions, restore, to, asOf,
                   replace, prune, dryRun});
    // The catalogue path is read whatever the action, and stays empty when the option is not
    // given.
    m_cataloguePath = m_parser.value(catalogue);
    // --scheduled is accepted only with a backup, --backup-due included. With help, version or an
    // earlier usage error it is ignored; with any other action it is an error.
    if (m_parser.isSet(scheduled)) {
        if (m_action == Action::BackUp)
            m_backup.scheduled = true;
        else if (m_action != Action::UsageError && m_action != Action::ShowHelp &&
                 m_action != Action::ShowVersion)
            usageError(QStringLiteral("--scheduled goes with --backup, --backup-group or --backup-all."));
    }
}

// All conflicts are checked before any action is chosen: first the modes against each other, then
// options that need a mode, then the values given once; the first rule broken ends the reading
// with its usage error.
void CommandLineOptions::readModes(const Modes& o)
{
    const QCommandLineOption &list = o.list, &backup = o.backup, &group = o.group, &all = o.all,
                             &history = o.history, &status = o.status, &quiet = o.quiet, &json = o.json;
    QStringList modes;
    if (m_parser.isSet(list))
        modes << QStringLiteral("--list");
    // --backup, --backup-group and --backup-all count as one mode, so they may be combined with
    // each other but not with another mode.
    if (m_parser.isSet(backup) || m_parser.isSet(group) || m_parser.isSet(all))
        modes << QStringLiteral("--backup");
    if (m_parser.isSet(history))
        modes << QStringLiteral("--history");
    if (m_parser.isSet(status))
        modes << QStringLiteral("--status");
    for (const QCommandLineOption& mode : {o.versions, o.restore, o.prune})
        if (m_parser.isSet(mode))
            modes << QStringLiteral("--") + mode.names().constFirst();
    // Only the first two modes found are named, in the order list, backup, history, status,
    // versions, restore, prune: "--status --list --history" gives "--list and --history cannot be
    // used together."
    if (modes.size() > 1)
        return usageError(QStringLiteral("%1 and %2 cannot be used together.").arg(modes.at(0), modes.at(1)));
    for (const QCommandLineOption& option : {quiet, json})
        if (m_parser.isSet(option) && !m_parser.isSet(status))
            return usageError(QStringLiteral("--%1 goes with --status.").arg(option.names().constFirst()));
    if (m_parser.isSet(quiet) && m_parser.isSet(json))
        return usageError(QStringLiteral("--quiet and --json cannot be used together."));
    for (const QCommandLineOption& option : {o.to, o.asOf, o.replace})
        if (m_parser.isSet(option) && !m_parser.isSet(o.restore))
            return usageError(QStringLiteral("--%1 goes with --restore.").arg(option.names().constFirst()));
    if (m_parser.isSet(o.dryRun) && !m_parser.isSet(o.prune))
        return usageError(QStringLiteral("--dry-run goes with --prune."));
    // Each of these takes one value: given twice is an error, and so is a value of blanks only.
    // The wanted value is worded from its value name, ITEM or FOLDER, and "a state" for any other.
    for (const QCommandLineOption& option : {o.versions, o.restore, o.prune, o.to, o.asOf}) {
        if (m_parser.isSet(option) && m_parser.values(option).size() > 1)
            return usageError(QStringLiteral("--%1 may be given once.").arg(option.names().constFirst()));
        if (m_parser.isSet(option) && m_parser.value(option).trimmed().isEmpty()) {
            const QString what = option.valueName() == QLatin1String("ITEM")
                                     ? QStringLiteral("the name or the key of an item")
                                 : option.valueName() == QLatin1String("FOLDER") ? QStringLiteral("a folder")
                                                                                 : QStringLiteral("a state");
            return usageError(QStringLiteral("--%1 needs %2.").arg(option.names().constFirst(), what));
        }
    }

    // At most one mode is set by now, so this chain only picks which; the order matters only for
    // the options that go with a mode.
    if (m_parser.isSet(status)) {
        m_action = Action::ShowStatus;
        m_quiet = m_parser.isSet(quiet);
        m_json = m_parser.isSet(json);
    } else if (m_parser.isSet(list)) {
        m_action = Action::ListItems;
    } else if (m_parser.isSet(o.versions) || m_parser.isSet(o.prune)) {
        // --versions and --prune share the item field; dry-run was already checked to come only
        // with --prune.
        m_action = m_parser.isSet(o.versions) ? Action::ShowVersions : Action::Prune;
        m_versionsItem = m_parser.value(m_parser.isSet(o.versions) ? o.versions : o.prune);
        m_dryRun = m_parser.isSet(o.dryRun);
    } else if (m_parser.isSet(o.restore)) {
        if (!m_parser.isSet(o.to))
            return usageError(QStringLiteral("--restore needs --to FOLDER, the folder to restore into."));
        m_action = Action::Restore;
        m_restore.item = m_parser.value(o.restore);
        // Read before the program enters its data folder: a relative folder is one of the folder it was
        // started in, as the shell's user means it.
        m_restore.target = QDir(m_parser.value(o.to)).absolutePath();
        // The state is kept as typed apart from blanks at its ends; it is empty when --as-of is
        // left out.
        m_restore.asOf = m_parser.value(o.asOf).trimmed();
        m_restore.replace = m_parser.isSet(o.replace);
        // The NAMEs are every positional argument, since --restore allows any number of them; an
        // empty one, such as "", is refused.
        m_restore.names = m_parser.positionalArguments();
        if (m_restore.names.contains(QString()))
            return usageError(QStringLiteral("--restore: a NAME is empty."));
    } else if (m_parser.isSet(history)) {
        m_action = Action::ShowHistory;
        // value(0) gives an empty text when no item follows, the request for the runs of every
        // item.
        m_historyItem = m_parser.positionalArguments().value(0);
    } else if (!modes.isEmpty()) {
        m_backup.items = m_parser.values(backup);
        m_backup.groups = m_parser.values(group);
        m_backup.all = m_parser.isSet(all);
        // --backup-all cannot be narrowed: it is refused together with any item or group.
        if (m_backup.all && (!m_backup.items.isEmpty() || !m_backup.groups.isEmpty()))
            return usageError(QStringLiteral("--backup-all already backs up every item; it cannot be used "
                                             "with --backup or --backup-group."));
        // An empty value, as in --backup "", would name no item, so it is a usage error before
        // anything runs.
        if (m_backup.items.contains(QString()))
            return usageError(QStringLiteral("--backup needs the name or the key of an item."));
        if (m_backup.groups.contains(QString()))
            return usageError(QStringLiteral("--backup-group needs the name of a group."));
        m_action = Action::BackUp;
    }
}

// The action becomes UsageError, and the text is what the caller prints; a later call replaces the
// text.
void CommandLineOptions::usageError(const QString& text)
{
    m_action = Action::UsageError;
    m_errorText = text;
}

// Every action but opening the window counts as command-line mode, help, version and usage errors
// included, so none of them needs a display.
bool CommandLineOptions::isCommandLineMode() const
{
    return m_action != Action::OpenWindow;
}

// A hidden option is flagged so that the parser's own help leaves it out, and helpText filters on
// the same flag.
QCommandLineOption CommandLineOptions::addOption(const QStringList& names, const QString& description,
                                                 const QString& valueName, bool hidden)
{
    QCommandLineOption option(names, description, valueName);
    if (hidden)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    m_parser.addOption(option);
    m_options << option;
    return option;
}

// The left column is padded to the widest left column among the options shown. With "--restore
// ITEM" the widest, at 14 characters, every left column is padded to 14, followed by two blanks
// and the description.
QString CommandLineOptions::helpText() const
{
    QList<QCommandLineOption> shown;
    std::copy_if(
        m_options.cbegin(), m_options.cend(), std::back_inserter(shown),
        [](const QCommandLineOption& o) { return !(o.flags() & QCommandLineOption::HiddenFromHelp); });
    qsizetype width = 0;
    for (const QCommandLineOption& option : shown)
        width = std::max(width, optionColumn(option).size());

    QString text =
        QStringLiteral("Usage: vostral [OPTION]\n"
                       "\n"
                       "Keeps a catalogue of backup items and backs each one up into a ZIP archive.\n"
                       "Without an option it opens its main window. --list, --backup, --backup-group,\n"
                       "--backup-all, --history, --status, --versions, --restore and --prune work in\n"
                       "the terminal instead, without a display.\n"
                       "\n"
                       "Options:\n");
    for (const QCommandLineOption& option : shown)
        text += QStringLiteral("  %1  %2\n").arg(optionColumn(option), -int(width)).arg(option.description());
    text += QStringLiteral("\n"
                           "Exit status of the backup options: 0 every item backed up, 1 some files not\n"
                           "stored, 2 a usage error (such as an unknown item or group; nothing ran), 3 a\n"
                           "backup wrote nothing or the catalogue could not be used.\n"
                           "\n"
                           "Exit status of --status: 0 every item's last backup is OK and none is overdue,\n"
                           "1 an item's last backup stored only some files, or an item is overdue (never\n"
                           "backed up included), 3 an item's last backup wrote nothing or its archive was\n"
                           "found damaged, or the catalogue could not be used.\n"
                           "\n"
                           "Exit status of --versions, --restore and --prune: 0 done (every file restored),\n"
                           "1 the item has not been backed up yet, or some files could not be restored\n"
                           "(each is named), 2 a usage error (such as an unknown item or state; nothing\n"
                           "was done), 3 the archive or the catalogue could not be used.\n"
                           "\n"
                           "Vostral's own archiver keeps earlier states of each archive, as many as History\n"
                           "in Options says. vostral --versions Letters lists them;\n"
                           "  vostral --restore ITEM --to FOLDER [--as-of STATE] [--replace] [NAME...]\n"
                           "restores files as they were: vostral --restore Letters --to ~/Restored\n"
                           "--as-of 3 2026/a.txt brings a.txt of state 3 back into ~/Restored/2026/a.txt.\n");
    return text;
}

// Name and version are those the application holds, as setApplicationIdentity sets them, joined by
// one blank and ended by a newline.
QString CommandLineOptions::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
           QLatin1Char('\n');
}
