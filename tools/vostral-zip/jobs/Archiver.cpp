// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Archiver.h"

#include "deflate/Deflater.h"
#include "files/DurableFile.h"
#include "files/FolderLock.h"
#include "files/NativePath.h"
#include "files/OutputFile.h"
#include "jobs/ByteText.h"
#include "jobs/ProgressSink.h"
#include "jobs/Pruner.h"
#include "jobs/ReadAhead.h"
#include "jobs/ThreadPool.h"
#include "jobs/VersionAccess.h"
#include "vostral-zip/Retention.h"
#include "zip/CentralDirectory.h"
#include "zip/EntryData.h"
#include "zip/StreamedEntry.h"
#include "zip/VersionRecord.h"
#include "zip/ZipFormat.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <ctime>
#include <deque>
#include <memory>
#include <unordered_map>

using namespace zipformat;
using filesystem::FileType;

namespace {

constexpr uint64_t WindowBytes = 128ull << 20; ///< input and output of whole files held at once
/// Input and output of the pieces of a streamed file held at once.
constexpr uint64_t StreamBytes = 64ull << 20;
constexpr size_t CopyBlock = 1 << 20;
/// How many names below the source a run without recursion looks at to tell where matching files are.
constexpr uint64_t SubfolderCountLimit = 100000;
/// What is read at a time to check whether a file is still what its entry holds.
constexpr size_t CheckBlock = 4 << 20;
/// Streamed files from this size on get ZIP64 sizes in their local header, decided before their
/// compressed size is known.
constexpr uint64_t StreamZip64From = 0xF0000000ull;
/// How close to the moment a run began a file's time may be for the run's look at it to be trusted later:
/// the coarsest file times (FAT) count in steps of two seconds.
constexpr int64_t RacySeconds = 2;

/// Pieces as large as memory allows for one per thread and two waiting (larger pieces lose less at their
/// starts, where earlier data cannot be referred to), between 1 and 8 MiB.
size_t pieceSizeFor(unsigned threads)
{
    const uint64_t fit = std::bit_floor(StreamBytes / (2 * (uint64_t(threads) + 2)));
    return size_t(std::clamp<uint64_t>(fit, 1 << 20, 8 << 20));
}

/// Why a file that another program wrote to while it was read is not stored: its entry would hold part
/// of the old content and part of the new.
const char* const ChangedWhileRead = "it changed while it was being read";

QString display(const std::string& path)
{
    return QFile::decodeName(path.c_str());
}
QString systemText(const std::string& s)
{
    return QString::fromLocal8Bit(s.c_str());
}

bool isUtf8NonAscii(const std::string& s)
{
    bool nonAscii = false;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        uint32_t code = len == 1 ? c : c & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (b & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8: readers that decode names
        // flagged as UTF-8 strictly would reject the whole archive.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[len] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
        nonAscii |= len > 1;
        i += len;
    }
    return nonAscii;
}

std::string timestampExtra(int64_t modified)
{
    std::string extra;
    if (modified < 0 || modified > 0x7fffffff)
        return extra;
    put16(extra, TimestampExtraId);
    put16(extra, 5);
    extra.push_back(char(1));
    put32(extra, uint32_t(modified));
    return extra;
}

bool needsZip64(const ZipEntry& e)
{
    return e.size >= Max32 || e.compressedSize >= Max32;
}

/// The local header of an entry. With `zip64` the sizes go into a ZIP64 field; with `descriptor` the
/// CRC and sizes follow the data instead.
std::string localHeader(const ZipEntry& e, const std::string& localExtra, bool zip64, bool descriptor)
{
    std::string extra;
    if (zip64) {
        put16(extra, Zip64ExtraId);
        put16(extra, 16);
        put64(extra, descriptor ? 0 : e.size);
        put64(extra, descriptor ? 0 : e.compressedSize);
    }
    extra += localExtra;
    std::string h;
    h.reserve(LocalHeaderSize + e.name.size() + extra.size());
    put32(h, LocalHeaderSignature);
    put16(h, zip64 ? std::max<uint16_t>(e.versionNeeded, VersionZip64) : e.versionNeeded);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.time);
    put16(h, e.date);
    put32(h, descriptor ? 0 : e.crc);
    put32(h, zip64 ? Max32 : descriptor ? 0 : uint32_t(e.compressedSize));
    put32(h, zip64 ? Max32 : descriptor ? 0 : uint32_t(e.size));
    put16(h, uint16_t(e.name.size()));
    put16(h, uint16_t(extra.size()));
    h += e.name;
    h += extra;
    return h;
}

/// The central record of a new entry named `name` for a file or folder of that status, without its data.
ZipEntry recordOf(const std::string& name, const filesystem::FileStatus& status)
{
    ZipEntry e;
    e.name = name;
    e.versionMadeBy = uint16_t((HostUnix << 8) | VersionDefault);
    e.versionNeeded = VersionDefault;
    e.flags = isUtf8NonAscii(e.name) ? FlagUtf8 : 0;
    const DosTime t = toDosTime(status.modified);
    e.time = t.time;
    e.date = t.date;
    e.externalAttributes = (status.mode & 0xffff) << 16;
    e.extra = timestampExtra(status.modified);
    if (status.type == FileType::Directory) {
        // A folder entry: the name ends in "/", no data; the MS-DOS folder attribute for readers that look
        // only at that.
        e.name += '/';
        e.externalAttributes |= 0x10;
    }
    return e;
}

} // namespace

struct Archiver::Prepared
{
    enum Kind
    {
        Data,
        Reuse,
        Failed
    } kind = Failed;
    std::string data;
    uint16_t method = MethodStored;
    uint32_t crc = 0;
    uint64_t size = 0;
    filesystem::FileStatus status;
    QString error;
    QString repaired; ///< why the previous entry of an unchanged file could not be carried over
};

Archiver::Archiver(const ArchiveOptions& options) : m_options(options)
{
    m_archivePath = filesystem::absolutePath(NativePath::encode(options.archive));
    m_sourceFolder = filesystem::absolutePath(NativePath::encode(options.sourceFolder));
    bool isNumber = false;
    const qulonglong piece = qEnvironmentVariable("VOSTRAL_ZIP_PIECE_SIZE").toULongLong(&isNumber);
    if (isNumber && piece > 0 && piece <= WholeFileLimit)
        m_pieceSize = size_t(piece);
}

Archiver::~Archiver() = default;

void Archiver::cancel()
{
    {
        std::lock_guard lock(m_cancelMutex);
        m_cancelled = true;
    }
    m_cancelChanged.notify_all();
}

