// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

/// The program's command line: what one start is asked to do. Reading it needs no application object, so
/// that --help and --version answer without a display.
class CommandLineOptions
{
public:
    enum class Action
    {
        OpenWindow,   ///< no option: the main window
        ShowHelp,     ///< --help
        ShowVersion,  ///< --version
        ShowPaths,    ///< --paths (hidden): where this start finds its files, for tests and support
        ListItems,    ///< --list: the items with their keys, groups and last outcomes
        BackUp,       ///< --backup, --backup-group, --backup-all: backups one after the other
        ShowHistory,  ///< --history [ITEM]: the journal of runs
        ShowStatus,   ///< --status [--quiet] [--json]: how every item stands, for scripts and monitors
        ShowVersions, ///< --versions ITEM: the earlier states its archive keeps
        Restore,      ///< --restore ITEM --to FOLDER [--as-of STATE] [--replace] [NAME...]
        Prune,        ///< --prune ITEM [--dry-run]: drops the states the policy does not keep
        CheckOverdue, ///< --check-overdue (hidden): the daily timer's look for items not backed up for a
                      ///< while
        UsageError    ///< a command line the program cannot act on; errorText() says why
    };

    /// The items that --backup, --backup-group and --backup-all name, as typed.
    struct BackupRequest
    {
        QStringList items;  ///< names or keys ("I12"), in the order given
        QStringList groups; ///< group names, in the order given
        bool all = false;
        /// Started by the schedule (hidden --scheduled): the battery rule may put it off.
        bool scheduled = false;
        /// --backup-due (hidden): the items of the schedule that are due (DueBackups), as the backup
        /// drive's own service asks when the drive is plugged in.
        bool due = false;
    };

    /// What --restore asks for.
    struct RestoreRequest
    {
        QString item;   ///< name or key
        QString target; ///< --to: the folder restored into
        QString asOf;   ///< --as-of: a state's number or "YYYY-MM-DD HH:MM"; empty for the newest
        bool replace = false;
        QStringList names; ///< the files or folders to restore, as typed; empty for all
    };

    /// Exit status of a start whose command line was a usage error.
    static constexpr int UsageErrorStatus = 2;

    /// Reads the arguments, the program's own name first.
    explicit CommandLineOptions(const QStringList& arguments);

    Action action() const { return m_action; }
    /// Whether this start works in the terminal and never opens or hands over to a window.
    bool isCommandLineMode() const;
    BackupRequest backupRequest() const { return m_backup; }
    /// The item whose runs --history shows; empty for every item.
    QString historyItem() const { return m_historyItem; }
    /// The item of --versions or --prune.
    QString versionsItem() const { return m_versionsItem; }
    RestoreRequest restoreRequest() const { return m_restore; }
    /// --prune: only tell what would be removed.
    bool dryRun() const { return m_dryRun; }
    /// --status: print nothing, only end with the status.
    bool quiet() const { return m_quiet; }
    /// --status: one JSON document instead of columns.
    bool json() const { return m_json; }
    /// The catalogue file named on the command line (hidden --catalogue); empty for the one the settings
    /// name.
    QString cataloguePath() const { return m_cataloguePath; }
    /// What is wrong with the command line, in one line, for a usage error.
    QString errorText() const { return m_errorText; }

    /// The text of --help: usage, what the program does, and every option that is not hidden.
    QString helpText() const;
    /// The text of --version: the program's title and version.
    static QString versionText();

private:
    QCommandLineOption addOption(const QStringList& names, const QString& description,
                                 const QString& valueName = QString(), bool hidden = false);

    QCommandLineParser m_parser;
    QList<QCommandLineOption> m_options;
    /// The options of the modes, as readModes needs them.
    struct Modes
    {
        QCommandLineOption list, backup, group, all, history, status, quiet, json, versions, restore, to,
            asOf, replace, prune, dryRun;
    };
    void readModes(const Modes& o);
    void usageError(const QString& text);

    Action m_action = Action::OpenWindow;
    QString m_errorText;
    BackupRequest m_backup;
    QString m_historyItem;
    QString m_versionsItem;
    RestoreRequest m_restore;
    bool m_dryRun = false;
    bool m_quiet = false;
    bool m_json = false;
    QString m_cataloguePath;
};
