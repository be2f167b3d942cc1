// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Extractor.h"

#include "files/NativePath.h"
#include "files/TargetFolder.h"
#include "jobs/EntrySelection.h"
#include "jobs/ProgressSink.h"
#include "jobs/ReadAhead.h"
#include "jobs/ThreadPool.h"
#include "jobs/VersionAccess.h"
#include "zip/EntryData.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <functional>
#include <memory>

using filesystem::FileType;

namespace {

constexpr uint64_t WindowBytes = 160ull << 20; ///< inflated data held at once
constexpr uint64_t LinkTargetLimit = 4096;

QString systemText(const std::string& s)
{
    return QString::fromLocal8Bit(s.c_str());
}

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t pos = 0; pos <= path.size();) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        if (next > pos)
            parts.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

EntryOutcome outcome(const EntryInfo& info, EntryOutcome::Kind kind, const QString& reason = QString())
{
    return EntryOutcome{info.index, info.name, kind, reason};
}

} // namespace

struct Extractor::Prefetched
{
    bool ok = false;
    std::string data;
    QString error;
};

Extractor::Extractor(const QString& archive, const ExtractOptions& options)
    : m_archive(archive), m_options(options)
{}

Extractor::~Extractor() = default;

QString Extractor::diskPath(const std::vector<std::string>& parts) const
{
    std::string path = m_target->realPath();
    for (const std::string& p : parts)
        path += (path.empty() || path.back() != '/' ? "/" : "") + p;
    return QFile::decodeName(path.c_str());
}

bool Extractor::throughLink(const EntryInfo& info, QString& link) const
{
    for (qsizetype slash = info.name.indexOf(QLatin1Char('/')); slash > 0;
         slash = info.name.indexOf(QLatin1Char('/'), slash + 1)) {
        if (m_links.count(info.name.left(slash))) {
            link = info.name.left(slash);
            return true;
        }
    }
    return false;
}

QString Extractor::linkProblem(const std::vector<std::string>& parts, const std::string& target) const
{
    // Where the link leads, worked out on its text: it must stay inside the folder extracted into. The text
    // alone tells where a link leads only while every ".." comes before the first name: a ".." after a name
    // goes up from wherever that name leads, and that name may be a link (made by this extraction, before
    // or after this one, or already on the disk), so "l2/.." with "l2" a link to "." is the target's parent.
    // The ".."s at the front go up from the link's own folder, which is a real folder: the walk to it
    // never passes through a link.
    const std::vector<std::string> base = splitPath(m_target->realPath());
    const QString shown = QFile::decodeName(target.c_str());
    const QString outside =
        QStringLiteral("it is a symbolic link to %1, outside the folder extracted into").arg(shown);
    std::vector<std::string> at;
    if (target.empty() || target.find('\0') != std::string::npos)
        return outside;
    if (target.front() != '/') {
        at = base;
        at.insert(at.end(), parts.begin(), parts.end() - 1);
    }
    bool named = false;
    for (const std::string& p : splitPath(target)) {
        if (p == ".")
            continue;
        if (p == "..") {
            if (named)
                return QStringLiteral("it is a symbolic link to %1, which goes up with \"..\" after a name "
                                      "that may itself be a link, so it could lead outside the folder "
                                      "extracted into")
                    .arg(shown);
            if (at.empty())
                return outside;
            at.pop_back();
        } else {
            at.push_back(p);
            named = true;
        }
    }
    if (at.size() < base.size() || !std::equal(base.begin(), base.end(), at.begin()))
        return outside;
    // A link on the disk on the way (one that was there before may lead anywhere) must lead inside where it
    // leads now.
    const std::string root = m_target->realPath();
    std::string path;
    for (size_t k = 0; k < at.size(); ++k) {
        path += "/" + at[k];
        if (k < base.size())
            continue;
        const filesystem::FileStatus st = filesystem::status(path, false);
        if (st.type == FileType::Directory)
            continue;
        if (st.type != FileType::Symlink)
            break;
        // A link that leads nowhere yet is judged by nothing here; one that leads somewhere must lead inside.
        const std::string resolved = filesystem::followLinks(path);
        if (resolved != path && resolved != root && root != "/" &&
            resolved.compare(0, root.size() + 1, root + "/") != 0)
            return QStringLiteral(
                       "it is a symbolic link to %1, which goes through the symbolic link %2 to %3, "
                       "outside the folder extracted into")
                .arg(shown, QFile::decodeName(path.c_str()), QFile::decodeName(resolved.c_str()));
    }
    return {};
}