bool Archiver::pauseUnlessCancelled()
{
    std::unique_lock lock(m_cancelMutex);
    m_cancelChanged.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_cancelled.load(); });
    return !m_cancelled;
}

std::string Archiver::entryName(const SelectedFile& file) const
{
    if (!m_options.rootPaths)
        return file.relative;
    return m_sourceFolder == "/" ? file.relative : m_sourceFolder.substr(1) + "/" + file.relative;
}

ZipEntry Archiver::newRecord(const SelectedFile& file, const filesystem::FileStatus& status) const
{
    return recordOf(entryName(file), status);
}

bool Archiver::isReuseCandidate(size_t oldIndex, const filesystem::FileStatus& status) const
{
    if (oldIndex == size_t(-1))
        return false;
    const ZipEntry& old = m_old.entries()[oldIndex];
    if ((old.method != MethodStored && old.method != MethodDeflated) || (old.flags & FlagEncrypted) ||
        old.size != status.size)
        return false;
    const DosTime t = toDosTime(status.modified);
    if (old.time != t.time || old.date != t.date)
        return false;
    const std::string ut = findExtra(old.extra, TimestampExtraId);
    if (ut.size() >= 5 && (ut[0] & 1)) {
        const auto* p = reinterpret_cast<const unsigned char*>(ut.data());
        if (get32(p + 1) != uint32_t(status.modified))
            return false;
    }
    return true;
}

Archiver::Prepared Archiver::prepareWhole(const SelectedFile& file, size_t oldIndex) const
{
    Prepared p;
    if (m_stopJobs)
        return p;
    InputFile in;
    if (!in.open(file.path)) {
        p.error = systemText(in.error());
        return p;
    }
    p.status = in.status();
    // The file is taken as it is now; one that grew since the selection past what is read whole is being
    // written to.
    if (p.status.size > WholeFileLimit) {
        p.error = QString::fromLatin1(ChangedWhileRead);
        return p;
    }
    std::string buffer(p.status.size, '\0');
    const long long n = in.read(buffer.data(), buffer.size());
    if (n < 0) {
        p.error = systemText(in.error());
        return p;
    }
    if (uint64_t(n) != p.status.size || !in.unchangedSinceOpen()) {
        p.error =
            uint64_t(n) != p.status.size ? QString::fromLatin1(ChangedWhileRead) : systemText(in.error());
        return p;
    }
    p.size = buffer.size();
    p.crc = Deflater::crc32(0, buffer.data(), buffer.size());
    if (isReuseCandidate(oldIndex, p.status) && m_old.entries()[oldIndex].crc == p.crc) {
        // The stored copy is carried over only when it is sound: a damaged one (bit rot, a bad sector)
        // would stay damaged at every later run. It is inflated over the file's data, which is read again
        // in the rare case that it is needed; the stored data read for the check is then written as it is.
        const ZipEntry& old = m_old.entries()[oldIndex];
        if (EntryData::fitsWhole(old) ? EntryData::readWhole(m_old, old, buffer, p.repaired, &p.data)
                                      : EntryData::check(m_old, old, p.repaired)) {
            p.kind = Prepared::Reuse;
            return p;
        }
        buffer.resize(size_t(p.size));
        if (!in.readAt(buffer.data(), buffer.size(), 0)) {
            p.error = systemText(in.error());
            return p;
        }
        p.crc = Deflater::crc32(0, buffer.data(), buffer.size());
    }
    p.kind = Prepared::Data;
    if (Deflater::compressWhole(Deflater::level(m_options.maximum), buffer.data(), buffer.size(), p.data)) {
        p.method = MethodDeflated;
    } else {
        p.method = MethodStored;
        p.data = std::move(buffer);
    }
    return p;
}

bool Archiver::failWrite(const std::string& reason)
{
    if (m_writeError.empty())
        m_writeError = reason;
    return false;
}

bool Archiver::writeEntry(ZipEntry& record, const std::string& localExtra, const std::string* data,
                          uint64_t oldDataOffset)
{
    const bool descriptor = record.flags & FlagDataDescriptor;
    const bool zip64Local = needsZip64(record);
    record.localOffset = m_out->offset();
    if (!m_out->write(localHeader(record, localExtra, zip64Local, descriptor)))
        return failWrite(m_out->error());
    if (data) {
        if (!m_out->write(*data))
            return failWrite(m_out->error());
    } else {
        std::string block(std::min<uint64_t>(CopyBlock, record.compressedSize), '\0');
        for (uint64_t done = 0; done < record.compressedSize;) {
            const size_t n = size_t(std::min<uint64_t>(block.size(), record.compressedSize - done));
            if (!m_old.readAt(block.data(), n, oldDataOffset + done))
                return failWrite("cannot read the existing archive: " + m_old.error());
            if (!m_out->write(block.data(), n))
                return failWrite(m_out->error());
            done += n;
        }
    }
    if (descriptor) {
        std::string d;
        put32(d, DataDescriptorSignature);
        put32(d, record.crc);
        if (zip64Local) {
            put64(d, record.compressedSize);
            put64(d, record.size);
        } else {
            put32(d, uint32_t(record.compressedSize));
            put32(d, uint32_t(record.size));
        }
        if (!m_out->write(d))
            return failWrite(m_out->error());
    }
    m_records.push_back(record);
    return true;
}

bool Archiver::copyKept(const ZipEntry& old)
{
    uint64_t dataOffset = 0;
    std::string localExtra;
    if (!m_old.locateData(old, dataOffset, localExtra))
        return failWrite("the existing archive is damaged: " + m_old.error());
    ZipEntry record = old;
    // Sizes go into the header; only encrypted data needs its descriptor (its check byte depends on it).
    if (!(record.flags & FlagEncrypted))
        record.flags &= uint16_t(~FlagDataDescriptor);
    return writeEntry(record, localExtra, nullptr, dataOffset);
}

bool Archiver::writeReused(const ZipEntry& old, ZipEntry record, const std::string* data)
{
    uint64_t dataOffset = 0;
    std::string localExtra;
    if (!data && !m_old.locateData(old, dataOffset, localExtra))
        return failWrite("the existing archive is damaged: " + m_old.error());
    record.method = old.method;
    record.crc = old.crc;
    record.size = old.size;
    record.compressedSize = old.compressedSize;
    record.flags = uint16_t((record.flags & FlagUtf8) | (old.flags & 0x0006));
    return writeEntry(record, record.extra, data, dataOffset);
}

void Archiver::reportProblem(const SelectedFile& file, const QString& reason, ArchiveResult& result,
                             ProgressSink& sink)
{
    FileProblem p{display(file.path), reason};
    result.problems.append(p);
    sink.problem(p);
}

