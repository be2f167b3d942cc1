#pragma once

#include <QList>
#include <QString>

/// A selected file that could not be stored, and why.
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

    QString archive;
    quint64 selected = 0; ///< files chosen by the mask and exclusions
    quint64 stored = 0;   ///< of those, files now in the archive
    quint64 reused = 0;   ///< of those, unchanged files whose stored data was kept
    quint64 kept = 0;     ///< other entries of the previous archive that were kept
    QList<FileProblem> problems;
    QString fatal; ///< why the archive was not written (empty when it was, or had nothing to do)
    bool written = false;

    int exitStatus() const
    {
        if (!fatal.isEmpty())
            return NotWritten;
        return problems.isEmpty() ? Success : SomeFilesMissing;
    }

    /// One or two lines that sum the run up.
    QString summary() const;
};