Extractor::Decision Extractor::decide(const EntryInfo& info, const filesystem::FileStatus& status,
                                      EntryOutcome& result)
{
    ExistingFile existing{&info, diskPath(info.parts), status};
    Decision d = Decision::Leave;
    if (m_decide)
        d = m_decide(existing);
    else if (m_options.existing == ExistingFiles::Replace)
        d = Decision::Replace;
    if (d == Decision::Leave) {
        if (!m_decide && m_options.existing == ExistingFiles::Report)
            result = outcome(info, EntryOutcome::NotReplaced,
                             QStringLiteral("a different file is already there and was not replaced "
                                            "(-overwrite replaces it)"));
        else
            result = outcome(info, EntryOutcome::LeftExisting,
                             QStringLiteral("a different file is already there; it was left as it is"));
    }
    return d;
}

EntryOutcome Extractor::extractFile(const EntryInfo& info, Prefetched* data)
{
    const ZipEntry& entry = m_reader.entries()[info.index];
    int folder = -1;
    QString why;
    if (m_target->walk(info.parts, info.parts.size() - 1, true, folder, why) != TargetFolder::Walk::Found)
        return outcome(info, EntryOutcome::Refused, why);
    const std::string& name = info.parts.back();
    const auto status = TargetFolder::statusAt(folder, name);
    bool replacing = false;
    if (status.type == FileType::Directory)
        return outcome(info, EntryOutcome::Failed, QStringLiteral("a folder is in its place"));
    if (status.type != FileType::Missing) {
        uint32_t crc = 0;
        QString unused;
        if (status.type == FileType::Regular && status.size == info.size &&
            TargetFolder::crcAt(folder, name, crc, unused) && crc == info.crc)
            return outcome(info, EntryOutcome::AlreadyThere);
        EntryOutcome left;
        const Decision d = decide(info, status, left);
        if (d == Decision::Cancel) {
            m_cancelled = true;
            return outcome(info, EntryOutcome::Failed, QStringLiteral("the run was cancelled"));
        }
        if (d == Decision::Leave)
            return left;
        replacing = true;
    }
    // An entry that was not read ahead (its place was taken) is read now, whole when it is small enough.
    Prefetched now;
    if (!data && EntryData::fitsWhole(entry)) {
        now.ok = EntryData::readWhole(m_reader, entry, now.data, now.error);
        data = &now;
    }
    if (data && !data->ok)
        return outcome(info, EntryOutcome::Damaged, data->error);

    std::string temporary;
    const int fd = TargetFolder::createTemporary(folder, name, temporary, why);
    if (fd < 0)
        return outcome(info, EntryOutcome::Failed, why);
    bool written = true;
    QString damage;
    if (data) {
        written = TargetFolder::writeAll(fd, data->data.data(), data->data.size(), why);
    } else {
        const bool sound = EntryData::stream(
            m_reader, entry,
            [&](const char* bytes, size_t size) {
                return written = TargetFolder::writeAll(fd, bytes, size, why);
            },
            damage, &m_cancelled);
        if (!sound && written && damage.isEmpty())
            why = QStringLiteral("the run was cancelled");
        written = written && sound;
    }
    // A file that replaces another reaches the disk before the rename, so that no crash leaves neither.
    QString closing;
    const bool finished =
        TargetFolder::finishFile(fd, info.modeToApply(m_umask), info.modified, replacing && written, closing);
    if (written && !finished)
        why = closing;
    if (!written || !finished || !TargetFolder::renameOver(folder, temporary, name, why)) {
        TargetFolder::removeAt(folder, temporary);
        return damage.isEmpty() ? outcome(info, EntryOutcome::Failed, why)
                                : outcome(info, EntryOutcome::Damaged, damage);
    }
    return outcome(info, EntryOutcome::Extracted);
}

