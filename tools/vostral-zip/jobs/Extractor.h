// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileSystem.h"
#include "jobs/ArchiveJob.h"
#include "vostral-zip/EntryInfo.h"
#include "zip/ZipReader.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class ProgressSink;
class TargetFolder;

/// What happens to a file already on the disk where an entry goes, when it differs from the entry.
enum class ExistingFiles
{
    Report, ///< leave it as it is and report the entry as not extracted
    Leave,  ///< leave it as it is without complaint (restoring only what is missing)
    Replace ///< replace it with the entry
};

/// How to extract.
struct ExtractOptions
{
    QString target; ///< the folder to write into; created when missing
    /// A folder of the archive ("home/me/Letters") whose contents go straight into the target; entries
    /// outside it are left out. Empty: every name is placed below the target as it is.
    QString stripPrefix;
    ExistingFiles existing = ExistingFiles::Report;
};

/// A file on the disk that differs from the entry that would replace it.
struct ExistingFile
{
    const EntryInfo* entry = nullptr;
    QString path;                  ///< where it is
    filesystem::FileStatus status; ///< its status (a link is not followed)
};

/// What became of one selected entry.
struct EntryOutcome
{
    enum Kind
    {
        Extracted,
        AlreadyThere, ///< the disk already holds what the entry holds
        LeftExisting, ///< a different file is there and was left as it is, as asked
        NotReplaced,  ///< a different file is there and was left as it is; reported
        Refused,      ///< an unsafe name or a path through a link; nothing was written
        Damaged,      ///< the entry's data is damaged or cannot be read; nothing was written
        Failed        ///< the disk refused (permissions, full disk, a folder in the way)
    };
    size_t index = 0; ///< the entry's position in the archive
    QString name;
    Kind kind = Failed;
    QString reason;
};

/// Writes entries of an archive into a folder, safely: no entry writes outside the folder (unsafe names and
/// paths through symbolic links are refused), each file is written under a temporary name beside its place
/// and renamed only once its data has passed the CRC-32 and size checks, so that a failure never leaves
/// half a file in place of a good one. Modification times and permission bits are restored (never
/// set-user-ID or set-group-ID); folders made by the run get theirs at the end. A file already there that
/// holds what the entry holds is left alone; one that differs is handled as `ExtractOptions::existing`
/// says, or as the decision callback answers.
class Extractor : public ArchiveJob
{
public:
    enum class Decision
    {
        Replace,
        Leave,
        Cancel
    };
    /// Asked, on the thread that runs `run`, for each existing file that differs from its entry.
    using DecideExisting = std::function<Decision(const ExistingFile&)>;

    Extractor(const QString& archive, const ExtractOptions& options);
    ~Extractor() override;

    /// Selects entries by command-line patterns (see EntrySelection); all entries without any.
    void setPatterns(const QStringList& patterns) { m_patterns = patterns; }
    /// Selects entries by their positions in the archive instead.
    void setEntries(const std::vector<size_t>& indexes)
    {
        m_indexes = indexes;
        m_byIndex = true;
    }
    /// Selects exactly the entries with these whole names (as EntryInfo::name gives them); a name the
    /// archive lacks is reported.
    /// Extracts from the kept state with this number of an archive that keeps its versions (0: the newest).
    void setState(uint64_t state) { m_state = state; }
    void setNames(const QStringList& names)
    {
        m_names = names;
        m_byName = true;
    }
    void setDecision(DecideExisting decide) { m_decide = std::move(decide); }
    /// Threads that inflate; 0 means one per processor.
    void setThreads(unsigned threads) { m_threads = threads; }

    ArchiveResult run(ProgressSink& sink) override;
    void cancel() override { m_cancelled = true; }

    /// What became of each selected entry, in the archive's order, once `run` is over.
    const std::vector<EntryOutcome>& outcomes() const { return m_outcomes; }

private:
    struct Prefetched;

    EntryOutcome extractFile(const EntryInfo& info, Prefetched* data);
    EntryOutcome extractFolder(const EntryInfo& info);
    EntryOutcome extractLink(const EntryInfo& info);
    /// Decides about a different file at the place of an entry: Replace, Leave (with the outcome filled in)
    /// or Cancel.
    Decision decide(const EntryInfo& info, const filesystem::FileStatus& status, EntryOutcome& outcome);
    bool throughLink(const EntryInfo& info, QString& link) const;
    /// Why a link at `parts` to `target` could lead outside the folder extracted into; empty when it cannot.
    QString linkProblem(const std::vector<std::string>& parts, const std::string& target) const;
    void finishFolders(ArchiveResult& result);
    QString diskPath(const std::vector<std::string>& parts) const;

    QString m_archive;
    ExtractOptions m_options;
    QStringList m_patterns;
    std::vector<size_t> m_indexes;
    bool m_byIndex = false;
    QStringList m_names;
    uint64_t m_state = 0;
    bool m_byName = false;
    DecideExisting m_decide;
    unsigned m_threads = 0;
    std::atomic<bool> m_cancelled{false};

    ZipReader m_reader;
    TargetFolder* m_target = nullptr;
    std::vector<EntryInfo> m_infos;
    std::set<QString> m_links;
    /// Folder entries whose folders this run made: their permissions and time, applied at the end.
    std::map<std::vector<std::string>, const EntryInfo*> m_folderEntries;
    std::vector<EntryOutcome> m_outcomes;
    uint32_t m_umask = 022;
};
