// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QLocale>
#include <QString>

#include <optional>

/// The short texts that tell how a run stands or ended, as the item list and the history show them:
/// "Running", "OK · 1,204 files · 212 MB → 81 MB · 4.1 s", "2 files not stored", "Failed: no space left
/// on device", "Cancelled", "Archiver could not be started", "Interrupted".
namespace RunSummary {

QString text(const RunRecord& run, const QLocale& locale = QLocale::system());

/// A verify's outcome as said beside a backup's: "verified OK", "verify: 1 entry damaged", "verify failed:
/// the archive is missing", "verifying", "verify cancelled".
QString verifyNote(const RunRecord& verify, const QLocale& locale = QLocale::system());

/// Whether a verify found the archive damaged or could not read it: a problem until a backup writes the
/// archive afresh.
bool verifyFoundProblem(const RunRecord& verify);

/// The item list's text of an item's runs: the last backup's text, with the verify's note beside it
/// ("2 files not stored; verify: 1 entry damaged"). Empty when there is neither.
QString itemText(const ItemRuns& runs, const QLocale& locale = QLocale::system());

/// The tip of an item's result: one line for the last backup and one for the last verify, each with when
/// it started ("Last backup, 02/03/2026 10:00: OK · 3 files").
QString itemTip(const ItemRuns& runs, const QLocale& locale = QLocale::system());

/// What a desktop notification says about a run that wrote nothing or only part of its archive.
struct Notice
{
    QString summary; ///< "Backup of Letters failed"
    QString body;    ///< the reason, or the files not stored
    bool critical = false;
};

/// The notice for a run that ended without writing its archive whole; nothing for any other run.
std::optional<Notice> notice(const RunRecord& run, const QList<RunProblem>& problems,
                             const QLocale& locale = QLocale::system());

/// The text of an item without any run and without a backup date.
QString neverBackedUp();

/// "4.1 s", "3 min 12 s", "2 h 05 min".
QString durationText(qint64 milliseconds, const QLocale& locale = QLocale::system());

/// "512 bytes", "4.5 KB", "212 MB" (units of 1024).
QString sizeText(qint64 bytes, const QLocale& locale = QLocale::system());

/// "1 file", "1,204 files".
QString filesText(qint64 files, const QLocale& locale = QLocale::system());

} // namespace RunSummary
