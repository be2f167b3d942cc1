// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveResult.h"

#include <QString>

/// Receives the progress of a run. The archiver calls it from its own thread, often; implementations
/// throttle what they show.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;

    /// A note about the run before the work starts (for example, waiting for another run).
    virtual void note(const QString& text) = 0;
    /// The selection is known.
    virtual void started(const QString& archive, quint64 files, quint64 bytes) = 0;
    /// Work done so far, and the file being worked on.
    virtual void progress(quint64 filesDone, quint64 bytesDone, const QString& currentFile) = 0;
    /// A selected file that cannot be stored.
    virtual void problem(const FileProblem& problem) = 0;
    /// The run is over.
    virtual void finished(const ArchiveResult& result) = 0;
};
