// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Maintenance.h"

#include "files/FileSystem.h"
#include "files/FolderLock.h"
#include "files/NativePath.h"
#include "jobs/ArchiveResult.h"
#include "jobs/ByteText.h"
#include "jobs/Pruner.h"
#include "progress/TextProgress.h"
#include "vostral-zip/Retention.h"
#include "zip/VersionRecord.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <ctime>
#include <thread>

namespace maintenance {

namespace {

// Each message goes out as one line: the text passes through TextProgress::escaped, is converted
// to the local 8-bit encoding, and gets a newline appended.
void say(FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", TextProgress::escaped(text).toLocal8Bit().constData());
}

// Converts seconds since the epoch to local time, shown to the minute, so two states written
// within the same minute print the same time.
QString when(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Only a count of exactly 1 takes the singular, so 0 prints as "0 files".
QString files(uint64_t n)
{
    return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}

} // namespace

// Checks that the archive exists, locks its folder when the operation writes, undoes an
// interrupted run, then lists, repairs or prunes; every failure is reported on err and returns
// ArchiveResult::NotWritten.
int run(const ArchiveOptions& options, FILE* out, FILE* err)
{
    const std::string archive = filesystem::absolutePath(NativePath::encode(options.archive));
    const QString shown = QFile::decodeName(archive.c_str());
    // The run goes on only when the archive or its journal is present; a journal alone is left by
    // an interrupted run and can still be recovered.
    if (filesystem::status(archive, true).type == filesystem::FileType::Missing &&
        filesystem::status(VersionRecord::journalPath(archive), false).type ==
            filesystem::FileType::Missing) {
        say(err, QStringLiteral("vostral-zip: %1 does not exist.").arg(shown));
        return ArchiveResult::NotWritten;
    }

    FolderLock lock;
    // The wait callback sleeps 200 ms and returns true each time it is called, so the lock keeps
    // retrying until it is free.
    if (options.operation != ArchiveOperation::Versions) {
        // Pruning and repairing write: they wait for a run into the same folder to end.
        lock.lock(filesystem::folderOf(archive), [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return true;
        });
    }
    bool repaired = false;
    std::string why;
    // Versions only reads, so it does not wait: it recovers only when the folder lock is free at
    // once, and otherwise lists the archive as it stands.
    if (options.operation != ArchiveOperation::Versions || lock.tryLock(filesystem::folderOf(archive))) {
        if (!VersionRecord::recover(archive, repaired, why)) {
            say(err, QStringLiteral("vostral-zip: %1").arg(QString::fromLocal8Bit(why.c_str())));
            return ArchiveResult::NotWritten;
        }
    }
    if (options.operation == ArchiveOperation::Repair) {
        say(out, repaired ? QStringLiteral("%1 was put back as its last finished run left it.").arg(shown)
                          : QStringLiteral("%1 needed no repair.").arg(shown));
        return 0;
    }
    // For -versions and -prune the undone run is reported first, and the operation goes on with
    // the repaired archive.
    if (repaired)
        say(out, QStringLiteral(
                     "An interrupted run was undone first: %1 is again as its last finished run left it.")
                     .arg(shown));

    VersionRecord record;
    // A failed load with an empty reason means the archive has no record, which is a normal
    // outcome; a non-empty reason is an error.
    if (!record.load(archive, why)) {
        if (!why.empty()) {
            say(err, QStringLiteral("vostral-zip: %1").arg(QString::fromLocal8Bit(why.c_str())));
            return ArchiveResult::NotWritten;
        }
        say(out, QStringLiteral("%1 keeps no earlier states: it holds its newest one only.").arg(shown));
        return 0;
    }
    ZipReader reader;
    // States are listed or pruned only when the record matches the archive as it is read now.
    if (!reader.open(archive) || !record.matches(reader)) {
        say(err, QStringLiteral(
                     "vostral-zip: the record of earlier states of %1 no longer matches it (the archive "
                     "was written since by another program).")
                     .arg(shown));
        return ArchiveResult::NotWritten;
    }

    if (options.operation == ArchiveOperation::Versions) {
        // Walks record.states from last to first. The test happens before the decrement, so an
        // unsigned index never wraps: a size of 3 gives 2, 1, 0, and an empty record gives no
        // lines.
        for (size_t i = record.states.size(); i-- > 0;) {
            const RecordedState& s = record.states[i];
            // The state number is right-aligned in four columns, so state 7 prints as "   7".
            say(out, QStringLiteral("%1  %2  %3  %4  (%5 changed%6)")
                         .arg(s.number, 4)
                         .arg(when(s.time), files(s.files), byteText(s.bytes))
                         .arg(s.changedFiles)
                         .arg(s.verified ? QStringLiteral(", verified") : QString()));
        }
        return 0;
    }

    RetentionPolicy policy;
    RetentionPolicy::parse(options.keep, policy);
    // A nonzero options.now replaces the clock, so age-based retention can be checked against a
    // fixed time.
    const int64_t now = options.now ? options.now : int64_t(std::time(nullptr));
    const PruneOutcome outcome = pruneStates(record, policy, now, archive, options.dryRun);
    if (!outcome.error.empty()) {
        say(err, QStringLiteral("vostral-zip: %1").arg(QString::fromLocal8Bit(outcome.error.c_str())));
        return ArchiveResult::NotWritten;
    }
    if (outcome.removed.empty())
        say(out, QStringLiteral("Nothing to prune: the policy %1 keeps all %2 states.")
                     .arg(policy.toString())
                     .arg(record.states.size()));
    // The same list is printed for a dry run; only the verb changes.
    for (const RecordedState& s : outcome.removed)
        say(out, QStringLiteral("state %1 of %2 (%3): %4")
                     .arg(s.number)
                     .arg(when(s.time), files(s.files),
                          options.dryRun ? QStringLiteral("would be removed") : QStringLiteral("removed")));
    if (outcome.compacted)
        say(out, QStringLiteral("The archive was compacted: %1 freed.").arg(byteText(outcome.freed)));
    if (!outcome.note.empty())
        say(out, QString::fromLocal8Bit(outcome.note.c_str()));
    return 0;
}

} // namespace maintenance
