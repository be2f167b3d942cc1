// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/EntryInfo.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

/// One state an archive can be brought back to: what the archive held after one run.
struct StoredState
{
    uint64_t number = 0; ///< 1, 2, ...: counts the runs of this archive, never reused after pruning
    int64_t time = 0;    ///< the moment of the run, seconds since 1970, UTC
    uint64_t files = 0;  ///< file entries (not folders) in the state
    uint64_t bytes = 0;  ///< their size, uncompressed
    uint64_t changedFiles =
        0; ///< entries this run wrote, new or changed (after pruning: since the state before)
    uint64_t changedBytes = 0; ///< their size, uncompressed
    bool verified = false;     ///< a verify read every entry of this state and found it sound
};

/// One stored copy of a file: the state that wrote it, and what it holds.
struct FileVersion
{
    uint64_t state = 0;    ///< the first kept state that holds this copy
    int64_t stateTime = 0; ///< that state's time
    uint64_t size = 0;
    int64_t modified = 0; ///< the file's time, seconds since 1970, UTC
    uint32_t crc = 0;
};

/// The earlier states of an archive that vostral-zip keeps with versions. They are described by a record
/// beside the archive, `Letters.zip.versions`; the archive itself is an ordinary ZIP whose central
/// directory is the newest state, and the data of the older copies lies in it between the entries.
///
/// The record is text, one JSON object per line: a heading line, then one line for each run (its number,
/// time, counts, the archive's length and central directory offset after it, and the central directory
/// records of the entries that run wrote, in base 64), and lines saying which state a verify found sound.
/// A torn last line (a run killed while it wrote the line) is not part of it.
class VersionHistory
{
public:
    VersionHistory();
    ~VersionHistory();
    VersionHistory(VersionHistory&&) noexcept;
    VersionHistory& operator=(VersionHistory&&) noexcept;

    /// Where the record of `archive` is: the archive's path with ".versions" added.
    static QString recordPath(const QString& archive);

    /// Reads the record of `archive`. False with `error` empty when the archive has no record (it keeps no
    /// versions); false with `error` set when the record cannot be read or does not describe the archive
    /// as it is (written since by another program).
    bool open(const QString& archive, QString& error);

    /// The kept states, oldest first.
    const std::vector<StoredState>& states() const;
    /// The state with that number, or nullptr.
    const StoredState* state(uint64_t number) const;
    /// The newest state at or before `time` (seconds since 1970, UTC), or nullptr when every state is later.
    const StoredState* stateAt(int64_t time) const;

    /// The entries of a state, as the archive's central directory listed them after that run; empty for an
    /// unknown number. `EntryInfo::index` is the entry's place in that listing.
    std::vector<EntryInfo> entriesOf(uint64_t state) const;
    /// The same, as the central directory records that a reader of the archive needs (offsets into it).
    std::vector<ZipEntry> recordsOf(uint64_t state) const;

    /// The distinct stored copies of the entry named `name` (as `EntryInfo::name` shows it), newest first.
    std::vector<FileVersion> versionsOf(const QString& name) const;

    /// Bytes of the archive that no kept state uses any more (freed by the next compaction).
    uint64_t unusedBytes() const;
    /// The archive's length as the record knows it.
    uint64_t archiveLength() const;

private:
    struct Data;
    Data* d;
};
