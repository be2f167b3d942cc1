// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QIcon>
#include <QString>

/// How an item's last run stands, as a picture: one per outcome, told apart by shape as well as colour.
enum class RunOutcome : quint8
{
    Unknown, ///< backed up before runs were kept: nothing to show
    NeverBackedUp,
    Running,
    Ok,
    Partial,
    Failed, ///< also a run whose archiver could not be started
    Cancelled,
    Interrupted,
    Overdue, ///< the last backup that wrote the archive is older than the limit of the Options
    NotRun,  ///< the last backup did not run: its drive was not there, or it was put off (on battery)
};

RunOutcome runOutcome(RunState state);
/// The picture of an item: its last backup's outcome, made worse by a verify that found its archive
/// damaged (partial) or unreadable (failed); a verify alone never makes it look better.
RunOutcome runOutcome(const ItemRuns& runs);

inline constexpr int RunOutcomeCount = 10;

/// The picture of an item whose archive was last written too long ago: the overdue warning, unless the
/// outcome already warns as much or more (files not stored, failed) or a run is at work.
RunOutcome withOverdue(RunOutcome outcome);

/// The outcome's picture; none for Unknown.
QIcon runOutcomeIcon(RunOutcome outcome);
/// A picture with the outcome's picture in its lower right corner; the picture alone for Unknown.
QIcon runOutcomeBadged(const QIcon& base, RunOutcome outcome);
