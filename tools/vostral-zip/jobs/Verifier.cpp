// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Verifier.h"

#include "files/FileSystem.h"
#include "files/FolderLock.h"
#include "files/NativePath.h"
#include "jobs/EntrySelection.h"
#include "jobs/ProgressSink.h"
#include "jobs/ReadAhead.h"
#include "jobs/ThreadPool.h"
#include "jobs/VersionAccess.h"
#include "vostral-zip/EntryInfo.h"
#include "zip/EntryData.h"
#include "zip/VersionRecord.h"

#include <QFile>

#include <chrono>
#include <functional>
#include <thread>
#include <unordered_set>

namespace {

// 160 MiB.
constexpr uint64_t WindowBytes = 160ull << 20; ///< data held at once by the checks under way
// What a streamed entry reserves in the window, whatever its size.
constexpr uint64_t StreamCost = 2ull << 20;

} // namespace

Verifier::Verifier(const QString& archive, const QStringList& patterns)
    : m_archive(archive), m_patterns(patterns)
{}

ArchiveResult Verifier::run(ProgressSink& sink)
{
    ArchiveResult result;
    result.operation = ArchiveOperation::Test;
    const std::string path = filesystem::absolutePath(NativePath::encode(m_archive));
    result.archive = QFile::decodeName(path.c_str());
    // Reports `finished` to the sink and returns the result, so each early exit ends the run for
    // the sink.
    auto fatal = [&](const QString& why) {
        result.fatal = why;
        // The short cause for whoever keeps the result: without the sentence's full stop.
        result.reason = why.endsWith(QLatin1Char('.')) ? why.chopped(1) : why;
        result.cancelled = m_cancelled;
        sink.finished(result);
        return result;
    };
    bool repaired = false;
    // An interrupted earlier run is repaired before the archive is opened. Its note is added only
    // once the open succeeds.
    if (const QString why = versionaccess::repairIfInterrupted(path, repaired, &m_cancelled); !why.isEmpty())
        return fatal(why);
    if (!m_reader.open(path))
        return fatal(QString::fromLocal8Bit(m_reader.error().c_str()));
    if (repaired)
        result.notes << versionaccess::repairedNote();

    // An archive that keeps its versions: the older copies that kept states still use are read too, after
    // the newest state's entries.
    VersionRecord record;
    std::string recordError;
    // Older copies are tested only when no patterns were given, and only when the record loads and
    // matches this archive.
    const bool withVersions =
        m_patterns.isEmpty() && record.load(path, recordError) && record.matches(m_reader);
    std::vector<uint64_t> olderState; // for the entries past the newest state's: the state that wrote them
    size_t newestCount = m_reader.entries().size();
    if (withVersions) {
        // The newest state's listing comes first, so indices below newestCount are its entries.
        std::vector<ZipEntry> all = record.listing(record.states.size() - 1);
        newestCount = all.size();
        std::unordered_set<uint64_t> listed;
        for (const ZipEntry& e : all)
            listed.insert(e.localOffset);
        for (const RecordedState& s : record.states)
            for (const ZipEntry& e : s.written)
                if (listed.insert(e.localOffset).second) {
                    all.push_back(e);
                    olderState.push_back(s.number);
                }
        // The reader now lists the older copies too, so they are selected and checked like the
        // rest.
        m_reader.setEntries(std::move(all));
    }

    const auto& entries = m_reader.entries();
    EntrySelection selection(m_patterns);
    std::vector<EntryInfo> chosen;
    quint64 totalBytes = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EntryInfo info = EntryInfo::of(entries[i], i);
        if (selection.selects(info.name)) {
            totalBytes += info.size;
            chosen.push_back(std::move(info));
        }
    }
    // With no patterns, an archive without entries is still a test that succeeds.
    if (chosen.empty() && !m_patterns.isEmpty())
        return fatal(
            QStringLiteral("no entry of the archive matches %1.").arg(m_patterns.join(QLatin1Char(' '))));
    for (const QString& p : selection.unmatched()) {
        FileProblem problem{p, QStringLiteral("no entry of the archive matches it")};
        result.problems.append(problem);
        sink.problem(problem);
    }
    result.selected = chosen.size();
    sink.started(result.archive, chosen.size(), totalBytes);

    // When m_threads is 0, the hardware's count is used. hardware_concurrency may return 0, so at
    // least one thread is kept.
    ThreadPool pool(m_threads ? m_threads : std::max(1u, std::thread::hardware_concurrency()));
    // Every entry is checked on the pool; one too large to be held whole is streamed and holds little.
    ReadAhead<QString> ahead(
        pool, chosen.size(), WindowBytes,
        [&entries, &chosen](size_t k) -> uint64_t {
            const ZipEntry& entry = entries[chosen[k].index];
            // A whole entry reserves its uncompressed size plus its compressed size plus 64 KiB.
            // For example, 1 MiB compressing to 400 KiB reserves about 1.46 MiB; a streamed one
            // reserves 2 MiB.
            return EntryData::fitsWhole(entry) ? entry.size + entry.compressedSize + 65536 : StreamCost;
        },
        [this, &entries, &chosen](size_t k) -> std::function<QString()> {
            const ZipEntry* entry = &entries[chosen[k].index];
            return [this, entry] {
                QString error;
                // An empty error means the entry is sound. A failed check with no error text can
                // only be a cancellation, and is reported as one.
                if (EntryData::check(m_reader, *entry, error, &m_cancelled) || !error.isEmpty())
                    return error;
                return QStringLiteral("the run was cancelled");
            };
        });
    quint64 filesDone = 0, bytesDone = 0;
    std::vector<std::string> damagedNewest;
    for (size_t k = 0; k < chosen.size() && !m_cancelled; ++k) {
        std::future<QString> check = ahead.take();
        const EntryInfo& info = chosen[k];
        // Reported before waiting, so the sink shows the entry being checked.
        sink.progress(filesDone, bytesDone, info.name);
        const QString error = check.get();
        // After a cancel, a result that arrived anyway is dropped.
        if (m_cancelled)
            break;
        if (error.isEmpty()) {
            ++result.stored;
        } else {
            // A problem with an older copy names its state, for example "a.txt (its copy in state
            // 3)".
            FileProblem problem{info.index < newestCount ? info.name
                                                         : QStringLiteral("%1 (its copy in state %2)")
                                                               .arg(info.name)
                                                               .arg(olderState[info.index - newestCount]),
                                error};
            // Only damage to the newest state's entries is kept for the record.
            if (info.index < newestCount)
                damagedNewest.push_back(entries[info.index].name);
            result.problems.append(problem);
            sink.problem(problem);
        }
        ++filesDone;
        bytesDone += info.size;
        sink.progress(filesDone, bytesDone, info.name);
    }
    // Tasks started ahead and never taken are waited for before the record is touched.
    ahead.wait();
    if (m_cancelled)
        return fatal(QStringLiteral("the run was cancelled."));
    result.written = true;
    if (withVersions) {
        // Told to the record, so that the next backup writes a damaged file afresh and pruning keeps the
        // newest state found sound.
        FolderLock lock;
        // While another run holds the folder, the callback waits 200 ms and returns false once the
        // run is cancelled.
        lock.lock(filesystem::folderOf(path), [this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return !m_cancelled.load();
        });
        VersionRecord now;
        std::string why;
        // The record is reloaded under the lock. The outcome is written only if no newer state
        // appeared meanwhile, since the test covered the state it read.
        if (now.load(path, why) && now.newest()->number == record.newest()->number) {
            // No problems at all marks the newest state verified. Problems only in older copies
            // write nothing, so e is 0. Damaged newest entries are written as damaged.
            const int e = result.problems.isEmpty() ? now.appendVerified(path, now.newest()->number)
                          : damagedNewest.empty()   ? 0
                                                    : now.appendDamaged(path, damagedNewest);
            if (e)
                result.notes << QStringLiteral("The outcome could not be noted in the record of earlier "
                                               "states: %1.")
                                    .arg(QString::fromLocal8Bit(filesystem::errorText(e).c_str()));
            else if (!damagedNewest.empty())
                result.notes << QStringLiteral("The next backup stores the damaged files afresh.");
        }
    }
    sink.finished(result);
    return result;
}
