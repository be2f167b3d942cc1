// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveJob.h"
#include "jobs/ArchiveOptions.h"
#include "jobs/ArchiveResult.h"
#include "jobs/SourceScanner.h"
#include "zip/VersionRecord.h"
#include "zip/ZipReader.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

class FolderLock;
class OutputFile;
class ProgressSink;
class ThreadPool;

/// Writes the selected files of a source into an archive. Files are compressed in parallel; an entry of
/// the previous archive whose file has not changed (same size, time and CRC-32) keeps its stored data once
/// that data is checked sound (a damaged one is stored afresh from the file); other entries of the previous
/// archive are copied as they are. The new archive replaces the old one
/// only when it is complete and on the disk.
///
/// An archive that keeps its versions (`ArchiveOptions::versions`, or a record beside it) is updated in
/// place instead: a file whose size, time and mode are those of its entry is not read at all; new and
/// changed files are written after the entries already there, over the old central directory (journalled
/// first, see VersionRecord), and the new directory lists them with the unchanged entries. The copies they
/// replace stay in the archive for the earlier states, until pruning frees them.
class Archiver : public ArchiveJob
{
public:
    explicit Archiver(const ArchiveOptions& options);
    ~Archiver() override;

    /// Does the work and reports to `sink` (from the calling thread).
    ArchiveResult run(ProgressSink& sink) override;
    /// Asks a running `run` to stop, also while it waits for another run; the previous archive is then
    /// left as it was. Thread-safe (not from a signal handler).
    void cancel() override;

    /// Threads that compress; 0 means one per processor.
    void setThreads(unsigned threads) { m_threads = threads; }

    /// Files up to this size are read whole and compressed on one thread each; larger ones are streamed in
    /// pieces that are compressed on all threads.
    static constexpr uint64_t WholeFileLimit = 32ull << 20;
    /// Streams every file over `bytes` in pieces of `bytes` (0: the usual limit and piece size), so that a
    /// test puts many piece boundaries into a small file. The environment variable
    /// VOSTRAL_ZIP_PIECE_SIZE sets it too.
    void setPieceSize(size_t bytes) { m_pieceSize = bytes; }

private:
    struct Prepared;
    struct PlanItem
    {
        bool keep = false;
        size_t oldIndex = size_t(-1);
        size_t fileIndex = size_t(-1);
        size_t folderIndex = size_t(-1); ///< an empty folder's entry
    };

    /// Ends the run without an archive: `why` becomes the result's fatal message.
    ArchiveResult fail(ArchiveResult& result, const QString& why, ProgressSink& sink) const;
    ArchiveResult failCancelled(ArchiveResult& result, ProgressSink& sink) const;
    /// Checks the source folder and the archive's folder (following links to the archive); the message
    /// of what is wrong, or nothing.
    QString checkFolders();
    /// Waits for the archive's folder to be free of other runs, then removes the temporary files that
    /// killed runs left in it. False when the run was cancelled while it waited.
    bool takeTurn(FolderLock& lock, ProgressSink& sink);
    /// Opens the previous archive, if there is one; the message of what is wrong with it, or nothing.
    QString openPrevious(const QString& shownName);
    /// A scanner for the mask and exclusions, which leaves out the archive and its temporary files.
    SourceScanner sourceScanner() const;
    /// Writes the new archive as the plan says and puts it in place of the previous one; after a
    /// failure or a stop the previous one is left as it was.
    ArchiveResult writeArchive(const std::vector<PlanItem>& plan, ArchiveResult& result, ProgressSink& sink);
    /// Writes one item of the plan: a kept entry, an empty folder's entry, or a file, prepared ahead
    /// (`task` valid) or streamed. False when the archive cannot be written or the run stops.
    bool writeItem(const PlanItem& item, std::future<Prepared>& task, ArchiveResult& result,
                   ProgressSink& sink);
    /// Writes a file that was read whole: its compressed data, or the stored data of its previous entry.
    bool writePrepared(const SelectedFile& file, size_t oldIndex, Prepared& prepared, ArchiveResult& result,
                       ProgressSink& sink);
    /// Ends the archive with its central directory and renames it over the previous one.
    bool commitArchive(OutputFile& out, ArchiveResult& result);
    /// Drops the unfinished archive and tells why.
    ArchiveResult abandon(OutputFile& out, ArchiveResult& result, ProgressSink& sink);

