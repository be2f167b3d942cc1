// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/Retention.h"
#include "zip/VersionRecord.h"

#include <string>
#include <vector>

/// What pruning an archive's states did, or would do.
struct PruneOutcome
{
    std::vector<RecordedState> removed; ///< the states dropped (their numbers, times and counts)
    bool compacted = false;             ///< the archive was written anew without the copies no state uses
    uint64_t freed = 0;                 ///< bytes the archive got shorter by
    uint64_t wouldFree = 0;             ///< bytes no kept state uses once the states are dropped
    std::string error;                  ///< why the record or the archive could not be written; empty
    std::string note;                   ///< something worth telling (compaction put off for want of space)
};

/// Drops the states of `record` that `policy` does not keep at `now` and writes the record anew; then, when
/// more than a quarter of the archive is copies no kept state uses, writes the archive anew without them.
/// With `dryRun` only tells what would go. Call it with the archive's folder locked.
PruneOutcome pruneStates(VersionRecord& record, const RetentionPolicy& policy, int64_t now,
                         const std::string& archive, bool dryRun = false);

/// Writes the archive anew with only the copies some kept state uses, and the record to match; the old
/// archive stays until both are complete on the disk.
bool compactArchive(VersionRecord& record, const std::string& archive, uint64_t& freed, std::string& error);
