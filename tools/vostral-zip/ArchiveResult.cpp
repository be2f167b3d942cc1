/*
 * Turns one run's outcome into text for the user. A fatal reason comes first. Next comes a run
 * that wrote nothing, with or without unreadable files. Otherwise it is a line of counts with
 * optional parts for unchanged and kept entries.
 */
#include "ArchiveResult.h"

QString ArchiveResult::summary() const
{
    if (!fatal.isEmpty())
        return QStringLiteral(
                   "The archive %1 was not written: %2\nThe previous archive, if any, is unchanged.")
            .arg(archive, fatal);
    if (!written) {
        if (problems.isEmpty())
            return QStringLiteral("No file matches the source; the archive %1 was not touched.").arg(archive);
        return QStringLiteral(
                   "No file could be stored; the archive %1 was not touched. %2 could not be read.")
            .arg(archive)
            .arg(problems.size());
    }
    // For stored 2, selected 3, reused 1 and kept 0, with archive A.zip, this gives "Stored 2 of 3
    // files in A.zip (1 unchanged).".
    QString text = QStringLiteral("Stored %1 of %2 files in %3").arg(stored).arg(selected).arg(archive);
    if (reused)
        text += QStringLiteral(" (%1 unchanged)").arg(reused);
    text += QLatin1Char('.');
    if (kept)
        text += QStringLiteral(" Kept %1 other entries of the archive.").arg(kept);
    if (!problems.isEmpty())
        text += problems.size() == 1 ? QStringLiteral("\n1 file could not be stored:")
                                     : QStringLiteral("\n%1 files could not be stored:").arg(problems.size());
    return text;
}
