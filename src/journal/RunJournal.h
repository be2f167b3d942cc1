// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Store;
struct ProcessIdentity;

/// The run journal: every run of every item (a backup, later a verify), from its start to its end, in
/// the tables "Runs" and "RunProblems" of the catalogue file, beside "Backups". It works on the file's
/// Store, as the Catalogue does, so its changes are as durable as the catalogue's; the runs of an item
/// are deleted with the item (Store::deleteItem). Errors are raised as VostralError.
///
/// Each run names the process that reports its end (its owner). A run that is still open while its
/// owner is gone can never end any more: settleAbandonedRuns marks it interrupted.
class RunJournal
{
public:
    explicit RunJournal(Store& store);

    /// Records a run about to start (state Starting) and returns its ID.
    qint64 beginRun(const NewRun& run, const ProcessIdentity& owner);
    /// Names the process that now reports the run's end. False when the run is no longer open.
    bool setOwner(qint64 runId, const ProcessIdentity& owner);
    /// The run's program runs. False when the run is no longer open (or gone with its item).
    bool markRunning(qint64 runId, qint64 archiverPid);
    /// Records the end of an open (or interrupted) run, its problems file by file and, when a backup
    /// wrote its archive and no later run of the item has written one, the run's stamp into the item's
    /// DATE and TIME: all in one transaction. False when the run is gone (its item was deleted) or
    /// had already ended.
    bool finishRun(qint64 runId, const RunEnd& end);

    std::optional<RunRecord> run(qint64 runId) const;
    QList<RunProblem> problems(qint64 runId) const;

    /// How many runs there are, of one item or of all.
    qint64 count(std::optional<qint64> itemId = std::nullopt) const;
    /// Newest first: at most `limit` runs of one item or of all, older than the run `beforeId` when one
    /// is given. A reader pages through any number of runs by passing the last ID it got.
    QList<RunRecord> page(std::optional<qint64> itemId, std::optional<qint64> beforeId, int limit) const;
    /// The newest run of each item that has one.
    QList<RunRecord> latestRunPerItem() const;
    /// How each item that has runs stands (see ItemRuns), in the order of the items' IDs.
    QList<ItemRuns> latestItemRuns() const;
    /// How one item stands.
    ItemRuns itemRuns(qint64 itemId) const;
    /// The start of the latest backup of each item that wrote its archive (whole or in part), by item ID.
    QHash<qint64, QDateTime> lastWrittenBackups() const;
    /// The state of each item's latest backup that began its work: runs that never began (the drive away,
    /// put off on battery) are passed over, so that they never hide how the last real one went.
    QHash<qint64, RunState> lastRanBackupStates() const;
    /// The runs changed since a change number (see RunRecord::change), oldest change first.
    QList<RunRecord> changedSince(qint64 change) const;
    /// The highest change number so far (0 with no runs). Change numbers only grow, also when runs are
    /// deleted, so a number once seen never comes again.
    qint64 lastChange() const;
    /// A number that moves when another connection (another process) has committed a change to the file.
    qint64 dataVersion() const;

    /// Marks open runs whose owner is gone as interrupted, and returns their IDs. In a catalogue that can
    /// only be read, they are shown as interrupted by this connection's reads instead, and nothing is
    /// written.
    QList<qint64> settleAbandonedRuns();

private:
    QList<ItemRuns> itemRunsOf(std::optional<qint64> itemId) const;

    Store& m_store;
};