void Archiver::noteRepaired(const SelectedFile& file, const QString& damage, ArchiveResult& result,
                            ProgressSink& sink)
{
    result.repaired.append(FileProblem{display(file.path), damage});
    sink.note(QStringLiteral("The stored copy of %1 is damaged (%2); it is stored afresh.")
                  .arg(display(file.path), damage));
}

void Archiver::reportProgress(ProgressSink& sink, const QString& current, bool)
{
    sink.progress(m_filesDone, m_bytesDone, current);
}

bool Archiver::streamFile(const SelectedFile& file, size_t oldIndex, ArchiveResult& result,
                          ProgressSink& sink)
{
    const uint64_t bytesBefore = m_bytesDone;
    const QString name = display(file.path);
    InputFile in;
    if (!in.open(file.path)) {
        reportProblem(file, systemText(in.error()), result, sink);
        return true;
    }
    // The file is read as far as its size when opened; a file that changes while it is read is reported.
    uint64_t limit = in.status().size;
    std::string buffer;

    if (isReuseCandidate(oldIndex, in.status())) {
        uint32_t crc = 0;
        uint64_t total = 0;
        buffer.resize(4 << 20);
        while (total < limit) {
            const long long n =
                in.read(buffer.data(), size_t(std::min<uint64_t>(buffer.size(), limit - total)));
            if (n < 0) {
                reportProblem(file, systemText(in.error()), result, sink);
                return true;
            }
            if (n == 0)
                break;
            crc = Deflater::crc32(crc, buffer.data(), size_t(n));
            total += uint64_t(n);
            m_bytesDone = bytesBefore + total;
            reportProgress(sink, name);
            if (m_cancelled)
                return false;
        }
        if (total != limit || !in.unchangedSinceOpen()) {
            reportProblem(file,
                          total != limit ? QString::fromLatin1(ChangedWhileRead) : systemText(in.error()),
                          result, sink);
            return true;
        }
        const ZipEntry& old = m_old.entries()[oldIndex];
        if (total == old.size && crc == old.crc) {
            QString damage;
            if (EntryData::check(m_old, old, damage, &m_cancelled)) {
                ++result.reused;
                return writeReused(old, newRecord(file, in.status()));
            }
            if (damage.isEmpty())
                return false; // cancelled
            noteRepaired(file, damage, result, sink);
        }
        m_bytesDone = bytesBefore;
        if (!in.open(file.path)) {
            reportProblem(file, systemText(in.error()), result, sink);
            return true;
        }
        limit = in.status().size;
    }

    ZipEntry record = newRecord(file, in.status());
    record.method = MethodDeflated; // written again once the data shows whether it is stored
    const bool zip64Local = limit >= StreamZip64From;
    const uint64_t start = m_out->offset();
    const std::string header = localHeader(record, record.extra, zip64Local, false);
    if (!m_out->write(header))
        return failWrite(m_out->error());

    // Pieces are read here and compressed on the pool, several at once; they are written in order. Each
    // holds its data until written (a piece may still be stored) and at most as much compressed.
    struct Piece
    {
        std::shared_ptr<std::string> raw;
        std::string deflated;
        bool compressed = false;
        bool last = false;
    };
    const int level = Deflater::level(m_options.maximum);
    const size_t pieceSize = m_pieceSize ? m_pieceSize : pieceSizeFor(m_pool->size());
    const size_t inFlight = std::max<size_t>(2, StreamBytes / (2 * pieceSize));
    std::deque<std::future<Piece>> pending;
    StreamedEntry data(*m_out);
    uint64_t total = 0;
    uint32_t crc = 0;
    bool ended = false;
    QString readError;
    auto writeFront = [&] {
        Piece piece = pending.front().get();
        pending.pop_front();
        return data.add(piece.raw->data(), piece.raw->size(), piece.compressed ? &piece.deflated : nullptr,
                        piece.last) ||
               failWrite(m_out->error());
    };
    while (!ended) {
        const size_t want = size_t(std::min<uint64_t>(pieceSize, limit - total));
        auto raw = std::make_shared<std::string>(want, '\0');
        const long long n = want ? in.read(raw->data(), want) : 0;
        if (n < 0) {
            readError = systemText(in.error());
            break;
        }
        raw->resize(size_t(n));
        crc = Deflater::crc32(crc, raw->data(), raw->size());
        total += uint64_t(n);
        ended = total >= limit || size_t(n) < want;
        const bool last = ended;
        pending.push_back(m_pool->submit([level, raw, last] {
            Piece piece{raw, {}, false, last};
            piece.compressed = Deflater::compressPiece(level, raw->data(), raw->size(), last, piece.deflated);
            return piece;
        }));
        while (pending.size() > inFlight)
            if (!writeFront())
                return false;
        m_bytesDone = bytesBefore + total;
        reportProgress(sink, name);
        if (m_cancelled) {
            while (!pending.empty()) {
                pending.front().wait();
                pending.pop_front();
            }
            return false;
        }
    }
    if (readError.isEmpty() && (total != limit || !in.unchangedSinceOpen()))
        readError = total != limit ? QString::fromLatin1(ChangedWhileRead) : systemText(in.error());
    if (!readError.isEmpty()) {
        while (!pending.empty()) {
            pending.front().wait();
            pending.pop_front();
        }
        if (!m_out->truncate(start))
            return failWrite(m_out->error());
        m_bytesDone = bytesBefore + file.status.size;
        reportProblem(file, readError, result, sink);
        return true;
    }
    while (!pending.empty())
        if (!writeFront())
            return false;

    record.method = data.deflated() ? MethodDeflated : MethodStored;
    if (data.deflated() && m_options.maximum)
        record.flags |= 0x0002;
    record.crc = crc;
    record.size = total;
    record.compressedSize = data.size();
    if (!zip64Local && needsZip64(record))
        return failWrite("the file " + file.path + " grew past the size its entry was prepared for");
    if (!m_out->patch(start, localHeader(record, record.extra, zip64Local, false)))
        return failWrite(m_out->error());
    record.localOffset = start;
    m_records.push_back(record);
    m_bytesDone = bytesBefore + file.status.size;
    return true;
}

bool Archiver::writeDirectory()
{
    const uint64_t cdOffset = m_out->offset();
    for (const ZipEntry& e : m_records)
        if (!m_out->write(centraldirectory::record(e)))
            return failWrite(m_out->error());
    const uint64_t cdSize = m_out->offset() - cdOffset;
    const std::string& comment = m_haveOld ? m_old.comment() : std::string();
    return m_out->write(centraldirectory::end(m_records.size(), cdSize, cdOffset, comment)) ||
           failWrite(m_out->error());
}

