// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip/EntryData.h"

#include "deflate/Deflater.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>
#include <memory>
#include <zlib.h>

using namespace zipformat;

namespace {

// Size of each read, and of the inflate output buffer, when streaming: 1 MiB.
constexpr size_t StreamBlock = 1 << 20;

struct DecompressorDeleter
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Keeps one libdeflate decompressor per thread, created on first use and freed when the thread
// ends, so concurrent reads never share one. A failed allocation is thrown as bad_alloc, which
// guarded turns into an error for that entry.
libdeflate_decompressor* decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d;
    if (!d)
        d.reset(libdeflate_alloc_decompressor());
    if (!d)
        throw std::bad_alloc();
    return d.get();
}

QString systemText(const std::string& s)
{
    return QString::fromLocal8Bit(s.c_str());
}

QString crcMismatch()
{
    return QStringLiteral("its data does not match its checksum (CRC-32): the archive is damaged");
}

QString sizeMismatch(uint64_t got, uint64_t expected)
{
    return QStringLiteral("its data is %1 bytes long instead of %2: the archive is damaged")
        .arg(got)
        .arg(expected);
}

QString longer(uint64_t expected)
{
    return QStringLiteral("its data is longer than the %1 bytes recorded: the archive is damaged")
        .arg(expected);
}

QString badDeflate()
{
    return QStringLiteral("its compressed data is damaged");
}

/// Runs a read, turning a lack of memory into a reported failure of that one entry.
template <typename Read> bool guarded(QString& error, Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("there is not enough memory to read it");
        return false;
    }
}

bool locate(const ZipReader& reader, const ZipEntry& entry, uint64_t& offset, QString& error)
{
    std::string why;
    if (reader.dataOffset(entry, offset, why))
        return true;
    error = systemText(why);
    return false;
}

} // namespace

// Rejects what cannot be decoded before any read. A stored entry whose two sizes differ is
// refused, since storing keeps the bytes unchanged.
bool EntryData::readable(const ZipEntry& entry, QString& why)
{
    if (entry.flags & FlagEncrypted) {
        why = QStringLiteral("it is encrypted, which this program does not support");
        return false;
    }
    if (entry.method != MethodStored && entry.method != MethodDeflated) {
        why = QStringLiteral("it is compressed with method %1, which this program does not support")
                  .arg(entry.method);
        return false;
    }
    if (entry.method == MethodStored && entry.compressedSize != entry.size) {
        why = sizeMismatch(entry.compressedSize, entry.size);
        return false;
    }
    return true;
}

bool EntryData::readWhole(const ZipReader& reader, const ZipEntry& entry, std::string& out, QString& error,
                          std::string* compressed)
{
    return guarded(error, [&] { return readWholeUnguarded(reader, entry, out, error, compressed); });
}

bool EntryData::stream(const ZipReader& reader, const ZipEntry& entry, const Consumer& consume,
                       QString& error, const std::atomic<bool>* stop)
{
    return guarded(error, [&] { return streamUnguarded(reader, entry, consume, error, stop); });
}

// Reads all stored bytes in one call. Deflated output is sized to entry.size, so output beyond it
// gives INSUFFICIENT_SPACE (reported as longer) and short output is caught by outDone.
bool EntryData::readWholeUnguarded(const ZipReader& reader, const ZipEntry& entry, std::string& out,
                                   QString& error, std::string* compressed)
{
    if (!readable(entry, error))
        return false;
    uint64_t offset = 0;
    if (!locate(reader, entry, offset, error))
        return false;
    std::string stored(entry.compressedSize, '\0');
    std::string why;
    if (!reader.readAt(stored.data(), stored.size(), offset, why)) {
        error = QStringLiteral("its data cannot be read: %1").arg(systemText(why));
        return false;
    }
    if (entry.method == MethodStored) {
        // When compressed is requested, out gets a copy so that stored can still be moved into
        // *compressed below; otherwise the buffer is moved.
        out = compressed ? stored : std::move(stored);
    } else {
        out.resize(entry.size);
        size_t inUsed = 0, outDone = 0;
        const auto rc = libdeflate_deflate_decompress_ex(decompressor(), stored.data(), stored.size(),
                                                         out.data(), out.size(), &inUsed, &outDone);
        if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
            error = longer(entry.size);
            return false;
        }
        if (rc != LIBDEFLATE_SUCCESS) {
            error = badDeflate();
            return false;
        }
        if (outDone != entry.size) {
            error = sizeMismatch(outDone, entry.size);
            return false;
        }
    }
    // The CRC is taken over the decoded bytes for both methods, so stored entries are checked too.
    if (Deflater::crc32(0, out.data(), out.size()) != entry.crc) {
        error = crcMismatch();
        return false;
    }
    if (compressed)
        *compressed = std::move(stored);
    return true;
}

