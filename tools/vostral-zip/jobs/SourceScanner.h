// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileSystem.h"
#include "jobs/ArchiveResult.h"
#include "jobs/Wildcard.h"

#include <atomic>
#include <string>
#include <vector>

/// A file chosen for the archive.
struct SelectedFile
{
    std::string path;     ///< native path, as opened
    std::string relative; ///< path below the source folder, with "/" separators
    filesystem::FileStatus status;
};

/// A folder below the source that the walk went through (only with recursion). One with nothing in it gets
/// a folder entry, so that a restore makes it again; the old entry of one that is no longer empty goes.
struct ScannedFolder : SelectedFile
{
    bool empty = false;
};

/// Walks the source folder and picks the files that the mask selects and no exclusion leaves out. A
/// symbolic link to a file counts as that file; a symbolic link to a folder is never followed, so a
/// link cannot lead the walk in circles or out of the source.
class SourceScanner
{
public:
    SourceScanner(const Wildcard& mask, const std::vector<Wildcard>& excludes, bool recurse);

    /// Leaves out one file (the archive itself, when it lies inside the source).
    void skipFile(uint64_t device, uint64_t inode);
    /// Leaves out the temporary files of archives in one folder (the archive's).
    void skipTemporaryFilesIn(const std::string& folder);
    /// Leaves out these names in that same folder (the record and journal beside an archive).
    void skipNamesThere(std::vector<std::string> names) { m_skipNames = std::move(names); }
    /// A flag that, once set (from any thread), ends the walk early.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    /// Scans `folder` (an absolute path of an existing folder). Returns false with `error` set when the
    /// folder itself cannot be read; problems with single files or sub-folders go to `problems`.
    bool scan(const std::string& folder, std::vector<SelectedFile>& files, QList<FileProblem>& problems,
              QString& error);
    /// How many files the mask selects in the sub-folders of `folder` (an absolute path), for a run without
    /// recursion that found none at its top. At most `limit` names are looked at, so that a huge tree costs
    /// little; `complete` tells whether the count is whole.
    uint64_t countInSubfolders(const std::string& folder, uint64_t limit, bool& complete) const;
    /// The folders below the source that the scan went through and no exclusion leaves out.
    const std::vector<ScannedFolder>& folders() const { return m_folders; }

private:
    bool selects(const QString& name, const QString& relative) const;
    bool excluded(const QString& name, const QString& relative) const;
    void walk(const std::string& folder, const std::string& relative, std::vector<SelectedFile>& files,
              QList<FileProblem>& problems, std::vector<std::pair<uint64_t, uint64_t>>& ancestors);

    Wildcard m_mask;
    std::vector<Wildcard> m_excludes;
    bool m_recurse;
    std::vector<std::pair<uint64_t, uint64_t>> m_skippedFiles;
    std::string m_skipFolder;
    std::vector<std::string> m_skipNames;
    std::vector<ScannedFolder> m_folders;
    const std::atomic<bool>* m_stop = nullptr;
};