std::vector<Archiver::PlanItem> Archiver::makePlan() const
{
    // The order of the previous archive stays; a replaced entry keeps its place, new ones follow.
    std::unordered_map<std::string, size_t> byName, folderByName;
    for (size_t i = 0; i < m_files.size(); ++i)
        byName.emplace(entryName(m_files[i]), i);
    for (size_t i = 0; i < m_folders.size(); ++i)
        folderByName.emplace(entryName(m_folders[i]) + '/', i);
    std::vector<PlanItem> plan;
    std::vector<bool> placed(m_files.size(), false), folderPlaced(m_folders.size(), false);
    if (m_haveOld) {
        const auto& old = m_old.entries();
        for (size_t i = 0; i < old.size(); ++i) {
            auto it = byName.find(old[i].name);
            if (it != byName.end()) {
                if (!placed[it->second]) {
                    placed[it->second] = true;
                    plan.push_back({false, i, it->second});
                }
                continue;
            }
            auto folder = folderByName.find(old[i].name);
            if (folder == folderByName.end()) {
                plan.push_back({true, i});
            } else if (m_folders[folder->second].empty && !folderPlaced[folder->second]) {
                folderPlaced[folder->second] = true;
                plan.push_back({false, i, size_t(-1), folder->second});
            }
            // Otherwise the folder has something in it now: the paths of what it holds make it again, and
            // its entry goes.
        }
    }
    for (size_t i = 0; i < m_files.size(); ++i)
        if (!placed[i])
            plan.push_back({false, size_t(-1), i});
    for (size_t i = 0; i < m_folders.size(); ++i)
        if (m_folders[i].empty && !folderPlaced[i])
            plan.push_back({false, size_t(-1), size_t(-1), i});
    return plan;
}

namespace {

/// Whether an entry of the archive carries what a new entry for the same file would carry.
bool sameMetadata(const ZipEntry& old, const ZipEntry& fresh)
{
    return old.time == fresh.time && old.date == fresh.date &&
           old.externalAttributes == fresh.externalAttributes &&
           (old.versionMadeBy >> 8) == (fresh.versionMadeBy >> 8) &&
           (old.flags & FlagUtf8) == (fresh.flags & FlagUtf8) && old.extra == fresh.extra;
}

} // namespace

bool Archiver::alreadyUpToDate(const std::vector<PlanItem>& plan, ArchiveResult& result, ProgressSink& sink)
{
    // What the sizes and times tell first, without reading anything: every selected file and empty
    // folder has its entry, with the same metadata, and no entry would go.
    const auto& old = m_old.entries();
    if (plan.size() != old.size())
        return false;
    quint64 kept = 0;
    for (const PlanItem& item : plan) {
        if (item.keep) {
            ++kept;
            continue;
        }
        if (item.oldIndex == size_t(-1))
            return false;
        const SelectedFile& file =
            item.folderIndex != size_t(-1) ? m_folders[item.folderIndex] : m_files[item.fileIndex];
        if (!sameMetadata(old[item.oldIndex], newRecord(file, file.status)))
            return false;
        if (item.folderIndex != size_t(-1) ? old[item.oldIndex].size != 0
                                           : !isReuseCandidate(item.oldIndex, file.status))
            return false;
    }

    // Then the content: each file is read to check its CRC-32, several at a time. A file that cannot be
    // read now would keep its entry in a new archive too, so it changes nothing; it is reported.
    enum class Check
    {
        Same,
        Differs,
        Unreadable
    };
    std::atomic<bool> differs{false};
    auto check = [this, &differs](const SelectedFile* file, size_t oldIndex) -> std::pair<Check, QString> {
        if (differs || m_cancelled)
            return {Check::Differs, QString()};
        InputFile in;
        if (!in.open(file->path))
            return {Check::Unreadable, systemText(in.error())};
        const ZipEntry& was = m_old.entries()[oldIndex];
        if (!isReuseCandidate(oldIndex, in.status()) || !sameMetadata(was, newRecord(*file, in.status())))
            return {Check::Differs, QString()};
        std::string buffer(std::min<uint64_t>(CheckBlock, in.status().size), '\0');
        uint32_t crc = 0;
        uint64_t total = 0;
        while (total < in.status().size) {
            const long long n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                return {Check::Unreadable, systemText(in.error())};
            if (n == 0)
                break;
            crc = Deflater::crc32(crc, buffer.data(), size_t(n));
            total += uint64_t(n);
            if (differs || m_cancelled)
                return {Check::Differs, QString()};
        }
        if (total != in.status().size)
            return {Check::Unreadable, QString::fromLatin1(ChangedWhileRead)};
        if (!in.unchangedSinceOpen())
            return {Check::Unreadable, systemText(in.error())};
        if (crc != was.crc)
            return {Check::Differs, QString()};
        // A damaged stored copy is stored afresh by a full run (and listed): it must not be left as it is.
        QString damage;
        return {EntryData::check(m_old, was, damage, &m_cancelled) ? Check::Same : Check::Differs, QString()};
    };
    const quint64 filesBefore = m_filesDone;
    std::vector<std::future<std::pair<Check, QString>>> checks;
    for (const PlanItem& item : plan)
        if (item.fileIndex != size_t(-1))
            checks.push_back(m_pool->submit([check, file = &m_files[item.fileIndex],
                                             oldIndex = item.oldIndex] { return check(file, oldIndex); }));
    QList<FileProblem> problems;
    size_t next = 0;
    for (const PlanItem& item : plan) {
        if (item.fileIndex == size_t(-1))
            continue;
        const SelectedFile& file = m_files[item.fileIndex];
        const auto [outcome, reason] = checks[next++].get();
        if (outcome == Check::Differs) {
            differs = true;
            break;
        }
        if (outcome == Check::Unreadable)
            problems.append({display(file.path), reason});
        ++m_filesDone;
        m_bytesDone += file.status.size;
        reportProgress(sink, display(file.path));
    }
    for (auto& c : checks)
        if (c.valid())
            c.wait();
    if (differs || m_cancelled) {
        m_filesDone = filesBefore;
        m_bytesDone = 0;
        return false;
    }
    for (const FileProblem& p : problems)
        sink.problem(p);
    result.problems += problems;
    result.stored = result.reused = quint64(m_files.size() - size_t(problems.size()));
    result.kept = kept + quint64(problems.size());
    for (const PlanItem& item : plan)
        result.folders += item.folderIndex != size_t(-1);
    return true;
}