EntryOutcome Extractor::extractFolder(const EntryInfo& info)
{
    if (info.parts.empty())
        return outcome(info, EntryOutcome::AlreadyThere);
    int folder = -1;
    QString why;
    if (m_target->walk(info.parts, info.parts.size() - 1, true, folder, why) != TargetFolder::Walk::Found)
        return outcome(info, EntryOutcome::Refused, why);
    const auto status = TargetFolder::statusAt(folder, info.parts.back());
    if (status.type == FileType::Directory && !m_target->wasCreated(info.parts))
        return outcome(info, EntryOutcome::AlreadyThere);
    if (status.type != FileType::Missing && status.type != FileType::Directory)
        return outcome(info, EntryOutcome::Failed,
                       status.type == FileType::Symlink ? QStringLiteral("a symbolic link is in its place")
                                                        : QStringLiteral("a file is in its place"));
    if (m_target->walk(info.parts, info.parts.size(), true, folder, why) != TargetFolder::Walk::Found)
        return outcome(info, EntryOutcome::Failed, why);
    m_folderEntries[info.parts] = &info;
    return outcome(info, EntryOutcome::Extracted);
}

EntryOutcome Extractor::extractLink(const EntryInfo& info)
{
    const ZipEntry& entry = m_reader.entries()[info.index];
    if (info.size > LinkTargetLimit)
        return outcome(info, EntryOutcome::Damaged, QStringLiteral("its link target is too long"));
    std::string target;
    QString why;
    if (!EntryData::readWhole(m_reader, entry, target, why))
        return outcome(info, EntryOutcome::Damaged, why);
    if (const QString problem = linkProblem(info.parts, target); !problem.isEmpty())
        return outcome(info, EntryOutcome::Refused, problem);
    int folder = -1;
    if (m_target->walk(info.parts, info.parts.size() - 1, true, folder, why) != TargetFolder::Walk::Found)
        return outcome(info, EntryOutcome::Refused, why);
    const std::string& name = info.parts.back();
    const auto status = TargetFolder::statusAt(folder, name);
    bool replacing = false;
    if (status.type == FileType::Directory)
        return outcome(info, EntryOutcome::Failed, QStringLiteral("a folder is in its place"));
    if (status.type != FileType::Missing) {
        std::string existing;
        if (status.type == FileType::Symlink && TargetFolder::readLinkAt(folder, name, existing) &&
            existing == target)
            return outcome(info, EntryOutcome::AlreadyThere);
        EntryOutcome left;
        const Decision d = decide(info, status, left);
        if (d == Decision::Cancel) {
            m_cancelled = true;
            return outcome(info, EntryOutcome::Failed, QStringLiteral("the run was cancelled"));
        }
        if (d == Decision::Leave)
            return left;
        replacing = true;
    }
    (void)replacing;
    std::string temporary;
    if (!TargetFolder::createLink(folder, name, target, info.modified, temporary, why))
        return outcome(info, EntryOutcome::Failed, why);
    if (!TargetFolder::renameOver(folder, temporary, name, why)) {
        TargetFolder::removeAt(folder, temporary);
        return outcome(info, EntryOutcome::Failed, why);
    }
    return outcome(info, EntryOutcome::Extracted);
}

void Extractor::finishFolders(ArchiveResult& result)
{
    // The folders made by this run get their permissions and times once everything inside them is
    // written, the deepest first, so that a folder without write permission was still filled.
    std::vector<std::vector<std::string>> created = m_target->created();
    std::stable_sort(created.begin(), created.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& parts : created) {
        const auto found = m_folderEntries.find(parts);
        const EntryInfo* info = found == m_folderEntries.end() ? nullptr : found->second;
        int fd = -1;
        QString why;
        if (m_target->walk(parts, parts.size(), false, fd, why) != TargetFolder::Walk::Found)
            continue;
        const uint32_t mode = info ? info->modeToApply(m_umask) : 0777 & ~m_umask;
        if (!TargetFolder::setFolderAttributes(fd, mode, info ? info->modified : 0, info != nullptr, why)) {
            FileProblem p{info ? info->name : diskPath(parts), why};
            result.problems.append(p);
        }
    }
}

