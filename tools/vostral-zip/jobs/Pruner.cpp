// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Pruner.h"

#include "files/DurableFile.h"
#include "files/FileSystem.h"
#include "files/OutputFile.h"
#include "jobs/ByteText.h"
#include "zip/CentralDirectory.h"
#include "zip/ZipFormat.h"

#include <algorithm>
#include <unordered_map>

using namespace zipformat;

namespace {

/// Bytes of an entry as they lie in the file: local header, data and data descriptor.
bool spanOf(ZipReader& reader, const ZipEntry& e, uint64_t& span, std::string& error)
{
    // Reads the fixed-size local header at the entry's offset, and checks its signature before any
    // of its length fields are used.
    unsigned char h[LocalHeaderSize];
    if (!reader.readAt(h, sizeof h, e.localOffset) || get32(h) != LocalHeaderSignature) {
        error = "the local header of entry " + e.name + " is damaged";
        return false;
    }
    // The name and extra lengths are taken from the local header, not the central one, because the
    // span must match the bytes that lie in the file. Example: name 10, extra 0 and compressed
    // size 1000 give LocalHeaderSize + 1010 before any descriptor.
    const size_t nameLen = get16(h + 26), extraLen = get16(h + 28);
    span = LocalHeaderSize + nameLen + extraLen + e.compressedSize;
    // With the data-descriptor flag, a descriptor follows the data, and its size depends on two
    // things: an optional signature, and whether the sizes are 64-bit.
    if (get16(h + 6) & FlagDataDescriptor) {
        std::string extra(extraLen, '\0');
        if (extraLen && !reader.readAt(extra.data(), extraLen, e.localOffset + LocalHeaderSize + nameLen)) {
            error = "the local header of entry " + e.name + " is damaged";
            return false;
        }
        unsigned char sig[4] = {};
        reader.readAt(sig, 4, e.localOffset + span);
        // A Zip64 extra in the local header means the descriptor holds 8-byte sizes. The
        // descriptor is then CRC 4 + 16 bytes, otherwise 4 + 8, plus 4 when the signature is
        // there. Example: signed and not Zip64 gives 4 + 4 + 8 = 16 bytes.
        const bool zip64 = !findExtra(extra, Zip64ExtraId).empty();
        span += (get32(sig) == DataDescriptorSignature ? 4 : 0) + 4 + (zip64 ? 16 : 8);
    }
    return true;
}

} // namespace