QString Archiver::nothingSelectedMessage(const SourceScanner& scanner) const
{
    QString folder = display(m_sourceFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString text = QStringLiteral("Nothing backed up: no file in %1 matches %2").arg(folder, m_options.mask);
    if (!m_options.excludes.isEmpty())
        text += QStringLiteral(" except %1").arg(m_options.excludes.join(QStringLiteral(", ")));
    if (!m_options.recurse) {
        // Cheap enough to be done every time: a look at a bounded number of names below the source.
        bool complete = true;
        const uint64_t below = scanner.countInSubfolders(m_sourceFolder, SubfolderCountLimit, complete);
        if (below > 0)
            text +=
                (complete ? QStringLiteral(", but %1 %2 in %3; turn on Sub-folders to include %4")
                          : QStringLiteral(", but at least %1 %2 in %3; turn on Sub-folders to include %4"))
                    .arg(below)
                    .arg(below == 1 ? QStringLiteral("matching file is")
                                    : QStringLiteral("matching files are"),
                         below == 1 ? QStringLiteral("a sub-folder") : QStringLiteral("sub-folders"),
                         below == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    return text + QLatin1Char('.');
}

ArchiveResult Archiver::fail(ArchiveResult& result, const QString& why, ProgressSink& sink) const
{
    if (!m_versionNote.isEmpty())
        result.notes << m_versionNote;
    result.fatal = why;
    if (result.reason.isEmpty())
        result.reason = why.endsWith(QLatin1Char('.')) ? why.chopped(1) : why;
    sink.finished(result);
    return result;
}

ArchiveResult Archiver::failCancelled(ArchiveResult& result, ProgressSink& sink) const
{
    result.cancelled = true;
    return fail(result, QStringLiteral("the run was cancelled."), sink);
}

QString Archiver::checkFolders()
{
    const auto source = filesystem::status(m_sourceFolder, true);
    if (source.type == FileType::Missing)
        return QStringLiteral("the source folder %1 does not exist.").arg(display(m_sourceFolder));
    if (source.type != FileType::Directory)
        return QStringLiteral("the source %1 is not a folder.").arg(display(m_sourceFolder));

    // An archive reached through a symbolic link is updated where the link leads; renaming the new one
    // over the link would leave the real archive behind, unchanged.
    m_archivePath = filesystem::followLinks(m_archivePath);
    m_archiveFolder = filesystem::folderOf(m_archivePath);
    const auto folder = filesystem::status(m_archiveFolder, true);
    if (folder.type != FileType::Directory)
        return QStringLiteral("the folder %1 for the archive does not exist.").arg(display(m_archiveFolder));
    return QString();
}

bool Archiver::takeTurn(FolderLock& lock, ProgressSink& sink)
{
    if (!lock.tryLock(m_archiveFolder)) {
        sink.note(QStringLiteral("Waiting for another archive run in %1 to finish...")
                      .arg(display(m_archiveFolder)));
        if (!lock.lock(m_archiveFolder, [this] { return pauseUnlessCancelled(); }))
            return false;
    }
    // Temporary files that a killed run left here, for whatever archive; never one that a live run (an
    // archive run, or an extraction into this folder) is writing.
    std::vector<std::string> names;
    filesystem::listFolder(m_archiveFolder, names);
    for (const auto& name : names)
        if (OutputFile::isTemporary(name))
            OutputFile::removeIfAbandoned(m_archiveFolder + "/" + name);
    return true;
}

QString Archiver::openPrevious(const QString& shownName)
{
    const auto target = filesystem::status(m_archivePath, true);
    if (target.type == FileType::Directory)
        return QStringLiteral("%1 is a folder.").arg(shownName);
    m_haveOld = target.type != FileType::Missing;
    if (m_haveOld && !m_old.open(m_archivePath))
        return QStringLiteral("the existing file %1 is not a ZIP archive that can be updated (%2); it was "
                              "left as it is.")
            .arg(shownName, systemText(m_old.error()));
    return QString();
}

SourceScanner Archiver::sourceScanner() const
{
    std::vector<Wildcard> excludes;
    for (const QString& p : m_options.excludes)
        excludes.emplace_back(p);
    SourceScanner scanner(Wildcard(m_options.mask), excludes, m_options.recurse);
    if (m_haveOld)
        scanner.skipFile(m_old.status().device, m_old.status().inode);
    scanner.skipTemporaryFilesIn(m_archiveFolder);
    const std::string name = filesystem::nameOf(m_archivePath);
    scanner.skipNamesThere({name + ".versions", name + ".versions.new", name + ".undo", name + ".undo.new"});
    scanner.setStopFlag(&m_cancelled);
    return scanner;
}

ArchiveResult Archiver::run(ProgressSink& sink)
{
    // Before any file is looked at: see VersionRecord::lastReads.
    m_started = int64_t(std::time(nullptr));
    ArchiveResult result;
    result.archive = display(m_archivePath);
    if (const QString why = checkFolders(); !why.isEmpty())
        return fail(result, why, sink);
    FolderLock lock;
    if (!takeTurn(lock, sink))
        return failCancelled(result, sink);
    if (const QString why = prepareVersions(); !why.isEmpty())
        return fail(result, why, sink);
    if (const QString why = openPrevious(result.archive); !why.isEmpty())
        return fail(result, why, sink);
    if (m_versioned) {
        std::string why;
        const bool haveRecord = m_record.load(m_archivePath, why);
        if (!haveRecord && !why.empty())
            return fail(
                result,
                QStringLiteral("the record of the archive's earlier states cannot be read (%1); nothing "
                               "was written. Move it away to start a new history.")
                    .arg(systemText(why)),
                sink);
        if (haveRecord && !(m_haveOld && m_record.matches(m_old))) {
            // The archive was written since by something else (or is gone): its earlier states are not
            // those of this record any more. The record is set aside, never deleted.
            const std::string aside = VersionRecord::recordPath(m_archivePath) + ".unmatched";
            filesystem::renameOver(VersionRecord::recordPath(m_archivePath), aside);
            m_record = VersionRecord();
            m_versionNote = QStringLiteral("The record of earlier states no longer matched the archive; it "
                                           "was set aside as %1 and a new history begins.")
                                .arg(display(aside));
        }
        m_inPlace = !m_record.states.empty();
    }

    SourceScanner scanner = sourceScanner();
    QString scanError;
    if (!scanner.scan(m_sourceFolder, m_files, result.problems, scanError))
        return fail(result, scanError, sink);
    m_folders = scanner.folders();
    if (m_cancelled)
        return failCancelled(result, sink);
    for (const FileProblem& p : result.problems)
        sink.problem(p);
    result.selected = m_files.size() + quint64(result.problems.size());

    quint64 totalBytes = 0;
    for (const auto& f : m_files)
        totalBytes += f.status.size;
    // The count runs over every selected file, so that it ends where the result's count does; the files
    // the scan already found unreadable are done.
    m_filesDone = quint64(result.problems.size());
    sink.started(result.archive, result.selected, totalBytes);
    if (m_files.empty() && result.problems.isEmpty()) {
        // A run with nothing to store writes no archive: that is a failure, never a backup.
        result.nothingSelected = true;
        result.previousKept = m_haveOld;
        return fail(result, nothingSelectedMessage(scanner), sink);
    }
    if (m_files.empty()) {
        sink.finished(result);
        return result;
    }

    const std::vector<PlanItem> plan = makePlan();
    ThreadPool pool(m_threads ? m_threads : std::max(1u, std::thread::hardware_concurrency()));
    m_pool = &pool;
    if (m_inPlace) {
        const std::vector<PlanItem> toWrite = changedPart(plan, result, sink);
        if (toWrite.empty() && m_removed.empty()) {
            m_pool = nullptr;
            // Nothing changed: nothing is read or written but the state's line in the record.
            if (const std::string why = recordState(m_old.status().size); !why.empty())
                return fail(result, systemText(why), sink);
            result.written = true;
            result.unchanged = true;
            result.bytesWritten = m_old.status().size;
            result.state = m_record.newest()->number;
            result.notes << m_versionNote;
            sink.finished(result);
            return result;
        }
        if (const QString why = spaceProblem(toWrite); !why.isEmpty()) {
            m_pool = nullptr;
            return fail(result, why, sink);
        }
        ArchiveResult written = writeArchive(toWrite, result, sink);
        m_pool = nullptr;
        return written;
    }
    if (m_haveOld && !m_versioned && alreadyUpToDate(plan, result, sink)) {
        m_pool = nullptr;
        // The backup is in place as it is: the result tells its size as that of a written one.
        result.written = true;
        result.unchanged = true;
        result.bytesRead = m_bytesDone;
        result.bytesWritten = m_old.status().size;
        sink.finished(result);
        return result;
    }
    ArchiveResult written = writeArchive(plan, result, sink);
    m_pool = nullptr;
    return written;
}

ArchiveResult Archiver::writeArchive(const std::vector<PlanItem>& plan, ArchiveResult& result,
                                     ProgressSink& sink)
{
    OutputFile out;
    if (m_cancelled)
        return failCancelled(result, sink);
    if (m_inPlace) {
        // What is about to be written over -- the old central directory and end records -- goes to the
        // journal first, so that a kill or a power cut at any moment can be undone.
        const uint64_t from = m_old.directoryOffset();
        std::string tail(size_t(m_old.status().size - from), '\0');
        if (!m_old.readAt(tail.data(), tail.size(), from))
            return fail(result, systemText("cannot read the existing archive: " + m_old.error()), sink);
        const uint64_t next = m_record.newest()->number + 1;
        if (const int e = VersionRecord::writeJournal(m_archivePath, next, m_old.status().size, from, tail))
            return fail(result,
                        systemText("cannot write " + VersionRecord::journalPath(m_archivePath) + ": " +
                                   filesystem::errorText(e)),
                        sink);
        if (!out.openInPlace(m_archivePath, from)) {
            rollBack();
            return fail(result, systemText(out.error()), sink);
        }
    } else if (!out.create(m_archivePath, m_haveOld ? m_old.status().mode : filesystem::defaultFileMode())) {
        return fail(result, systemText(out.error()), sink);
    }
    m_out = &out;
    m_writtenFrom = 0;
    if (m_versioned && !m_inPlace && !writeAnchor())
        return abandon(out, result, sink);

    // Files small enough to be read whole are read and compressed ahead on the pool, holding their data
    // and at most as much compressed; larger ones are streamed in their turn.
    const uint64_t wholeLimit = m_pieceSize ? m_pieceSize : WholeFileLimit;
    ReadAhead<Prepared> ahead(
        *m_pool, plan.size(), WindowBytes,
        [this, &plan, wholeLimit](size_t i) -> uint64_t {
            const PlanItem& item = plan[i];
            if (item.fileIndex == size_t(-1) || m_files[item.fileIndex].status.size > wholeLimit)
                return ReadAhead<Prepared>::NoTask;
            return 2 * m_files[item.fileIndex].status.size + 65536;
        },
        [this, &plan](size_t i) -> std::function<Prepared()> {
            const SelectedFile* file = &m_files[plan[i].fileIndex];
            const size_t oldIndex = plan[i].oldIndex;
            return [this, file, oldIndex] { return prepareWhole(*file, oldIndex); };
        });
    bool ok = true;
    bool committed = false;
    try {
        while (ok && !ahead.done()) {
            if (m_cancelled) {
                ok = false;
                break;
            }
            const PlanItem& item = plan[ahead.taken()];
            std::future<Prepared> task = ahead.take();
            ok = writeItem(item, task, result, sink);
        }
        if (ok && !m_cancelled) {
            ok = commitArchive(out, result);
            committed = ok; // a cancel from now on comes too late: the new archive is in place
        }
    } catch (const std::bad_alloc&) {
        ok = failWrite("out of memory");
    } catch (const std::exception& e) {
        ok = failWrite(e.what());
    }
    m_stopJobs = true;
    ahead.wait();
    m_out = nullptr;
    if (!ok || (m_cancelled && !committed))
        return abandon(out, result, sink);
    result.written = true;
    result.bytesRead = m_bytesDone;
    result.bytesWritten = out.offset();
    if (m_versioned) {
        if (const std::string why = recordState(out.offset()); !why.empty()) {
            if (m_inPlace) {
                // The archive holds a run the record does not: undone, so that both tell the same.
                rollBack();
                result.written = false;
                result.stored = result.reused = result.kept = result.folders = 0;
                return fail(result, systemText(why), sink);
            }
            result.notes << QStringLiteral("The archive was written, but its earlier states could not be "
                                           "recorded (%1); the next run starts a new history.")
                                .arg(systemText(why));
        } else {
            result.state = m_record.newest()->number;
        }
        result.notes << m_versionNote;
    }
    sink.finished(result);
    return result;
}

bool Archiver::writeItem(const PlanItem& item, std::future<Prepared>& task, ArchiveResult& result,
                         ProgressSink& sink)
{
    if (item.keep) {
        const bool ok = copyKept(m_old.entries()[item.oldIndex]);
        if (ok && !isAnchor(m_old.entries()[item.oldIndex]))
            ++result.kept;
        return ok;
    }
    if (item.folderIndex != size_t(-1)) {
        const ScannedFolder& folder = m_folders[item.folderIndex];
        ZipEntry record = newRecord(folder, folder.status);
        const std::string noData;
        const bool ok = writeEntry(record, record.extra, &noData, 0);
        if (ok)
            ++result.folders;
        return ok;
    }
    const SelectedFile& file = m_files[item.fileIndex];
    reportProgress(sink, display(file.path));
    const quint64 problemsBefore = quint64(result.problems.size());
    bool ok = true;
    if (task.valid()) {
        Prepared prepared = task.get();
        ok = writePrepared(file, item.oldIndex, prepared, result, sink);
        m_bytesDone += file.status.size;
    } else {
        ok = streamFile(file, item.oldIndex, result, sink);
    }
    ++m_filesDone;
    const bool failed = quint64(result.problems.size()) != problemsBefore;
    if (ok && failed && item.oldIndex != size_t(-1)) {
        // The file cannot be read now: its entry from the previous run stays rather than vanish.
        if (m_inPlace) {
            m_keptRecords.push_back(m_old.entries()[item.oldIndex]);
        } else {
            ok = copyKept(m_old.entries()[item.oldIndex]);
        }
        if (ok)
            ++result.kept;
    }
    if (ok && !failed)
        ++result.stored;
    reportProgress(sink, display(file.path));
    return ok;
}

bool Archiver::writePrepared(const SelectedFile& file, size_t oldIndex, Prepared& prepared,
                             ArchiveResult& result, ProgressSink& sink)
{
    if (prepared.kind == Prepared::Failed) {
        reportProblem(file, prepared.error, result, sink);
        return true;
    }
    if (prepared.kind == Prepared::Reuse) {
        const ZipEntry& old = m_old.entries()[oldIndex];
        if (m_inPlace && sameMetadata(old, newRecord(file, prepared.status))) {
            // Read again and found as it was: the copy already there stays, and the record notes when
            // it was confirmed.
            m_keptRecords.push_back(old);
            m_confirmed.push_back(old.name);
            ++result.reused;
            return true;
        }
        const bool read = prepared.data.size() == old.compressedSize;
        const bool ok = writeReused(old, newRecord(file, prepared.status), read ? &prepared.data : nullptr);
        ++result.reused;
        return ok;
    }
    if (!prepared.repaired.isEmpty())
        noteRepaired(file, prepared.repaired, result, sink);
    ZipEntry record = newRecord(file, prepared.status);
    record.method = prepared.method;
    record.crc = prepared.crc;
    record.size = prepared.size;
    record.compressedSize = prepared.data.size();
    if (prepared.method == MethodDeflated && m_options.maximum)
        record.flags |= 0x0002;
    return writeEntry(record, record.extra, &prepared.data, 0);
}

bool Archiver::commitArchive(OutputFile& out, ArchiveResult& result)
{
    m_writtenFrom = 0;
    if (m_inPlace) {
        // The directory lists the unchanged entries and this run's, in the order they lie in the file.
        std::vector<ZipEntry> all = std::move(m_keptRecords);
        std::sort(all.begin(), all.end(),
                  [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
        m_writtenFrom = all.size();
        all.insert(all.end(), std::make_move_iterator(m_records.begin()),
                   std::make_move_iterator(m_records.end()));
        m_records = std::move(all);
    }
    m_directoryAt = out.offset();
    if (!writeDirectory())
        return false;
    if (!out.commit()) {
        // Once the rename has happened the new archive is the archive, even when the folder could not be
        // flushed after it: saying "not written" then would be false.
        if (!out.replaced())
            return failWrite(out.error());
        result.unconfirmed = systemText(out.error());
    }
    return true;
}

ArchiveResult Archiver::abandon(OutputFile& out, ArchiveResult& result, ProgressSink& sink)
{
    out.discard();
    if (m_inPlace)
        rollBack();
    result.stored = 0;
    result.reused = 0;
    result.kept = 0;
    result.folders = 0;
    result.cancelled = m_cancelled && m_writeError.empty();
    if (!result.cancelled) {
        // "cannot write PATH: No space left on device": the system's reason comes last.
        const QString text = systemText(m_writeError);
        result.reason = text.mid(text.lastIndexOf(QStringLiteral(": ")) + 1).trimmed();
    }
    return fail(result,
                result.cancelled ? QStringLiteral("the run was cancelled.") : systemText(m_writeError), sink);
}

QString Archiver::prepareVersions()
{
    const std::string record = VersionRecord::recordPath(m_archivePath);
    m_versioned =
        m_options.versions || filesystem::status(record, false).type != FileType::Missing ||
        filesystem::status(VersionRecord::journalPath(m_archivePath), false).type != FileType::Missing;
    if (!m_versioned)
        return QString();
    m_now = m_options.now ? m_options.now : int64_t(std::time(nullptr));
    bool repaired = false;
    std::string why;
    if (!VersionRecord::recover(m_archivePath, repaired, why))
        return systemText(why) + QStringLiteral("; nothing was written.");
    if (repaired)
        m_versionNote = versionaccess::repairedNote();
    return QString();
}

std::vector<Archiver::PlanItem> Archiver::changedPart(const std::vector<PlanItem>& plan,
                                                      ArchiveResult& result, ProgressSink& sink)
{
    const auto& old = m_old.entries();
    std::vector<bool> listed(old.size(), false);
    std::vector<PlanItem> toWrite;
    m_keptRecords.clear();
    m_removed.clear();
    m_confirmed.clear();
    const std::unordered_map<std::string, int64_t> lastRead = m_record.lastReads();
    for (const PlanItem& item : plan) {
        if (item.oldIndex != size_t(-1))
            listed[item.oldIndex] = true;
        if (item.keep) {
            m_keptRecords.push_back(old[item.oldIndex]);
            // The folder entry that starts the archive is no backed-up file's: it is not counted.
            if (!isAnchor(old[item.oldIndex]))
                ++result.kept;
            continue;
        }
        if (item.folderIndex != size_t(-1)) {
            if (item.oldIndex != size_t(-1)) {
                m_keptRecords.push_back(old[item.oldIndex]);
                ++result.folders;
            } else {
                toWrite.push_back(item);
            }
            continue;
        }
        const SelectedFile& file = m_files[item.fileIndex];
        // Size, time and mode decide, as the file system tells them: the file is not read. A copy that a
        // verify found damaged is written afresh all the same, and a file whose time was not clearly
        // before the run that last read it is read again (it may have changed within that second).
        if (item.oldIndex == size_t(-1)) {
            toWrite.push_back(item);
            continue;
        }
        const auto read = lastRead.find(old[item.oldIndex].name);
        const bool racy =
            read != lastRead.end() && read->second != 0 && file.status.modified >= read->second - RacySeconds;
        if (isReuseCandidate(item.oldIndex, file.status) &&
            sameMetadata(old[item.oldIndex], newRecord(file, file.status)) &&
            !m_record.damaged.count(old[item.oldIndex].name) && !racy) {
            m_keptRecords.push_back(old[item.oldIndex]);
            ++result.reused;
            ++result.stored;
            ++m_filesDone;
            continue;
        }
        toWrite.push_back(item);
    }
    for (size_t i = 0; i < old.size(); ++i)
        if (!listed[i])
            m_removed.push_back(old[i].name);
    reportProgress(sink, QString(), true);
    return toWrite;
}

QString Archiver::spaceProblem(const std::vector<PlanItem>& toWrite) const
{
    // The stored size of a changed file is guessed from its last copy's ratio; a new file is counted whole.
    const auto& old = m_old.entries();
    uint64_t needed = m_old.status().size - m_old.directoryOffset(); // the journal
    uint64_t records = 0;
    for (const PlanItem& item : toWrite) {
        if (item.fileIndex == size_t(-1))
            continue;
        const SelectedFile& file = m_files[item.fileIndex];
        uint64_t stored = file.status.size;
        if (item.oldIndex != size_t(-1) && old[item.oldIndex].size > 0)
            stored = uint64_t(double(file.status.size) * double(old[item.oldIndex].compressedSize) /
                              double(old[item.oldIndex].size)) +
                     1;
        const uint64_t name = entryName(file).size();
        needed += stored + LocalHeaderSize + 2 * name + 64;
        records += CentralHeaderSize + name + 64;
    }
    // The new directory and the record's line for the run (in base 64).
    needed += m_old.status().size - m_old.directoryOffset() + records + records * 4 / 3;
    uint64_t free = 0;
    if (!filesystem::freeSpace(m_archiveFolder, free))
        return QString();
    if (qEnvironmentVariableIsSet("VOSTRAL_ZIP_TEST_FREE_BYTES"))
        free = qEnvironmentVariable("VOSTRAL_ZIP_TEST_FREE_BYTES").toULongLong();
    if (needed <= free)
        return QString();
    // What pruning as the policy says would free, beside what is unused already.
    RetentionPolicy policy;
    RetentionPolicy::parse(m_options.keep, policy);
    VersionRecord copy = m_record;
    const uint64_t pruned = pruneStates(copy, policy, m_now, m_archivePath, true).wouldFree;
    return QStringLiteral(
               "not enough space for this backup in %1: it needs about %2, and %3 is free. Nothing "
               "was written. Pruning the earlier states the history setting no longer keeps would "
               "free about %4 (vostral-zip -prune).")
        .arg(display(m_archiveFolder), byteText(needed), byteText(free), byteText(pruned));
}

std::string Archiver::recordState(uint64_t length)
{
    RecordedState state;
    state.number = m_record.newest() ? m_record.newest()->number + 1 : 1;
    state.time = m_now;
    state.started = m_started;
    state.length = length;
    if (m_records.empty() && m_inPlace) {
        // Nothing written: the state is the previous one again.
        state.directory = m_old.directoryOffset();
        for (const ZipEntry& e : m_old.entries())
            if (e.name.empty() || e.name.back() != '/') {
                ++state.files;
                state.bytes += e.size;
            }
    } else {
        state.directory = m_directoryAt;
        for (size_t i = 0; i < m_records.size(); ++i) {
            const ZipEntry& e = m_records[i];
            const bool file = e.name.empty() || e.name.back() != '/';
            if (file) {
                ++state.files;
                state.bytes += e.size;
            }
            if (i >= m_writtenFrom) {
                state.written.push_back(e);
                if (file) {
                    ++state.changedFiles;
                    state.changedBytes += e.size;
                }
            }
        }
        state.removed = m_removed;
        state.confirmed = m_confirmed;
    }
    if (const int e = m_record.appendState(m_archivePath, state))
        return "cannot write " + VersionRecord::recordPath(m_archivePath) + ": " + filesystem::errorText(e);
    if (m_inPlace)
        if (const int e = durable::remove(VersionRecord::journalPath(m_archivePath)))
            return "cannot remove " + VersionRecord::journalPath(m_archivePath) + ": " +
                   filesystem::errorText(e);

    // Pruning as the policy says. A failure here loses nothing: the states stay until the next run.
    RetentionPolicy policy;
    if (!m_options.keep.isEmpty() && !RetentionPolicy::parse(m_options.keep, policy))
        m_versionNote = QStringLiteral("The history setting \"%1\" was not understood; nothing was pruned.")
                            .arg(m_options.keep);
    else if (const PruneOutcome pruned = pruneStates(m_record, policy, m_now, m_archivePath);
             !pruned.removed.empty() || !pruned.note.empty() || !pruned.error.empty()) {
        QStringList what;
        for (const RecordedState& r : pruned.removed)
            what << QString::number(r.number);
        if (!what.isEmpty())
            m_versionNote += QStringLiteral(" Earlier states pruned as the history setting says: %1.")
                                 .arg(what.join(QStringLiteral(", ")));
        if (pruned.compacted)
            m_versionNote +=
                QStringLiteral(" The archive was compacted, %1 freed.").arg(byteText(pruned.freed));
        if (!pruned.note.empty())
            m_versionNote += QLatin1Char(' ') + systemText(pruned.note);
        if (!pruned.error.empty())
            m_versionNote +=
                QStringLiteral(" Pruning failed (%1); the states stay.").arg(systemText(pruned.error));
    }
    return std::string();
}

void Archiver::rollBack()
{
    bool repaired = false;
    std::string why;
    if (!VersionRecord::recover(m_archivePath, repaired, why) && m_writeError.empty())
        m_writeError = why + " (the next run tries again)";
}

bool Archiver::isAnchor(const ZipEntry& entry) const
{
    return m_versioned && m_options.rootPaths && m_sourceFolder != "/" &&
           entry.name == m_sourceFolder.substr(1) + "/";
}

bool Archiver::writeAnchor()
{
    if (!m_options.rootPaths || m_sourceFolder == "/")
        return true;
    const std::string name = m_sourceFolder.substr(1) + "/";
    if (m_haveOld)
        for (const ZipEntry& old : m_old.entries())
            if (old.name == name)
                return true;
    auto folder = filesystem::status(m_sourceFolder, true);
    folder.type = FileType::Directory; // the name gets its "/" and the folder attribute
    ZipEntry e = recordOf(m_sourceFolder.substr(1), folder);
    const std::string noData;
    return writeEntry(e, e.extra, &noData, 0);
}