ArchiveResult Extractor::run(ProgressSink& sink)
{
    ArchiveResult result;
    result.operation = ArchiveOperation::Extract;
    const std::string archivePath = filesystem::absolutePath(NativePath::encode(m_archive));
    const std::string targetPath = filesystem::absolutePath(NativePath::encode(m_options.target));
    result.archive = QFile::decodeName(archivePath.c_str());
    result.target = QFile::decodeName(targetPath.c_str());
    m_outcomes.clear();
    auto fatal = [&](const QString& why) {
        result.fatal = why;
        // The short cause for whoever keeps the result: without the sentence's full stop.
        result.reason = why.endsWith(QLatin1Char('.')) ? why.chopped(1) : why;
        result.cancelled = m_cancelled;
        sink.finished(result);
        return result;
    };
    bool repaired = false;
    if (const QString why = versionaccess::repairIfInterrupted(archivePath, repaired, &m_cancelled);
        !why.isEmpty())
        return fatal(why);
    if (!m_reader.open(archivePath))
        return fatal(QStringLiteral("the archive cannot be read: %1").arg(systemText(m_reader.error())));
    if (m_state > 0)
        if (const QString why = versionaccess::selectState(m_reader, archivePath, m_state); !why.isEmpty())
            return fatal(why);
    if (repaired)
        result.notes << versionaccess::repairedNote();
    m_umask = TargetFolder::umaskValue();

    // The selection, in the archive's order.
    const auto& entries = m_reader.entries();
    std::vector<bool> chosen(entries.size(), !m_byIndex);
    if (m_byIndex)
        for (size_t i : m_indexes)
            if (i < chosen.size())
                chosen[i] = true;
    const QStringList prefix = m_options.stripPrefix.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    EntrySelection selection(m_patterns);
    QHash<QString, bool> named; // name -> found
    for (const QString& n : m_names)
        named.insert(n, false);
    m_infos.clear();
    m_infos.reserve(entries.size());
    quint64 totalBytes = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!chosen[i])
            continue;
        EntryInfo info = EntryInfo::of(entries[i], i);
        if (m_byName) {
            const auto found = named.find(info.name);
            if (found == named.end())
                continue;
            *found = true;
        }
        if (!info.stripPrefix(prefix)) {
            // A name asked for by name is never left out without a word.
            if (m_byName) {
                FileProblem problem{info.name,
                                    !info.refusal.isEmpty()
                                        ? info.refusal
                                        : QStringLiteral("it is not inside the folder %1 extracted from")
                                              .arg(m_options.stripPrefix)};
                result.problems.append(problem);
                sink.problem(problem);
            }
            continue;
        }
        if (!m_byName && !m_byIndex && !selection.selects(info.name))
            continue;
        totalBytes += info.size;
        m_infos.push_back(std::move(info));
    }
    if (m_byName) {
        // Names come from an earlier listing; an archive written since may have lost some.
        for (const QString& n : m_names) {
            if (named.value(n, true))
                continue;
            named.insert(n, true); // each name once
            FileProblem problem{n, QStringLiteral("there is no such entry in the archive")};
            result.problems.append(problem);
            sink.problem(problem);
        }
    } else if (!m_infos.empty()) {
        for (const QString& p : selection.unmatched()) {
            FileProblem problem{p, QStringLiteral("no entry of the archive matches it")};
            result.problems.append(problem);
            sink.problem(problem);
        }
    }
    result.selected = m_infos.size();
    if (m_infos.empty() && m_byName)
        return fatal(
            m_options.stripPrefix.isEmpty()
                ? QStringLiteral("none of the %1 names given is an entry of the archive.").arg(m_names.size())
                : QStringLiteral(
                      "none of the %1 names given is an entry of the archive inside the folder %2.")
                      .arg(m_names.size())
                      .arg(m_options.stripPrefix));
    if (m_infos.empty() && !m_patterns.isEmpty())
        return fatal(
            QStringLiteral("no entry of the archive matches %1.").arg(m_patterns.join(QLatin1Char(' '))));
    sink.started(result.archive, m_infos.size(), totalBytes);

    TargetFolder target;
    QString why;
    if (!target.open(targetPath, true, why))
        return fatal(why);
    m_target = &target;

    // Entries whose place is free are read ahead on all processors; the others wait for their turn, since
    // most of them will be found already there.
    std::vector<bool> placeFree(m_infos.size(), false);
    {
        TargetFolder probe;
        if (probe.open(targetPath, false, why)) {
            for (size_t k = 0; k < m_infos.size(); ++k) {
                const EntryInfo& info = m_infos[k];
                if (info.isFolder || info.isLink || !info.refusal.isEmpty() ||
                    !EntryData::fitsWhole(entries[info.index]))
                    continue;
                int fd = -1;
                QString unused;
                const auto walked = probe.walk(info.parts, info.parts.size() - 1, false, fd, unused);
                placeFree[k] = walked == TargetFolder::Walk::Missing ||
                               (walked == TargetFolder::Walk::Found &&
                                TargetFolder::statusAt(fd, info.parts.back()).type == FileType::Missing);
            }
        }
    }

    ThreadPool pool(m_threads ? m_threads : std::max(1u, std::thread::hardware_concurrency()));
    ReadAhead<Prefetched> ahead(
        pool, m_infos.size(), WindowBytes,
        [&placeFree, &entries, this](size_t k) -> uint64_t {
            const ZipEntry& entry = entries[m_infos[k].index];
            return placeFree[k] ? entry.size + entry.compressedSize + 65536 : ReadAhead<Prefetched>::NoTask;
        },
        [this, &entries](size_t k) -> std::function<Prefetched()> {
            const ZipEntry* entry = &entries[m_infos[k].index];
            return [this, entry] {
                Prefetched f;
                f.ok = EntryData::readWhole(m_reader, *entry, f.data, f.error);
                return f;
            };
        });
    quint64 filesDone = 0, bytesDone = 0;
    for (size_t k = 0; k < m_infos.size() && !m_cancelled; ++k) {
        std::future<Prefetched> prefetched = ahead.take();
        const EntryInfo& info = m_infos[k];
        sink.progress(filesDone, bytesDone, info.name);
        EntryOutcome done;
        QString link;
        QString unreadable;
        if (!info.refusal.isEmpty()) {
            done = outcome(info, EntryOutcome::Refused, info.refusal);
        } else if (throughLink(info, link)) {
            done = outcome(info, EntryOutcome::Refused,
                           QStringLiteral("its path goes through the symbolic link %1").arg(link));
        } else if (info.isFolder) {
            done = extractFolder(info);
        } else if (!EntryData::readable(entries[info.index], unreadable)) {
            done = outcome(info, EntryOutcome::Damaged, unreadable);
        } else if (info.isLink) {
            done = extractLink(info);
        } else if (prefetched.valid()) {
            Prefetched data = prefetched.get();
            done = extractFile(info, &data);
        } else {
            done = extractFile(info, nullptr);
        }
        if (info.isLink)
            m_links.insert(info.name);
        if (m_cancelled && done.kind == EntryOutcome::Failed)
            break;
        switch (done.kind) {
        case EntryOutcome::Extracted:
            ++result.stored;
            break;
        case EntryOutcome::AlreadyThere:
            ++result.reused;
            break;
        case EntryOutcome::LeftExisting:
            ++result.kept;
            break;
        default: {
            FileProblem problem{done.name, done.reason};
            result.problems.append(problem);
            sink.problem(problem);
        }
        }
        m_outcomes.push_back(done);
        ++filesDone;
        bytesDone += info.size;
        sink.progress(filesDone, bytesDone, info.name);
    }
    ahead.wait();
    finishFolders(result);
    m_target = nullptr;
    if (m_cancelled)
        return fatal(QStringLiteral("the run was cancelled."));
    result.written = true;
    sink.finished(result);
    return result;
}
