// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/VersionHistory.h"
#include "zip/ZipReader.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/// One run of an archive that keeps its versions, as its record holds it: the entries the run wrote and
/// the names its directory no longer lists, so that the state after it is the states before it with
/// these changes.
struct RecordedState
{
    uint64_t number = 0;
    int64_t time = 0;
    int64_t started = 0;    ///< the clock when the run began, before it looked at any file (0: unknown)
    uint64_t length = 0;    ///< the archive's length after the run
    uint64_t directory = 0; ///< where its central directory started
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t changedFiles = 0;
    uint64_t changedBytes = 0;
    bool verified = false;
    std::vector<ZipEntry> written;
    std::vector<std::string> removed;
    /// Entries the run read again and found as they were (see `lastRead`), so it wrote no new copy.
    std::vector<std::string> confirmed;
};

/// The record beside an archive that keeps its versions ("Letters.zip.versions"), and the journal of a run
/// that writes the archive in place ("Letters.zip.undo"). See VersionHistory.h for what the record is.
///
/// A run that writes in place first keeps the archive's old central directory and end records in the
/// journal, then writes its entries over them, the new directory after them and cuts the file; then it adds
/// its state to the record and removes the journal. After a kill or a power cut `recover` finds the journal
/// and, unless the record already has the run's state, puts the old directory back: the archive and the
/// record then describe the last finished run again.
class VersionRecord
{
public:
    static std::string recordPath(const std::string& archive) { return archive + ".versions"; }
    static std::string journalPath(const std::string& archive) { return archive + ".undo"; }

    /// Reads the record of `archive`; false with `error` empty when there is none, with `error` set when it
    /// cannot be read.
    bool load(const std::string& archive, std::string& error);
    /// The same from the record's text; `shownName` names it in messages.
    bool loadText(const std::string& text, const std::string& shownName, std::string& error);
    /// Whether the newest state describes the archive as `reader` read it (its length and directory).
    bool matches(const ZipReader& reader) const;
    bool matches(uint64_t length, uint64_t directory) const;

    std::vector<RecordedState> states;
    std::set<std::string> damaged; ///< names whose newest copy a verify found damaged
    uint64_t unused = 0;           ///< bytes of the archive that no kept state uses

    const RecordedState* newest() const { return states.empty() ? nullptr : &states.back(); }
    /// The states as a reader of the archive sees them, oldest first.
    std::vector<StoredState> stored() const;
    /// For each entry's name, when the newest run that read its file began (it wrote the entry or found it
    /// as it was; 0 when unknown). A file whose time is not clearly before that moment may have been
    /// changed again within the same second after it was read, its size and time as they were: the next
    /// run must read it rather than trust them.
    std::unordered_map<std::string, int64_t> lastReads() const;
    /// The central directory of the state at `index` of `states`, in the order of the entries' offsets.
    std::vector<ZipEntry> listing(size_t index) const;

    /// Adds a state at the end of the record on the disk (and here); 0 or the system's error number.
    int appendState(const std::string& archive, const RecordedState& state);
    /// Notes on the disk that a verify found the newest state sound, or the named copies damaged.
    int appendVerified(const std::string& archive, uint64_t number);
    int appendDamaged(const std::string& archive, const std::vector<std::string>& names);
    /// Writes the whole record anew (after states were dropped), atomically.
    int rewrite(const std::string& archive) const;
    /// The whole record as it would be written.
    std::string text() const;

    /// Drops the state at `index` (never the newest): what it wrote that the next state does not replace
    /// moves into the next one; the rest is counted unused. Returns the bytes it frees.
    uint64_t drop(size_t index);

    /// Puts an archive whose run was interrupted back as its record last describes it, and finishes a
    /// rewrite of archive and record that was interrupted. `repaired` tells whether anything was done;
    /// false with `error` set when it could not be.
    static bool recover(const std::string& archive, bool& repaired, std::string& error);
    /// Writes the journal of a run about to write over `directory..length` of the archive; `tail` is what is
    /// there now.
    static int writeJournal(const std::string& archive, uint64_t state, uint64_t length, uint64_t directory,
                            const std::string& tail);

private:
    static std::string stateLine(const RecordedState& state);
    uint64_t m_validLength = 0; ///< the record's length without a torn last line
};
