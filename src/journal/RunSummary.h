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
