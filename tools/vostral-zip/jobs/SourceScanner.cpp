// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/SourceScanner.h"

#include "files/NativePath.h"
#include "files/OutputFile.h"

#include <QFile>

#include <algorithm>

using filesystem::FileType;

SourceScanner::SourceScanner(const Wildcard& mask, const std::vector<Wildcard>& excludes, bool recurse)
    : m_mask(mask), m_excludes(excludes), m_recurse(recurse)
{}

// Files are matched by device and inode, so the same file reached by another path or through a
// link is also left out.
void SourceScanner::skipFile(uint64_t device, uint64_t inode)
{
    m_skippedFiles.emplace_back(device, inode);
}

// Only the folder whose path string equals this one exactly is affected.
void SourceScanner::skipTemporaryFilesIn(const std::string& folder)
{
    m_skipFolder = folder;
}

// The mask is matched against the bare name only, while exclusions may look at the relative path.
bool SourceScanner::selects(const QString& name, const QString& relative) const
{
    return m_mask.matches(name) && !excluded(name, relative);
}

bool SourceScanner::excluded(const QString& name, const QString& relative) const
{
    for (const Wildcard& w : m_excludes) {
        const bool onPath = w.pattern().contains(QLatin1Char('/'));
        if (w.matches(onPath ? relative : name))
            return true;
    }
    return false;
}

bool SourceScanner::scan(const std::string& folder, std::vector<SelectedFile>& files,
                         QList<FileProblem>& problems, QString& error)
{
    std::vector<std::string> names;
    // The top is listed here first, so an unreadable source folder fails the scan instead of
    // becoming one problem among others.
    if (int e = filesystem::listFolder(folder, names)) {
        error = QStringLiteral("cannot read the source folder %1: %2")
                    .arg(QFile::decodeName(folder.c_str()), QString::fromStdString(filesystem::errorText(e)));
        return false;
    }
    const auto st = filesystem::status(folder, true);
    // The ancestor chain starts with the source itself, with links followed, so a sub-folder that
    // is the source folder is not entered again.
    std::vector<std::pair<uint64_t, uint64_t>> ancestors{{st.device, st.inode}};
    walk(folder, std::string(), files, problems, ancestors);
    return true;
}

