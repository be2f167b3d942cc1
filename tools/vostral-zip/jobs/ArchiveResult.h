// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// What a run of the archiver does.
enum class ArchiveOperation
{
    Add,      ///< store files in an archive
    Extract,  ///< write entries of an archive to a folder
    Test,     ///< read every entry and check its data
    Versions, ///< list the kept states of an archive that keeps its versions
    Prune,    ///< drop the kept states a retention policy does not keep
    Repair    ///< undo an interrupted run of an archive that keeps its versions
};

/// A selected file that could not be stored (or an entry that could not be extracted or is damaged), and
/// why.
struct FileProblem
{
    QString path;
    QString reason;
};

/// The outcome of one run of the archiver.
struct ArchiveResult
{
    enum ExitStatus
    {
        Success = 0,
        SomeFilesMissing = 1,
        UsageError = 2,
        NotWritten = 3
    };

    // The counts, for each operation:
    //   Add:     files the mask and exclusions chose / of those, now in the archive / of those, unchanged
    //            files whose stored data was kept / other entries of the previous archive that were kept.
    //   Extract: entries the patterns chose / of those, written / of those, already on disk as they are
    //            in the archive / of those, existing different files that were left as they were.
    //   Test:    entries the patterns chose / of those, found sound.
    ArchiveOperation operation = ArchiveOperation::Add;
    QString archive;
    QString target; ///< Extract: the folder written into
    quint64 selected = 0;
    quint64 stored = 0;
    quint64 reused = 0;
    quint64 kept = 0;
    quint64 folders = 0; ///< Add: empty folders whose folder entries are in the archive
    QList<FileProblem> problems;
    /// Add: unchanged files whose previous entry was found damaged, and which were stored afresh.
    QList<FileProblem> repaired;
    /// Why the run did not go through: the archive was not written (Add), could not be read, or the run
    /// was cancelled. Empty when it went through.
    QString fatal;
    /// The cause in a few words, for a one-line summary ("No space left on device"); empty when it went
    /// through.
    QString reason;
    /// Add: the new archive is in place. Extract, Test: the run went through every selected entry.
    bool written = false;
    bool cancelled = false;
    /// Add: the mask and the exclusions chose no file, so there was nothing to back up (`fatal` says where
    /// matching files are, if any), and `previousKept` tells whether an archive from earlier runs is there.
    bool nothingSelected = false;
    bool previousKept = false;
    quint64 bytesRead = 0;    ///< bytes of the selected files that were read
    quint64 bytesWritten = 0; ///< size of the archive written (0 when none was)
    /// Add: nothing changed since the archive was written, so it was left untouched (`written` is then
    /// true as well: the archive holds what the run would have written).
    bool unchanged = false;
    /// Why the written archive may not have reached the disk yet (its folder could not be flushed after
    /// the new archive took the old one's place); empty when it did.
    QString unconfirmed;
    /// Add, for an archive that keeps its versions: the number of the state the run recorded (0: none).
    quint64 state = 0;
    /// Something the account of the run should say besides (a repaired interruption, states pruned).
    QStringList notes;

    /// 1 also when the archive was written but could not be confirmed on the disk: the caller counts it as
    /// written, and the message says what is in doubt.
    int exitStatus() const
    {
        if (!fatal.isEmpty())
            return NotWritten;
        return problems.isEmpty() && unconfirmed.isEmpty() ? Success : SomeFilesMissing;
    }

    /// One or two lines that sum the run up.
    QString summary() const;

private:
    QString addSummary() const;
    QString extractSummary() const;
    QString testSummary() const;
};
