// SPDX-License-Identifier: GPL-3.0-or-later
#include "vostral-zip/ArchiveListing.h"

#include "deflate/Deflater.h"
#include "files/TargetFolder.h"
#include "vostral-zip/VersionHistory.h"
#include "zip/ZipReader.h"

#include <QFile>

using filesystem::FileType;

ArchiveListing::ArchiveListing() = default;
ArchiveListing::~ArchiveListing() = default;

// Opens the archive with a ZipReader that lives only for this call, so only the copied EntryInfo
// values survive it. Each entry keeps its position in the reader's list as its index. On failure
// the listing stays empty and the reader's message, decoded as local 8-bit text, goes to error.
bool ArchiveListing::open(const QString& archive, QString& error)
{
    ZipReader reader;
    // Cleared before opening, so a failed open never leaves the entries of an earlier archive
    // behind.
    m_entries.clear();
    if (!reader.open(filesystem::absolutePath(QFile::encodeName(archive).toStdString()))) {
        error = QString::fromLocal8Bit(reader.error().c_str());
        return false;
    }
    m_entries.reserve(reader.entries().size());
    for (size_t i = 0; i < reader.entries().size(); ++i)
        m_entries.push_back(EntryInfo::of(reader.entries()[i], i));
    return true;
}

// Lists the entries of an earlier state kept by VersionHistory instead of the current directory.
// When history.open fails without giving a reason, error gets a default text.
bool ArchiveListing::openState(const QString& archive, uint64_t state, QString& error)
{
    m_entries.clear();
    VersionHistory history;
    if (!history.open(archive, error)) {
        if (error.isEmpty())
            error = QStringLiteral("it keeps no earlier states");
        return false;
    }
    if (!history.state(state)) {
        error = QStringLiteral("it keeps no state %1").arg(state);
        return false;
    }
    m_entries = history.entriesOf(state);
    return true;
}

// A stripPrefix of "a//b/" becomes ["a","b"]. A target that cannot be opened is not reported here:
// it only makes every later comparison Missing.
void ArchiveListing::setTarget(const QString& target, const QString& stripPrefix)
{
    m_prefix = stripPrefix.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    m_target = std::make_unique<TargetFolder>();
    QString unused;
    m_targetMissing =
        !m_target->open(filesystem::absolutePath(QFile::encodeName(target).toStdString()), false, unused);
}

// Works on a copy, so stripping the prefix leaves the caller's entry unchanged. Refused names and
// names outside the prefix are Unsafe before the disk is touched.
DiskState ArchiveListing::compare(const EntryInfo& entry, bool trustTimes)
{
    EntryInfo info = entry;
    if (!info.refusal.isEmpty() || !info.stripPrefix(m_prefix))
        return DiskState::Unsafe;
    if (!m_target || m_targetMissing)
        return DiskState::Missing;
    if (info.parts.empty())
        return DiskState::Same; // the target folder itself
    int folder = -1;
    QString why;
    // Walks every part but the last and sets folder to the parent folder, in which the last part
    // is then looked up.
    switch (m_target->walk(info.parts, info.parts.size() - 1, false, folder, why)) {
    case TargetFolder::Walk::Missing:
        return DiskState::Missing;
    case TargetFolder::Walk::Refused:
        return DiskState::Unsafe;
    case TargetFolder::Walk::Found:
        break;
    }
    const std::string& name = info.parts.back();
    const auto status = TargetFolder::statusAt(folder, name);
    if (status.type == FileType::Missing)
        return DiskState::Missing;
    if (info.isFolder)
        return status.type == FileType::Directory ? DiskState::Same : DiskState::Different;
    if (info.isLink) {
        // A link's target is its data, which the listing does not read: a link is there, so it is taken
        // as the same when its target text has the entry's size and checksum.
        std::string target;
        return status.type == FileType::Symlink && TargetFolder::readLinkAt(folder, name, target) &&
                       target.size() == info.size &&
                       Deflater::crc32(0, target.data(), target.size()) == info.crc
                   ? DiskState::Same
                   : DiskState::Different;
    }
    // Cheapest checks come first: type and size, then the modification time when times are
    // trusted, and only then a full CRC-32 of the file. For example, a 10-byte file against a
    // 12-byte entry is Different without being read.
    if (status.type != FileType::Regular || status.size != info.size)
        return DiskState::Different;
    if (trustTimes && status.modified == info.modified)
        return DiskState::Same;
    uint32_t crc = 0;
    return TargetFolder::crcAt(folder, name, crc, why) && crc == info.crc ? DiskState::Same
                                                                          : DiskState::Different;
}