void SourceScanner::walk(const std::string& folder, const std::string& relative,
                         std::vector<SelectedFile>& files, QList<FileProblem>& problems,
                         std::vector<std::pair<uint64_t, uint64_t>>& ancestors)
{
    // The stop flag is checked once per folder. After a stop, `files` keeps what was found so far.
    if (m_stop && *m_stop)
        return;
    std::vector<std::string> names;
    // Avoids a doubled separator when the folder is the root.
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    if (int e = filesystem::listFolder(folder, names)) {
        problems.append(
            {QFile::decodeName(folder.c_str()), QStringLiteral("the folder cannot be read: %1")
                                                    .arg(QString::fromStdString(filesystem::errorText(e)))});
        return;
    }
    // The mask chooses files; a folder is left out only by an exclusion.
    if (!relative.empty() &&
        !excluded(NativePath::decode(filesystem::nameOf(relative)), NativePath::decode(relative))) {
        ScannedFolder f;
        f.path = folder;
        f.relative = relative;
        f.status = filesystem::status(folder, false);
        // Taken from the full listing before any filtering, so a folder holding only unselected or
        // excluded names does not count as empty.
        f.empty = names.empty();
        m_folders.push_back(std::move(f));
    }
    std::vector<std::string> subfolders;
    const bool inTargetFolder = folder == m_skipFolder;
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        // Links are not followed here, so a link shows as a link and a linked folder is never
        // queued as a sub-folder.
        auto st = filesystem::status(path, false);
        // Sub-folders are not tested against the mask, and they are walked only after all files of
        // this folder.
        if (st.type == FileType::Directory) {
            if (m_recurse)
                subfolders.push_back(name);
            continue;
        }
        // Temporary names and the skipped names are left out only in the archive's own folder; the
        // same names elsewhere are kept.
        if (inTargetFolder && (OutputFile::isTemporary(name) ||
                               std::find(m_skipNames.begin(), m_skipNames.end(), name) != m_skipNames.end()))
            continue;
        // Decoded as the mask was, so that bytes that are not UTF-8 match the same bytes in it.
        const QString qname = NativePath::decode(name);
        const QString qrel = NativePath::decode(rel);
        // For a link, selection uses the link's own name, while the target's status decides the
        // file type.
        if (st.type == FileType::Symlink) {
            auto target = filesystem::status(path, true);
            if (target.type == FileType::Directory)
                continue; // never followed
            if (!selects(qname, qrel))
                continue;
            if (target.type == FileType::Missing) {
                problems.append({QFile::decodeName(path.c_str()),
                                 QStringLiteral("it is a symbolic link whose target cannot be reached: %1")
                                     .arg(QString::fromStdString(filesystem::errorText(target.error)))});
                continue;
            }
            // The target's status replaces the link's, so the size and the device and inode
            // checked below are the file's.
            st = target;
        } else if (!selects(qname, qrel)) {
            continue;
        }
        if (st.type == FileType::Missing) {
            problems.append(
                {QFile::decodeName(path.c_str()), QString::fromStdString(filesystem::errorText(st.error))});
            continue;
        }
        if (st.type != FileType::Regular) {
            problems.append({QFile::decodeName(path.c_str()),
                             QStringLiteral("it is not a regular file (a pipe, socket or device)")});
            continue;
        }
        // Checked last, on the followed status, so a link to the archive is skipped as well.
        if (std::find(m_skippedFiles.begin(), m_skippedFiles.end(), std::make_pair(st.device, st.inode)) !=
            m_skippedFiles.end())
            continue;
        files.push_back({path, rel, st});
    }
    // This folder's files are all pushed before any file from deeper folders.
    for (const std::string& name : subfolders) {
        const std::string path = prefix + name;
        // Only names whose unfollowed status was a folder were queued, so this id is never a link
        // target.
        const auto st = filesystem::status(path, false);
        const std::pair<uint64_t, uint64_t> id{st.device, st.inode};
        // A folder mounted inside itself would otherwise be walked without end.
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
            continue;
        // The id is pushed for the descent and popped after it, so only the current chain of
        // folders is checked. The same folder reached on two separate branches is walked on each.
        ancestors.push_back(id);
        walk(path, relative.empty() ? name : relative + "/" + name, files, problems, ancestors);
        ancestors.pop_back();
    }
}

uint64_t SourceScanner::countInSubfolders(const std::string& folder, uint64_t limit, bool& complete) const
{
    uint64_t found = 0, looked = 0;
    complete = true;
    // Breadth first over folders that are never links, so that a link cannot lead the count in circles.
    std::vector<std::pair<std::string, std::string>> pending; // path, relative
    std::vector<std::string> names;
    // An unreadable top folder yields a count of 0.
    if (filesystem::listFolder(folder, names))
        return 0;
    const std::string top = folder == "/" ? "/" : folder + "/";
    // Only the top's folders are queued; its files are not counted. At the top, the exclusion test
    // uses the name as both name and relative path.
    for (const std::string& name : names)
        if (filesystem::status(top + name, false).type == FileType::Directory &&
            !excluded(NativePath::decode(name), NativePath::decode(name)))
            pending.emplace_back(top + name, name);
    // `pending` grows while it is read, and `next` makes it a breadth-first queue.
    for (size_t next = 0; next < pending.size(); ++next) {
        if (m_stop && *m_stop)
            break;
        // Copied, not referenced, because emplace_back below may reallocate `pending`.
        const auto [path, relative] = pending[next];
        names.clear();
        if (filesystem::listFolder(path, names))
            continue;
        for (const std::string& name : names) {
            // The limit counts every name looked at, files and folders alike. With limit 1000, the
            // 1001st name returns the count so far, with `complete` false.
            if (++looked > limit) {
                complete = false;
                return found;
            }
            const std::string child = path + "/" + name;
            const std::string rel = relative + "/" + name;
            const QString qname = NativePath::decode(name);
            const QString qrel = NativePath::decode(rel);
            const auto st = filesystem::status(child, false);
            if (st.type == FileType::Directory) {
                if (!excluded(qname, qrel))
                    pending.emplace_back(child, rel);
            } else if (selects(qname, qrel)) {
                ++found;
            }
        }
    }
    return found;
}
