// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"
#include "journal/RunSummary.h"

#include <QString>

#include <functional>
#include <optional>

class Catalogue;

/// Carries out one run that the journal holds as starting: starts its program with exactly the recorded
/// argument text (no shell), records at once whether it started, waits for its end, and records how it
/// ended: vostral-zip's result (handed over through VOSTRAL_ZIP_RESULT) or, for any other archiver, its
/// exit status. A backup that wrote its archive stamps the item in the same transaction; a run that wrote
/// nothing or only part raises a desktop notification. The process that calls supervise is the run's
/// owner while it waits: the run counts as interrupted once that process is gone without an end.
///
/// A backup by Vostral's own archiver keeps the archive's earlier states (as History in Options says), and
/// when it wrote its archive and the item's last verify is older than the weeks set there (or there is
/// none), a verify of the archive follows in the same supervisor, recorded as a run of its own.
///
/// vostral-run is this class in a process of its own, so that a run started from the window goes on
/// after the window closes; a process without a window can call it directly and wait.
class RunSupervisor
{
public:
    /// Whether the run's program started.
    struct Start
    {
        bool started = false;
        qint64 processId = 0;
        QString message; ///< why it did not start: the program path and the system's reason
    };

    struct Options
    {
        /// The program's output goes to this process's own output (a terminal) instead of the journal.
        bool forwardOutput = false;
        /// Nobody waits at the run (one of a batch): the archiver's window closes by itself after any end,
        /// so that the next run never waits for someone to close it.
        bool unattended = false;
        /// Told as soon as it is known whether the program started.
        std::function<void(const Start&)> onStart;
        /// Shows the notice of a run that wrote nothing or only part; by default a desktop notification.
        std::function<void(const RunSummary::Notice&)> notify;
    };

    explicit RunSupervisor(Catalogue& catalogue);

    /// Blocks (running a local event loop) until the run has ended and its end is recorded, and returns
    /// the run as the journal then holds it; nothing when the run is not in the journal (its item was
    /// deleted). A run that is not open is left as it is.
    std::optional<RunRecord> supervise(qint64 runId, const Options& options);

    /// Removes the handover folders ("Vostral-XXXXXX", holding the archiver's result and output) that runs
    /// left in `tempFolder` when their supervisor was killed: only folders owned by `ownerId` that name
    /// their supervisor, once it is known to be gone, and only while they hold nothing but a run's files.
    /// Returns how many were removed.
    static int removeStaleHandovers(const QString& tempFolder, uint ownerId);

    /// How much of the end of a program's output the journal keeps.
    static constexpr qsizetype KeptOutput = 64 * 1024;

private:
    bool record(qint64 runId, const RunEnd& end);
    /// Verifies the archive a backup wrote when a verify is due (VerifySchedule), and waits for its end.
    void verifyWhenDue(const RunRecord& backup, const Options& options);

    Catalogue& m_catalogue;
};
