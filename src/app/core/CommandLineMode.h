// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <functional>

class Catalogue;
class CommandLineOptions;

/// What the program does when it is started to work in a terminal instead of its window: --list, --history,
/// --status, the backups of --backup, --backup-group and --backup-all, and the earlier states of an item's
/// archive (--versions, --restore, --prune: VersionCommands). Backups are the window's own (the
/// same settings, command line and journal), run one after the other, each supervised by this process with
/// the archiver's output on this process's own output. Nothing here needs a display.
class CommandLineMode
{
public:
    /// Exit statuses a script can test.
    enum Status
    {
        AllOk = 0,          ///< every run wrote its archive whole (or there was nothing to do)
        FilesNotStored = 1, ///< every run wrote its archive, but some files are not in it
        UsageError = 2,     ///< the command line, an item or a group is wrong; nothing ran
        NothingWritten = 3, ///< a run wrote nothing, or the catalogue could not be used
    };

    /// Writes to the given streams: results and lists to out, errors to err.
    explicit CommandLineMode(Catalogue& catalogue, std::FILE* out = stdout, std::FILE* err = stderr);

    /// Carries out what the options ask for; returns the exit status.
    int run(const CommandLineOptions& options);

    /// The items with their keys, groups and last outcomes, one line each, in columns.
    int list();
    /// The runs of the journal, newest first: of every item, or of the item named (by name or key).
    int history(const QString& item);
    /// How every item stands (the age of its last good backup, how its last run ended), as columns, as one
    /// JSON document, or not at all; returns the worst item's level (ItemStatus::Level), NothingWritten
    /// for a catalogue that cannot be read. `now` is the clock's time unless a test gives one.
    int status(bool quiet, bool json, const QDateTime& now = QDateTime::currentDateTimeUtc());
    /// The daily check: one desktop notification a day naming the items that are overdue (see
    /// OverdueCheck). Returns AllOk, whatever it found; NothingWritten for a catalogue that cannot be read.
    int checkOverdue(const QDateTime& now = QDateTime::currentDateTimeUtc());
    /// Backs up the items named, then the items of the groups named (or every item), one after the other.
    /// A scheduled run is first put off while the battery rule holds it back (BatteryDeferral).
    int backUp(const QStringList& items, const QStringList& groups, bool all, bool scheduled = false);
    /// Backs up the items of the schedule that are due at `now` (DueBackups), and nothing else.
    /// As the drive's service starts it (`scheduled`), the battery rule may put them off first.
    int backUpDue(const QDateTime& now = QDateTime::currentDateTimeUtc(), bool scheduled = false);

private:
    /// Marks the open runs whose supervisor is gone as interrupted, unless the catalogue can only be read.
    void settleAbandonedRuns();
    void write(std::FILE* stream, const QString& text) const;

    Catalogue& m_catalogue;
    std::FILE* m_out;
    std::FILE* m_err;
};

/// Opens the catalogue that the settings name and runs the options in it; a catalogue that cannot be opened
/// is reported on err and gives NothingWritten.
int runCommandLineMode(const CommandLineOptions& options);