bool compactArchive(VersionRecord& record, const std::string& archive, uint64_t& freed, std::string& error)
{
    ZipReader reader;
    if (!reader.open(archive)) {
        error = "cannot read " + archive + ": " + reader.error();
        return false;
    }
    // These are pointers into the record's own states, so the new offsets set below land in the
    // record that is written out.
    std::vector<ZipEntry*> live;
    for (RecordedState& s : record.states)
        for (ZipEntry& e : s.written)
            live.push_back(&e);
    // Sorting by offset copies the entries front to back, in the order they had in the old file.
    std::sort(live.begin(), live.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->localOffset < b->localOffset; });
    OutputFile out;
    // The new file is created with the old archive's mode.
    if (!out.create(archive, reader.status().mode)) {
        error = out.error();
        return false;
    }
    std::unordered_map<uint64_t, uint64_t> moved;
    std::string block;
    for (ZipEntry* e : live) {
        uint64_t span = 0;
        if (!spanOf(reader, *e, span, error))
            return false;
        const uint64_t at = out.offset();
        // Copies in blocks of at most 1 MiB (1 << 20), so a large entry is never held in memory
        // whole.
        for (uint64_t done = 0; done < span;) {
            const size_t n = size_t(std::min<uint64_t>(span - done, 1 << 20));
            block.resize(n);
            if (!reader.readAt(block.data(), n, e->localOffset + done)) {
                error = "cannot read " + archive + ": " + reader.error();
                return false;
            }
            if (!out.write(block)) {
                error = out.error();
                return false;
            }
            done += n;
        }
        moved[e->localOffset] = at;
        // The recorded entry now points at its copy in the new file.
        e->localOffset = at;
    }
    // Only the newest state's entries go into the central directory, so a plain zip reader sees
    // the newest state.
    const std::vector<ZipEntry> newest = record.listing(record.states.size() - 1);
    // The directory's start is taken before its records are written; its size is the offset growth
    // since then.
    const uint64_t directory = out.offset();
    for (const ZipEntry& e : newest)
        if (!out.write(centraldirectory::record(e))) {
            error = out.error();
            return false;
        }
    if (!out.write(
            centraldirectory::end(newest.size(), out.offset() - directory, directory, reader.comment()))) {
        error = out.error();
        return false;
    }
    const uint64_t length = out.offset();
    // Older states lose their own end of archive, since none lies in the new file. Only the last
    // state gets the new length and directory offset.
    for (RecordedState& s : record.states)
        s.length = s.directory = 0;
    record.states.back().length = length;
    record.states.back().directory = directory;
    // Every copy left is used by some state, so nothing is unused.
    record.unused = 0;
    // The record goes beside the new archive first; once the archive is in place it takes the old
    // record's (and a run that finds the pair half done finishes it, see VersionRecord::recover).
    if (const int e = durable::prepare(VersionRecord::recordPath(archive), record.text())) {
        error = "cannot write " + VersionRecord::recordPath(archive) + ".new: " + filesystem::errorText(e);
        return false;
    }
    // If the archive cannot be put in place, the prepared record is removed, and the old record
    // stays with the old archive.
    if (!out.commit() && !out.replaced()) {
        error = out.error();
        durable::remove(VersionRecord::recordPath(archive) + ".new");
        return false;
    }
    if (const int e = durable::commitPrepared(VersionRecord::recordPath(archive))) {
        error = "cannot put " + VersionRecord::recordPath(archive) + " in place: " + filesystem::errorText(e);
        return false;
    }
    // The bytes saved, clamped to zero when the new file is not shorter.
    freed = reader.status().size > length ? reader.status().size - length : 0;
    return true;
}

PruneOutcome pruneStates(VersionRecord& record, const RetentionPolicy& policy, int64_t now,
                         const std::string& archive, bool dryRun)
{
    PruneOutcome outcome;
    // One flag per stored state. The states are dropped from a copy, so that `record` stays as it
    // was on a dry run or a failed write.
    const std::vector<bool> keep = statesToKeep(record.stored(), policy, now);
    VersionRecord pruned = record;
    // Walks from the last index down, so dropping an index does not shift those still to be
    // visited. Inserting at the front keeps `removed` in ascending order.
    for (size_t i = keep.size(); i-- > 0;)
        if (!keep[i]) {
            outcome.removed.insert(outcome.removed.begin(), record.states[i]);
            pruned.drop(i);
        }
    outcome.wouldFree = pruned.unused;
    if (dryRun)
        return outcome;
    if (!outcome.removed.empty()) {
        // On a failed rewrite, `removed` is cleared and `record` is left unchanged.
        if (const int e = pruned.rewrite(archive)) {
            outcome.error =
                "cannot write " + VersionRecord::recordPath(archive) + ": " + filesystem::errorText(e);
            outcome.removed.clear();
            return outcome;
        }
        record = pruned;
    }
    // The archive's length is the newest state's length, or 0 with no states.
    const uint64_t length = record.states.empty() ? 0 : record.states.back().length;
    // Compaction needs more than a quarter of the file to be unused. With length 1000, unused 300
    // gives 1200 > 1000, so it compacts. Unused 250 gives exactly 1000, so it does not.
    if (record.unused > 0 && record.unused * 4 > length) {
        uint64_t free = 0;
        // The new file needs about length - unused bytes beside the old one. When the free space
        // cannot be learned, compaction goes ahead.
        if (filesystem::freeSpace(filesystem::folderOf(archive), free) && free < length - record.unused) {
            outcome.note = "The archive was not compacted: that needs about " +
                           byteText(length - record.unused).toStdString() + " free beside it.";
            return outcome;
        }
        // Compacts a copy, so a failure leaves `record` as just rewritten, with the error in
        // `outcome`.
        VersionRecord compacted = record;
        uint64_t freed = 0;
        if (compactArchive(compacted, archive, freed, outcome.error)) {
            record = compacted;
            outcome.compacted = true;
            outcome.freed = freed;
        }
    }
    return outcome;
}
