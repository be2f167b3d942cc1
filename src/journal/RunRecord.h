// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// How a run stands or ended. The journal stores the lower-case words of runStateText.
enum class RunState
{
    Starting,     ///< recorded, its program not yet started
    Running,      ///< its program runs
    Ok,           ///< done, everything written
    Partial,      ///< written, but some files could not be stored
    Failed,       ///< nothing written
    Cancelled,    ///< stopped by the user; nothing written
    NotStarted,   ///< its program could not be started
    Interrupted,  ///< its end was never reported and whoever watched it is gone (a crash, a restart)
    DriveMissing, ///< not run: the removable drive that holds the backup folder was not there; nothing
                  ///< written
    Deferred,     ///< not run yet, by a rule (on battery); made up later; nothing written
};

/// The word the journal stores for a state, and back (an unknown word reads as Failed).
QString runStateText(RunState state);
RunState runStateFromText(const QString& text);

/// Whether a run in this state may still end.
inline bool isOpen(RunState state)
{
    return state == RunState::Starting || state == RunState::Running;
}

/// Whether a run in this state never began its work: it says nothing of how the item's archive stands.
inline bool wasNotRun(RunState state)
{
    return state == RunState::DriveMissing || state == RunState::Deferred;
}

/// Whether a run in this state left its archive written, wholly or in part.
inline bool wroteArchive(RunState state)
{
    return state == RunState::Ok || state == RunState::Partial;
}

/// What a run is: the journal keeps one text per kind, so that later kinds need no change of the table.
namespace RunKind {
inline const QString Backup = QStringLiteral("backup");
inline const QString Verify = QStringLiteral("verify");
} // namespace RunKind

/// A file the archiver could not store, and why, in its own words.
struct RunProblem
{
    QString path;
    QString reason;

    bool operator==(const RunProblem&) const = default;
};

/// How a run ended, as its supervisor observed it.
struct RunEnd
{
    RunState state = RunState::Failed;
    QDateTime ended;
    std::optional<int> exitStatus;
    std::optional<qint64> filesSelected;
    std::optional<qint64> filesStored;
    std::optional<qint64> filesNotStored;
    std::optional<qint64> bytesRead;
    std::optional<qint64> bytesWritten;
    QString archive; ///< the archive the archiver named, when it named one
    /// Why nothing or only part was written, short ("no space left on device").
    QString reason;
    /// What the archiver itself said (the end of its output), when it was kept.
    QString output;
    QList<RunProblem> problems;
};

/// The end of a run that has not ended yet: its state Starting, nothing else known.
inline RunEnd startingEnd()
{
    RunEnd end;
    end.state = RunState::Starting;
    return end;
}

/// One row of the journal: what the run is, and how it stands or ended (its end's state is Starting or
/// Running while it is open, and its end's moment invalid then).
struct RunRecord
{
    qint64 id = 0;
    qint64 itemId = 0;
    QString itemName; ///< the item's name now (runs of a deleted item are deleted with it)
    QString kind = RunKind::Backup;
    QDateTime started; ///< UTC
    /// The texts that go into the item's DATE and TIME when this run writes its archive: the moment of
    /// the start, as the user's own date and time forms showed it.
    QString stampDate;
    QString stampTime;
    QString program;
    QString argumentText;
    qint64 archiverPid = 0;
    /// Counts up with every change of any run, so that a reader can ask for what changed since.
    qint64 change = 0;
    /// How it stands: the state, and once it has ended, what its supervisor recorded (end.ended is UTC and
    /// invalid for an interrupted run; end.archive is the archive named at the start unless the archiver
    /// named another; the problems are read apart, by RunJournal::problems).
    RunEnd end = startingEnd();

    std::optional<qint64> durationMs() const
    {
        if (!started.isValid() || !end.ended.isValid())
            return std::nullopt;
        return started.msecsTo(end.ended);
    }
};

/// How an item stands: its last backup, and the last verify of the archive that backup (or, when it wrote
/// nothing, an earlier one) left. A verify of an archive that a later backup has written afresh says nothing
/// of that archive any more, and is left out.
struct ItemRuns
{
    qint64 itemId = 0;
    std::optional<RunRecord> backup;
    std::optional<RunRecord> verify;
};

/// What a new run records before its program is started.
struct NewRun
{
    qint64 itemId = 0;
    QString kind = RunKind::Backup;
    QDateTime started;
    QString stampDate;
    QString stampTime;
    QString program;
    QString argumentText;
    QString archive;
};