    /// Versions: repairs an interrupted run and reads the record; the message of what is wrong, or nothing.
    QString prepareVersions();
    /// Versions: splits the plan into what stays as it is (`m_keptRecords`) and what is written; false when
    /// nothing changed.
    std::vector<PlanItem> changedPart(const std::vector<PlanItem>& plan, ArchiveResult& result,
                                      ProgressSink& sink);
    /// Versions: the message when the changes will not fit on the disk, or nothing.
    QString spaceProblem(const std::vector<PlanItem>& toWrite) const;
    /// Versions: records the state the run wrote (and starts the record after a full write), prunes as
    /// the policy says; an error text or nothing.
    std::string recordState(uint64_t length);
    /// Versions: puts the archive back as before the run after a failure in place.
    void rollBack();
    /// Versions: the folder entry written first in a full write, so that the entry at the start of the
    /// file is never replaced (readers that look at the first local header expect it in the directory).
    bool writeAnchor();
    bool isAnchor(const ZipEntry& entry) const;

    std::string entryName(const SelectedFile& file) const;
    ZipEntry newRecord(const SelectedFile& file, const filesystem::FileStatus& status) const;
    bool isReuseCandidate(size_t oldIndex, const filesystem::FileStatus& status) const;
    Prepared prepareWhole(const SelectedFile& file, size_t oldIndex) const;
    std::vector<PlanItem> makePlan() const;
    /// What a run that selected no file says: where it looked and, without recursion, what lies deeper.
    QString nothingSelectedMessage(const SourceScanner& scanner) const;
    /// Whether the archive already holds what this run would write (see the .cpp); fills `result` when it
    /// does.
    bool alreadyUpToDate(const std::vector<PlanItem>& plan, ArchiveResult& result, ProgressSink& sink);

    bool writeEntry(ZipEntry& record, const std::string& localExtra, const std::string* data,
                    uint64_t oldDataOffset);
    bool copyKept(const ZipEntry& old);
    /// Writes an unchanged file's entry with the stored data of its previous entry: `data` when given,
    /// otherwise copied from the previous archive.
    bool writeReused(const ZipEntry& old, ZipEntry record, const std::string* data = nullptr);
    bool streamFile(const SelectedFile& file, size_t oldIndex, ArchiveResult& result, ProgressSink& sink);
    bool writeDirectory();
    void reportProblem(const SelectedFile& file, const QString& reason, ArchiveResult& result,
                       ProgressSink& sink);
    /// An unchanged file whose previous entry is damaged, and is therefore stored afresh.
    void noteRepaired(const SelectedFile& file, const QString& damage, ArchiveResult& result,
                      ProgressSink& sink);
    void reportProgress(ProgressSink& sink, const QString& current, bool force = false);
    bool failWrite(const std::string& reason);
    /// Waits a moment for a stop request: false when there is one.
    bool pauseUnlessCancelled();

    std::string m_archivePath;
    std::string m_archiveFolder; ///< the folder the archive is in (after links), known once checked
    std::string m_sourceFolder;
    ArchiveOptions m_options;
    unsigned m_threads = 0;
    size_t m_pieceSize = 0;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelChanged;
    std::atomic<bool> m_stopJobs{false};

    ZipReader m_old;
    bool m_haveOld = false;
    std::vector<SelectedFile> m_files;
    std::vector<ScannedFolder> m_folders;
    std::vector<ZipEntry> m_records;
    OutputFile* m_out = nullptr;
    ThreadPool* m_pool = nullptr;
    std::string m_writeError;
    bool m_versioned = false;             ///< the archive keeps its versions
    bool m_inPlace = false;               ///< this run writes the archive in place
    VersionRecord m_record;               ///< the archive's record, when it keeps versions
    int64_t m_now = 0;                    ///< the moment of the run
    uint64_t m_directoryAt = 0;           ///< where the new central directory starts
    std::vector<ZipEntry> m_keptRecords;  ///< in place: entries that stay as they are
    std::vector<std::string> m_removed;   ///< in place: entries the new directory no longer lists
    std::vector<std::string> m_confirmed; ///< in place: entries read again and found as they were
    int64_t m_started = 0;                ///< the clock when the run began
    size_t m_writtenFrom = 0;             ///< where this run's own entries start in `m_records`
    QString m_versionNote;                ///< something the run's account should say about the versions
    quint64 m_filesDone = 0;
    quint64 m_bytesDone = 0;
};
