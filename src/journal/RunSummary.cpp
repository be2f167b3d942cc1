// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/RunSummary.h"

namespace RunSummary {

namespace {

const QString Dot = QStringLiteral(" \u00B7 ");
const QString Arrow = QStringLiteral(" \u2192 ");

} // namespace

QString neverBackedUp()
{
    return QStringLiteral("Never backed up");
}

// Traced: 4100 ms gives "4.1 s"; 192000 ms gives 192 s and "3 min 12 s"; 7500000 ms gives 7500 s,
// 2 h and 300/60 = 5, which is padded to "2 h 05 min".
QString durationText(qint64 milliseconds, const QLocale& locale)
{
    if (milliseconds < 60000)
        return locale.toString(double(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
    // Integer division drops the leftover milliseconds, so the minute and hour forms show whole
    // seconds without rounding.
    const qint64 seconds = milliseconds / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString sizeText(qint64 bytes, const QLocale& locale)
{
    // One decimal while a number is small, none once it has two digits: "4.5 KB", "81 MB".
    double value = double(bytes);
    // This loop only finds the number as it will be shown, to choose the precision;
    // formattedDataSize does its own scaling to units of 1024.
    while (value >= 1024.0)
        value /= 1024.0;
    // 4608 bytes divides once to 4.5, so one decimal and "4.5 KB". 84934656 bytes reaches 81, so
    // none. Under 1024 bytes there is never a decimal.
    const int precision = bytes >= 1024 && value < 10.0 ? 1 : 0;
    return locale.formattedDataSize(bytes, precision, QLocale::DataSizeTraditionalFormat);
}

QString filesText(qint64 files, const QLocale& locale)
{
    return locale.toString(files) + (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

namespace {

/// A verify reads the archive and writes nothing: its texts count entries found sound or damaged.
std::optional<QString> verifyText(const RunRecord& run, const QLocale& locale)
{
    // The plural depends only on n being exactly 1, so 0 reads "0 entries".
    auto entries = [&locale](qint64 n) {
        return locale.toString(n) + (n == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
    };
    // Running, Cancelled and the other states return nothing here, so text() falls back to its
    // general wording for them.
    switch (run.end.state) {
    case RunState::Ok: {
        QString text = QStringLiteral("Verified OK");
        // For a verify, filesStored holds the count of entries found sound.
        if (run.end.filesStored)
            text += Dot + entries(*run.end.filesStored);
        if (const auto ms = run.durationMs())
            text += Dot + durationText(*ms, locale);
        return text;
    }
    case RunState::Partial:
        if (run.end.filesNotStored)
            return entries(*run.end.filesNotStored) + QStringLiteral(" damaged");
        return QStringLiteral("Damaged entries");
    case RunState::Failed:
        return run.end.reason.isEmpty() ? QStringLiteral("Verify failed")
                                        : QStringLiteral("Verify failed: ") + run.end.reason;
    default:
        return std::nullopt;
    }
}

} // namespace

QString text(const RunRecord& run, const QLocale& locale)
{
    // A verify in a state that verifyText leaves open falls through to the backup wording below.
    if (run.kind == RunKind::Verify)
        if (const auto verify = verifyText(run, locale))
            return *verify;
    switch (run.end.state) {
    case RunState::Starting:
    case RunState::Running:
        return QStringLiteral("Running");
    case RunState::Ok: {
        QString text = QStringLiteral("OK");
        if (run.end.filesStored)
            text += Dot + filesText(*run.end.filesStored, locale);
        // Sizes are shown only when both counts are known. Read 0 and written 84934656 gives
        // "archive 81 MB"; otherwise it is "read → written".
        if (run.end.bytesRead && run.end.bytesWritten) {
            // A run that read no file (nothing changed in an archive that keeps its versions) did not
            // turn 0 bytes into the archive: it names the archive's size alone.
            text += *run.end.bytesRead == 0
                        ? Dot + QStringLiteral("archive ") + sizeText(*run.end.bytesWritten, locale)
                        : Dot + sizeText(*run.end.bytesRead, locale) + Arrow +
                              sizeText(*run.end.bytesWritten, locale);
        }
        // The duration is left out while either moment is invalid, as for an interrupted run.
        if (const auto ms = run.durationMs())
            text += Dot + durationText(*ms, locale);
        return text;
    }
    case RunState::Partial:
        if (run.end.filesNotStored)
            return filesText(*run.end.filesNotStored, locale) + QStringLiteral(" not stored");
        return QStringLiteral("Some files not stored");
    case RunState::Failed:
        return run.end.reason.isEmpty() ? QStringLiteral("Failed")
                                        : QStringLiteral("Failed: ") + run.end.reason;
    case RunState::Cancelled:
        return QStringLiteral("Cancelled");
    case RunState::NotStarted:
        return QStringLiteral("Archiver could not be started");
    case RunState::Interrupted:
        return QStringLiteral("Interrupted");
    case RunState::DriveMissing:
        return run.end.reason.isEmpty() ? QStringLiteral("Drive not present")
                                        : QStringLiteral("Drive not present: ") + run.end.reason;
    case RunState::Deferred:
        return run.end.reason.isEmpty() ? QStringLiteral("Deferred")
                                        : QStringLiteral("Deferred: ") + run.end.reason;
    }
    // Reached only for a value outside the enumerators, since every state returns above.
    return {};
}

QString verifyNote(const RunRecord& verify, const QLocale& locale)
{
    switch (verify.end.state) {
    case RunState::Starting:
    case RunState::Running:
        return QStringLiteral("verifying");
    case RunState::Ok:
        return QStringLiteral("verified OK");
    case RunState::Partial:
    case RunState::Failed: {
        // text() sends a verify through verifyText, giving "1 entry damaged" or "Verify failed:
        // reason". The first letter is lowered so the note can follow a backup's text.
        const QString text = RunSummary::text(verify, locale);
        // A Partial text names only damage, so "verify: " is prefixed to say what was damaged. A
        // Failed text already starts with "Verify".
        return verify.end.state == RunState::Partial
                   ? QStringLiteral("verify: ") + text.left(1).toLower() + text.mid(1)
                   : text.left(1).toLower() + text.mid(1);
    }
    case RunState::Cancelled:
        return QStringLiteral("verify cancelled");
    case RunState::NotStarted:
        return QStringLiteral("verify not started");
    case RunState::Interrupted:
        return QStringLiteral("verify interrupted");
    case RunState::DriveMissing:
        return QStringLiteral("verify: drive not present");
    case RunState::Deferred:
        return QStringLiteral("verify deferred");
    }
    return {};
}

bool verifyFoundProblem(const RunRecord& verify)
{
    return verify.end.state == RunState::Partial || verify.end.state == RunState::Failed;
}

QString itemText(const ItemRuns& runs, const QLocale& locale)
{
    // With no verify, the backup's own text is used, or an empty string when there is neither.
    if (!runs.verify)
        return runs.backup ? text(*runs.backup, locale) : QString();
    const QString note = verifyNote(*runs.verify, locale);
    // With no backup, the note stands alone, so its first letter is raised: "verified OK" becomes
    // "Verified OK".
    if (!runs.backup)
        return note.left(1).toUpper() + note.mid(1);
    return text(*runs.backup, locale) + QStringLiteral("; ") + note;
}

QString itemTip(const ItemRuns& runs, const QLocale& locale)
{
    auto when = [&locale](const RunRecord& run) {
        // The start is shown in local time, and the ", when" part is left out when the start is
        // invalid.
        return run.started.isValid()
                   ? QStringLiteral(", ") + locale.toString(run.started.toLocalTime(), QLocale::ShortFormat)
                   : QString();
    };
    QStringList lines;
    if (runs.backup)
        lines << QStringLiteral("Last backup%1: %2").arg(when(*runs.backup), text(*runs.backup, locale));
    if (runs.verify)
        lines << QStringLiteral("Last verify%1: %2").arg(when(*runs.verify), text(*runs.verify, locale));
    return lines.join(QLatin1Char('\n'));
}

std::optional<Notice> notice(const RunRecord& run, const QList<RunProblem>& problems, const QLocale& locale)
{
    // A backup reads "Backup of Letters"; any other kind has its stored word capitalised, so
    // "verify" gives "Verify of Letters".
    const QString what = (run.kind == RunKind::Backup
                              ? QStringLiteral("Backup of %1")
                              : QStringLiteral("%1 of %2").arg(run.kind.left(1).toUpper() + run.kind.mid(1)))
                             .arg(run.itemName);
    const QString archive =
        run.end.archive.isEmpty() ? QString() : QStringLiteral("\nArchive: %1").arg(run.end.archive);
    switch (run.end.state) {
    case RunState::Partial: {
        QStringList lines;
        // At most three problems are listed. With five, three lines are followed by "and 2 more".
        for (qsizetype i = 0; i < problems.size() && i < 3; ++i)
            lines << QStringLiteral("%1: %2").arg(problems.at(i).path, problems.at(i).reason);
        if (problems.size() > 3)
            lines << QStringLiteral("and %1 more").arg(locale.toString(problems.size() - 3));
        // A partial run is not marked critical: its archive was still written in part.
        return Notice{what + QStringLiteral(": ") + text(run, locale),
                      lines.join(QLatin1Char('\n')) + archive, false};
    }
    case RunState::Failed:
        // Failed, NotStarted and Interrupted are the critical notices.
        return Notice{what + QStringLiteral(" failed"),
                      (run.end.reason.isEmpty() ? QStringLiteral("Nothing was written.") : run.end.reason) +
                          archive,
                      true};
    case RunState::Cancelled:
        return Notice{
            what + QStringLiteral(" cancelled"),
            (run.kind == RunKind::Backup
                 ? QStringLiteral("Nothing was written; the previous archive, if any, is unchanged.")
                 : QStringLiteral("The archive was not read to its end; it is unchanged.")) +
                archive,
            false};
    case RunState::NotStarted:
        return Notice{what + QStringLiteral(" not started"), run.end.reason, true};
    case RunState::Interrupted:
        return Notice{what + QStringLiteral(" interrupted"), run.end.reason + archive, true};
    // Ok, open runs, DriveMissing and Deferred get no notice.
    default:
        return std::nullopt;
    }
}

} // namespace RunSummary
