// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveResult.h"

class ProgressSink;

/// One run of the archiver on an archive: adding files, extracting entries or testing them.
class ArchiveJob
{
public:
    virtual ~ArchiveJob() = default;

    /// Does the work and reports to `sink` (from the calling thread).
    virtual ArchiveResult run(ProgressSink& sink) = 0;
    /// Asks a running `run` to stop as soon as it safely can. Thread-safe.
    virtual void cancel() = 0;
};
