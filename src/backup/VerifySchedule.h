// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

class RunJournal;

/// When a backup is followed by a verify of its archive: when the item's newest verify that read the
/// archive (or is reading it now) began more than the set number of weeks ago, or there is none.
namespace VerifySchedule {

/// Whether a verify of the item is due at `now`, verifying every `weeks` weeks; never with 0 weeks.
bool isDue(const RunJournal& journal, qint64 itemId, int weeks, const QDateTime& now);

} // namespace VerifySchedule
