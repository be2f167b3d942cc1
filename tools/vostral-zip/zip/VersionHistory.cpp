// SPDX-License-Identifier: GPL-3.0-or-later
#include "vostral-zip/VersionHistory.h"

#include "files/FileSystem.h"
#include "files/NativePath.h"
#include "zip/VersionRecord.h"

#include <QFile>

// Holds the loaded record together with the states derived from it, behind one pointer so a move
// only swaps or takes that pointer.
struct VersionHistory::Data
{
    VersionRecord record;
    std::vector<StoredState> states;
};

VersionHistory::VersionHistory() : d(new Data)
{}
VersionHistory::~VersionHistory()
{
    delete d;
}
// The moved-from object gets a fresh Data, so its destructor and methods still have a valid d.
VersionHistory::VersionHistory(VersionHistory&& other) noexcept : d(other.d)
{
    other.d = new Data;
}
VersionHistory& VersionHistory::operator=(VersionHistory&& other) noexcept
{
    // The swap hands the old data to other, which frees it when it is destroyed.
    std::swap(d, other.d);
    return *this;
}

QString VersionHistory::recordPath(const QString& archive)
{
    return archive + QStringLiteral(".versions");
}

bool VersionHistory::open(const QString& archive, QString& error)
{
    *d = Data();
    error.clear();
    // The archive name is turned into the local 8-bit path the record and the reader open.
    const std::string path = QFile::encodeName(archive).toStdString();
    std::string why;
    // With no record, load fails and leaves why empty, so open returns false with an empty error.
    if (!d->record.load(path, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    // While a run's journal is there the archive's own directory may be half written; the record still
    // describes every finished run, whose data lies before it.
    const bool interrupted =
        filesystem::status(VersionRecord::journalPath(path), false).type != filesystem::FileType::Missing;
    // The match check only runs when no journal exists. An interrupted run's archive end may not
    // yet agree with the record.
    if (!interrupted) {
        ZipReader reader;
        if (!reader.open(path)) {
            error =
                QStringLiteral("%1 cannot be read: %2").arg(archive, QString::fromStdString(reader.error()));
            return false;
        }
        if (!d->record.matches(reader)) {
            error =
                QStringLiteral("%1 no longer describes %2: the archive was written since by another program")
                    .arg(recordPath(archive), archive);
            // The record is cleared so recordsOf and versionsOf see nothing after a mismatch.
            // States stay empty from the reset at the start.
            d->record = VersionRecord();
            return false;
        }
    }
    d->states = d->record.stored();
    return true;
}

const std::vector<StoredState>& VersionHistory::states() const
{
    return d->states;
}

const StoredState* VersionHistory::state(uint64_t number) const
{
    for (const StoredState& s : d->states)
        if (s.number == number)
            return &s;
    return nullptr;
}

// This returns the last state in stored order whose time is at or before time, or nullptr when all
// are later.
const StoredState* VersionHistory::stateAt(int64_t time) const
{
    const StoredState* found = nullptr;
    for (const StoredState& s : d->states)
        if (s.time <= time)
            found = &s;
    return found;
}

std::vector<ZipEntry> VersionHistory::recordsOf(uint64_t number) const
{
    // The number is looked up in the record's own states, because listing takes an index into
    // them.
    for (size_t i = 0; i < d->record.states.size(); ++i)
        if (d->record.states[i].number == number)
            return d->record.listing(i);
    return {};
}

std::vector<EntryInfo> VersionHistory::entriesOf(uint64_t number) const
{
    const std::vector<ZipEntry> records = recordsOf(number);
    std::vector<EntryInfo> out;
    out.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        out.push_back(EntryInfo::of(records[i], i));
    return out;
}

// The states are replayed oldest first to find each distinct copy of name. The result is reversed
// at the end, so the newest copy comes first.
std::vector<FileVersion> VersionHistory::versionsOf(const QString& name) const
{
    std::vector<FileVersion> out;
    bool present = false;
    uint64_t offset = 0;
    for (const RecordedState& s : d->record.states) {
        for (const std::string& r : s.removed) {
            ZipEntry gone;
            gone.name = r;
            // A removed raw name is compared through EntryInfo, so it matches the form that name
            // is given in.
            if (present && EntryInfo::of(gone, 0).name == name)
                present = false;
        }
        for (const ZipEntry& e : s.written) {
            const EntryInfo info = EntryInfo::of(e, 0);
            if (info.name != name || info.isFolder)
                continue;
            // A rewritten directory entry at the same local offset is the same copy, not a new
            // version.
            if (present && e.localOffset == offset)
                continue;
            present = true;
            offset = e.localOffset;
            out.push_back({s.number, s.time, e.size, info.modified, e.crc});
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

uint64_t VersionHistory::unusedBytes() const
{
    return d->record.unused;
}

uint64_t VersionHistory::archiveLength() const
{
    // This is the length after the newest state, or 0 when the record has none.
    return d->record.states.empty() ? 0 : d->record.states.back().length;
}