bool EntryData::streamUnguarded(const ZipReader& reader, const ZipEntry& entry, const Consumer& consume,
                                QString& error, const std::atomic<bool>* stop)
{
    if (!readable(entry, error))
        return false;
    uint64_t offset = 0;
    if (!locate(reader, entry, offset, error))
        return false;
    // in holds one block, or less for a small entry; out is empty for stored data. Window bits of
    // -15 make zlib read raw deflate without a zlib header, and guard runs inflateEnd on every
    // return once the init has succeeded.
    std::string in(size_t(std::min<uint64_t>(StreamBlock, entry.compressedSize)), '\0');
    std::string out(entry.method == MethodStored ? 0 : StreamBlock, '\0');
    z_stream z{};
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(nullptr, inflateEnd);
    if (entry.method == MethodDeflated) {
        if (inflateInit2(&z, -15) != Z_OK)
            throw std::bad_alloc();
        guard.reset(&z);
    }
    uint32_t crc = 0;
    uint64_t produced = 0, read = 0;
    // Stored data has no end marker, so it counts as ended from the start; deflated data must
    // reach Z_STREAM_END.
    bool ended = entry.method == MethodStored;
    // Keeps a running CRC and byte count. Once the count passes entry.size, the excess piece is
    // not handed to the consumer.
    auto deliver = [&](const char* data, size_t size) {
        crc = Deflater::crc32(crc, data, size);
        produced += size;
        return produced <= entry.size && consume(data, size);
    };
    while (read < entry.compressedSize) {
        // The stop flag is checked once per block, so a stop takes effect after at most one more
        // block.
        if (stop && *stop)
            return false;
        const size_t n = size_t(std::min<uint64_t>(in.size(), entry.compressedSize - read));
        std::string why;
        if (!reader.readAt(in.data(), n, offset + read, why)) {
            error = QStringLiteral("its data cannot be read: %1").arg(systemText(why));
            return false;
        }
        read += n;
        if (entry.method == MethodStored) {
            if (!deliver(in.data(), n))
                return false;
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
        // A full output buffer may leave output pending even when all input is taken: call again.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with these buffers, so it ends the
            // inner loop to fetch more input instead of failing.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                error = badDeflate();
                return false;
            }
            const size_t got = out.size() - z.avail_out;
            if (got && !deliver(out.data(), got)) {
                // When the consumer stopped, error stays empty; it is set only when the data ran
                // past its recorded size.
                if (produced > entry.size)
                    error = longer(entry.size);
                return false;
            }
            ended = rc == Z_STREAM_END;
            if (rc == Z_BUF_ERROR)
                break;
        } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
        if (ended)
            break;
    }
    // These checks run only after every piece was handed over. For example, an entry recorded as
    // 100 bytes that inflates to 90 fails here with "90 bytes long instead of 100".
    if (!ended) {
        error = QStringLiteral("its compressed data ends too early: the archive is damaged");
        return false;
    }
    if (produced != entry.size) {
        error = sizeMismatch(produced, entry.size);
        return false;
    }
    if (crc != entry.crc) {
        error = crcMismatch();
        return false;
    }
    return true;
}

bool EntryData::check(const ZipReader& reader, const ZipEntry& entry, QString& error,
                      const std::atomic<bool>* stop)
{
    // Small entries are read in one piece; larger ones stream through a consumer that drops each
    // block, so memory stays near two blocks.
    if (fitsWhole(entry)) {
        std::string data;
        return readWhole(reader, entry, data, error);
    }
    return stream(
        reader, entry, [](const char*, size_t) { return true; }, error, stop);
}
