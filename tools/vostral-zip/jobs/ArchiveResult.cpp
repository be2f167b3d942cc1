// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ArchiveResult.h"

namespace {

// The singular form is used only for exactly 1, so 0 gives "0 entries" and 3 gives "3 entries".
QString count(quint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString problemsHeader(qsizetype n, const char* what)
{
    // Starts on a new line and ends with a colon. For example, 2 gives "\n2 entries could not be
    // extracted:".
    return QStringLiteral("\n%1 %2:").arg(count(quint64(n), "entry", "entries"), QLatin1String(what));
}

} // namespace

QString ArchiveResult::summary() const
{
    // Versions, Prune and Repair all fall through to addSummary.
    QString text = operation == ArchiveOperation::Extract ? extractSummary()
                   : operation == ArchiveOperation::Test  ? testSummary()
                                                          : addSummary();
    // The history line is added only when the run went through.
    if (state > 0 && fatal.isEmpty())
        text += QStringLiteral("\nRecorded as state %1 of the archive's history.").arg(state);
    // Each note is trimmed, and blank notes are skipped.
    for (const QString& note : notes)
        if (!note.trimmed().isEmpty())
            text += QLatin1Char('\n') + note.trimmed();
    return text;
}

QString ArchiveResult::addSummary() const
{
    // Checked before `fatal`, because in this case `fatal` holds the explanation of where matching
    // files are rather than a failure.
    if (nothingSelected)
        return fatal + QLatin1Char('\n') +
               (previousKept
                    ? QStringLiteral("The archive %1 was left as it is: it holds earlier backups only.")
                          .arg(archive)
                    : QStringLiteral("No archive was written."));
    if (!fatal.isEmpty())
        return QStringLiteral(
                   "The archive %1 was not written: %2\nThe previous archive, if any, is unchanged.")
            .arg(archive, fatal);
    // Reached without a fatal error only when every selected file failed, so the count is that of
    // `problems`.
    if (!written) {
        return QStringLiteral(
                   "No file could be stored; the archive %1 was not touched. %2 could not be read.")
            .arg(archive)
            .arg(problems.size());
    }
    const QString emptyFolders =
        folders ? QStringLiteral(" and ") + count(folders, "empty folder", "empty folders") : QString();
    // Appended at the very end and left ending with a colon.
    const QString cannotStore = problems.isEmpty() ? QString()
                                : problems.size() == 1
                                    ? QStringLiteral("\n1 file could not be stored:")
                                    : QStringLiteral("\n%1 files could not be stored:").arg(problems.size());
    if (unchanged) {
        // With 3 stored out of 5 selected, this gives "3 of 5 selected files". The verb is "is"
        // only for exactly one file and no folders.
        const QString what = stored == selected
                                 ? count(selected, "selected file", "selected files")
                                 : QStringLiteral("%1 of %2 selected files").arg(stored).arg(selected);
        return QStringLiteral(
                   "Nothing changed: %1%2 %3 already in %4 as they are now, so the archive was left "
                   "untouched.")
                   .arg(what, emptyFolders, QLatin1String(stored == 1 && !folders ? "is" : "are"), archive) +
               cannotStore;
    }
    // For example: "Stored 4 of 5 files and 1 empty folder in A.zip (2 unchanged)."
    QString text =
        QStringLiteral("Stored %1 of %2 files%3 in %4").arg(stored).arg(selected).arg(emptyFolders, archive);
    if (reused)
        text += QStringLiteral(" (%1 unchanged)").arg(reused);
    text += QLatin1Char('.');
    if (kept)
        text += QStringLiteral(" Kept %1 other entries of the archive.").arg(kept);
    if (!repaired.isEmpty()) {
        text +=
            repaired.size() == 1
                ? QStringLiteral("\nThe stored copy of 1 unchanged file was damaged; it was stored afresh:")
                : QStringLiteral("\nThe stored copies of %1 unchanged files were damaged; they were stored "
                                 "afresh:")
                      .arg(repaired.size());
        // Each repaired file gets its own indented line with its path and reason.
        for (const FileProblem& r : repaired)
            text += QStringLiteral("\n  %1: %2").arg(r.path, r.reason);
    }
    if (!unconfirmed.isEmpty())
        text +=
            QStringLiteral("\nThe new archive is in place, but it could not be confirmed on the disk (%1); "
                           "a power cut soon after could still bring back the previous archive.")
                .arg(unconfirmed);
    return text + cannotStore;
}

QString ArchiveResult::extractSummary() const
{
    QString text;
    if (!fatal.isEmpty()) {
        // After a fatal error only the count written so far is added, with none of the other
        // counts.
        text = QStringLiteral("The extraction from %1 stopped: %2").arg(archive, fatal);
        if (stored)
            text += QStringLiteral("\n%1 written before that %2 complete.")
                        .arg(count(stored, "entry", "entries"), QLatin1String(stored == 1 ? "is" : "are"));
        return text;
    }
    // For example: "Extracted 2 of 3 entries from A.zip to T".
    text = QStringLiteral("Extracted %1 of %2 from %3 to %4")
               .arg(stored)
               .arg(count(selected, "entry", "entries"), archive, target);
    if (reused)
        text += QStringLiteral(" (%1 already there)").arg(reused);
    text += QLatin1Char('.');
    if (kept)
        text += kept == 1
                    ? QStringLiteral(" 1 existing file that differs was left as it was.")
                    : QStringLiteral(" %1 existing files that differ were left as they were.").arg(kept);
    if (!problems.isEmpty())
        text += problemsHeader(problems.size(), "could not be extracted");
    return text;
}

QString ArchiveResult::testSummary() const
{
    if (!fatal.isEmpty())
        return QStringLiteral("The archive %1 could not be tested: %2").arg(archive, fatal);
    QString text = QStringLiteral("Tested %1 in %2: ").arg(count(selected, "entry", "entries"), archive);
    if (problems.isEmpty())
        return text + QStringLiteral("no errors.");
    // `stored` counts the sound entries, and the damaged ones are counted from `problems`.
    return text + QStringLiteral("%1 sound, %2 damaged or unreadable:").arg(stored).arg(problems.size());
}
