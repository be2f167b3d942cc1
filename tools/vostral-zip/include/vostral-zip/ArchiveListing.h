// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/EntryInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TargetFolder;

/// How the disk compares with an entry of an archive.
enum class DiskState
{
    Missing,   ///< nothing is at the entry's place
    Same,      ///< the place holds what the entry holds
    Different, ///< something else is there (other content, or another kind: a folder, a link)
    Unsafe     ///< the entry cannot be extracted there: an unsafe name, or a path through a link or a file
};

/// An archive's entries as a restore window lists them (name, size, time, permissions, folder or not), and
/// how each compares with the disk below the folder it would be extracted into.
class ArchiveListing
{
public:
    ArchiveListing();
    ~ArchiveListing();

    /// Reads the archive's central directory; false with `error` set when it cannot be read.
    bool open(const QString& archive, QString& error);
    /// Lists an earlier state of an archive that keeps its versions instead of its newest directory: the
    /// entries as they stood after that run. False with `error` set when the archive keeps no versions, its
    /// record cannot be read or it has no state of that number.
    bool openState(const QString& archive, uint64_t state, QString& error);
    const std::vector<EntryInfo>& entries() const { return m_entries; }

    /// Sets the folder that `compare` looks into: "/" for the places the entries came from in an archive
    /// stored from the root, or another folder, with `stripPrefix` taken off each name as the Extractor
    /// does. A folder that does not exist is fine: every entry is then missing.
    void setTarget(const QString& target, const QString& stripPrefix = QString());

    /// Compares an entry with the disk. A file is the same when its size and CRC-32 match; with
    /// `trustTimes`, the same size and modification time are taken as the same without reading the file
    /// (fast, but blind to a change that kept both). An entry outside `stripPrefix` is Unsafe.
    DiskState compare(const EntryInfo& entry, bool trustTimes = false);

private:
    std::vector<EntryInfo> m_entries;
    std::unique_ptr<TargetFolder> m_target;
    bool m_targetMissing = false;
    QStringList m_prefix;
};
