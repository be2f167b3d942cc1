/*
 * Wraps two compressors: libdeflate for whole buffers, reusing one compressor per thread and
 * level, and zlib for pieces of a single raw deflate stream. Those pieces are flushed to byte
 * boundaries so they can be joined. CRC-32 also comes from libdeflate.
 */
#include "Deflater.h"

#include <libdeflate.h>
#include <memory>
#include <stdexcept>
#include <zlib.h>

namespace {

struct CompressorDeleter
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The level indexes a fixed array of 13, so it must lie in 0..12. Each thread builds its
// compressor on first use and frees it when the thread ends.
libdeflate_compressor* compressorFor(int level)
{
    // One compressor per thread and level: allocating one costs more than compressing a small file.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressors[13];
    auto& c = compressors[level];
    if (!c)
        c.reset(libdeflate_alloc_compressor(level));
    if (!c)
        throw std::bad_alloc();
    return c.get();
}

} // namespace

bool Deflater::compressWhole(int level, const char* data, size_t size, std::string& out)
{
    if (size == 0)
        return false;
    libdeflate_compressor* c = compressorFor(level);
    // Room for one byte less than the input makes libdeflate return 0 unless the result is
    // strictly smaller: a 100-byte input gets 99 bytes.
    out.resize(size - 1);
    size_t n = libdeflate_deflate_compress(c, data, size, out.data(), out.size());
    if (n == 0) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    out.resize(n);
    out.shrink_to_fit();
    return true;
}

std::string Deflater::compressChunk(int level, std::string_view dictionary, std::string_view data, bool last)
{
    z_stream s{};
    // Window bits of -15 give raw deflate with no zlib header or checksum, as a stream joined from
    // pieces needs. 9 is zlib's largest memory level.
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("the compressor could not be started");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&s, deflateEnd);
    if (!dictionary.empty() && deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                    uInt(dictionary.size())) != Z_OK)
        throw std::runtime_error("the compressor rejected its dictionary");
    std::string out(deflateBound(&s, uLong(data.size())) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // The pointers are rebuilt from total_out on every pass because the resize below can move
        // the buffer.
        s.next_out = reinterpret_cast<Bytef*>(out.data() + s.total_out);
        s.avail_out = uInt(out.size() - s.total_out);
        int rc = deflate(&s, flush);
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("the compressor failed");
        // When not last, the chunk is done once all input is taken and output space is still free,
        // which shows the sync flush has finished. Otherwise the buffer doubles and deflate
        // continues.
        if ((last && rc == Z_STREAM_END) || (!last && s.avail_in == 0 && s.avail_out != 0))
            break;
        out.resize(out.size() * 2);
    }
    out.resize(s.total_out);
    return out;
}

uint32_t Deflater::crc32(uint32_t crc, const void* data, size_t size)
{
    return libdeflate_crc32(crc, data, size);
}
