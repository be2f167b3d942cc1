// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflate/Deflater.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the block walker reads 64 bits at a time");

namespace {

struct CompressorDeleter
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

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

// ---- The estimate ----

constexpr size_t ProbePiece = 64 << 10;
/// Below this share of saved bytes, deflate is not worth its time: a piece is stored.
constexpr double MinSaving = 0.01;

/// Bits that an ideal code for the byte statistics of `data` needs: the least a Huffman code can reach.
double entropyBits(const unsigned char* data, size_t size)
{
    // Four tables break the dependency between neighbouring equal bytes.
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i)
        ++counts[0][data[i]];
    double bits = double(size) * std::log2(double(size));
    for (int b = 0; b < 256; ++b) {
        const uint32_t c = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
        if (c)
            bits -= c * std::log2(double(c));
    }
    return bits;
}

uint64_t load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr int RepeatHashBits = 12;

/// Repeats of at least 4 bytes within the deflate window, found greedily the way a fast compressor finds
/// matches, in the first quarter of the block [from, from + n) of `data` (a search over all of it would
/// cost more than reading the data), with every fourth position of the window before it remembered.
/// Returns the share of the searched bytes they cover. `table` is kept from one block to the next.
double repeatedShare(const unsigned char* data, size_t from, size_t n, uint32_t* table)
{
    constexpr size_t Window = 32768;
    constexpr size_t Sample = ProbePiece / 4;
    auto slot = [&](size_t p) -> uint32_t& {
        return table[(load32(data + p) * 0x9E3779B1u) >> (32 - RepeatHashBits)];
    };
    for (size_t p = from > Window ? from - Window : 1; p < from; p += 4)
        slot(p) = uint32_t(p);
    const size_t end = from + std::min(Sample, n - 4);
    size_t covered = 0;
    for (size_t p = std::max<size_t>(from, 1); p < end;) {
        uint32_t& entry = slot(p);
        const size_t candidate = entry;
        entry = uint32_t(p);
        if (candidate && p - candidate <= Window && load32(data + candidate) == load32(data + p)) {
            size_t len = 4;
            while (p + len < from + n && len < 258 && data[candidate + len] == data[p + len])
                ++len;
            covered += len;
            p += len;
        } else {
            ++p;
        }
    }
    return double(covered) / double(end - from);
}

/// Judges `data` in blocks of 64 KiB (the last one takes the remainder, so that none is too short for
/// its statistics to mean anything): true for each block not worth compressing. Such a block spreads its
/// bytes so evenly that a Huffman code would save under MinSaving of it, and short repeats (a match of a
/// few bytes saves about half of them) do not make up the difference. A buffer under 64 KiB is one
/// block, always worth a try.
std::vector<bool> incompressibleBlocks(const unsigned char* data, size_t size)
{
    if (size < ProbePiece)
        return {false};
    std::vector<bool> result;
    std::vector<uint32_t> table(size_t(1) << RepeatHashBits, 0);
    for (size_t at = 0; at < size;) {
        const size_t n = size - at < 2 * ProbePiece ? size - at : ProbePiece;
        const double bits = 8.0 * double(n);
        const double saving = (bits - entropyBits(data + at, n)) / bits;
        result.push_back(saving < MinSaving &&
                         saving + repeatedShare(data, at, n, table.data()) / 2 < MinSaving);
        at += n;
    }
    return result;
}

void appendStored(std::string& out, const char* data, size_t size, bool final)
{
    size_t done = 0;
    do {
        const size_t n = std::min(Deflater::StoredBlockMax, size - done);
        Deflater::appendStoredHeader(out, n, final && done + n == size);
        out.append(data + done, n);
        done += n;
    } while (done < size);
}

/// Compresses `data` with libdeflate and appends it to `out` as complete blocks: the stream ended when
/// `final`, otherwise left open and ended on a byte boundary. False (`out` unchanged) when that would not
/// be smaller than stored blocks.
bool appendCompressed(libdeflate_compressor* c, const char* data, size_t size, bool final, std::string& out)
{
    // The room for the closing empty stored block (at most 5 bytes) is kept free. The buffer is left
    // uninitialised: only what libdeflate writes of it is ever touched.
    const size_t room = size_t(Deflater::storedSize(size)) - 5;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[room]);
    unsigned char* stream = buffer.get();
    const size_t n = libdeflate_deflate_compress(c, data, size, stream, room);
    uint64_t lastBlock = 0, end = 0;
    if (n == 0 || (!final && !Deflater::findStreamEnd(stream, n, lastBlock, end)))
        return false;
    if (final) {
        out.append(reinterpret_cast<const char*>(stream), n);
        return true;
    }
    // Clear the final flag of the last block, then close with an empty stored block: its three header
    // bits (all zero) fit into the padding of the last byte when at least three are left, otherwise they
    // start the next byte.
    stream[lastBlock / 8] &= uint8_t(~(1u << (lastBlock % 8)));
    const unsigned padding = unsigned(uint64_t(n) * 8 - end);
    if (padding)
        stream[n - 1] &= uint8_t((1u << (8 - padding)) - 1);
    out.append(reinterpret_cast<const char*>(stream), n);
    if (padding < 3)
        out.push_back('\0');
    out.append("\0\0\xff\xff", 4);
    return true;
}

// ---- Walking over deflate blocks without producing output ----

class BitReader
{
public:
    BitReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    /// At least 56 bits in the buffer; past the end of the data they are zeros, and `overrun` tells.
    void refill()
    {
        if (m_pos + 8 <= m_size) {
            m_bits |= load64(m_data + m_pos) << m_count;
            m_pos += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            m_bits |= uint64_t(m_pos < m_size ? m_data[m_pos] : 0) << m_count;
            ++m_pos;
            m_count += 8;
        }
    }
    uint32_t peek(unsigned n) const { return uint32_t(m_bits & ((uint64_t(1) << n) - 1)); }
    void skip(unsigned n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    uint32_t take(unsigned n)
    {
        if (m_count < n)
            refill();
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    uint64_t position() const { return uint64_t(m_pos) * 8 - m_count; }
    bool overrun() const { return position() > uint64_t(m_size) * 8; }
    void alignToByte() { skip(m_count & 7); }
    /// Skips `n` whole bytes; the reader must be on a byte boundary.
    bool skipBytes(size_t n)
    {
        const uint64_t at = position() / 8;
        if (at + n > m_size)
            return false;
        m_pos = size_t(at + n);
        m_bits = 0;
        m_count = 0;
        return true;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
};

/// A Huffman code as a table indexed by the next `bits` bits of the stream; each entry is the symbol
/// shifted left by 4 plus the code length, 0 where no code begins.
struct DecodeTable
{
    std::vector<uint16_t> entries;
    unsigned bits = 0;

    /// Builds the canonical code of `lengths`; false when it is over-subscribed or incomplete. With
    /// `lenient`, as zlib reads them, a single code of one bit and no code at all are accepted.
    bool build(const uint8_t* lengths, size_t count, bool lenient)
    {
        unsigned perLength[16] = {};
        unsigned maxLength = 0;
        for (size_t s = 0; s < count; ++s) {
            ++perLength[lengths[s]];
            maxLength = std::max<unsigned>(maxLength, lengths[s]);
        }
        perLength[0] = 0;
        bits = std::max(1u, maxLength);
        entries.assign(size_t(1) << bits, 0);
        if (maxLength == 0)
            return lenient;
        int left = 1;
        for (unsigned len = 1; len <= 15; ++len) {
            left = (left << 1) - int(perLength[len]);
            if (left < 0)
                return false;
        }
        if (left > 0 && !(lenient && maxLength == 1))
            return false;
        unsigned next[16] = {};
        for (unsigned len = 1, code = 0; len <= 15; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        for (size_t s = 0; s < count; ++s) {
            const unsigned len = lengths[s];
            if (!len)
                continue;
            const unsigned code = next[len]++;
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1) << (len - 1 - b);
            const auto entry = uint16_t((s << 4) | len);
            for (size_t i = reversed; i < entries.size(); i += size_t(1) << len)
                entries[i] = entry;
        }
        return true;
    }
};

constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool readDynamicCodes(BitReader& in, DecodeTable& literals, DecodeTable& distances)
{
    static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    in.refill();
    const unsigned nLiterals = in.take(5) + 257;
    const unsigned nDistances = in.take(5) + 1;
    const unsigned nCodeLengths = in.take(4) + 4;
    if (nLiterals > 286 || nDistances > 30)
        return false;
    uint8_t codeLengths[19] = {};
    in.refill();
    for (unsigned i = 0; i < nCodeLengths; ++i)
        codeLengths[order[i]] = uint8_t(in.take(3));
    DecodeTable lengthCode;
    if (!lengthCode.build(codeLengths, 19, false))
        return false;
    uint8_t lengths[286 + 30] = {};
    const unsigned total = nLiterals + nDistances;
    for (unsigned i = 0; i < total;) {
        in.refill();
        const uint16_t e = lengthCode.entries[in.peek(lengthCode.bits)];
        if (!e)
            return false;
        in.skip(e & 15);
        const unsigned symbol = e >> 4;
        unsigned repeat = 1;
        uint8_t value = uint8_t(symbol);
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + in.take(2);
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + in.take(3);
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + in.take(7);
        }
        if (i + repeat > total)
            return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    if (lengths[256] == 0 || in.overrun())
        return false;
    return literals.build(lengths, nLiterals, true) && distances.build(lengths + nLiterals, nDistances, true);
}

bool skipHuffmanData(BitReader& in, const DecodeTable& literals, const DecodeTable& distances)
{
    for (;;) {
        // One refill covers a literal/length code with its extra bits (15 + 5) and a distance code with
        // its extra bits (15 + 13).
        in.refill();
        const uint16_t e = literals.entries[in.peek(literals.bits)];
        if (!e)
            return false;
        in.skip(e & 15);
        const unsigned symbol = e >> 4;
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return !in.overrun();
        if (symbol > 285)
            return false;
        in.skip(LengthExtra[symbol - 257]);
        const uint16_t d = distances.entries[in.peek(distances.bits)];
        if (!d || (d >> 4) > 29)
            return false;
        in.skip(d & 15);
        in.skip(DistanceExtra[d >> 4]);
        if (in.overrun())
            return false;
    }
}

const DecodeTable* fixedTables()
{
    static const auto tables = [] {
        auto t = std::make_unique<DecodeTable[]>(2);
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        t[0].build(lengths, 288, false);
        std::memset(lengths, 5, 32);
        t[1].build(lengths, 32, false);
        return t;
    }();
    return tables.get();
}

} // namespace

bool Deflater::findStreamEnd(const unsigned char* data, size_t size, uint64_t& lastBlockBit, uint64_t& endBit)
{
    BitReader in(data, size);
    DecodeTable literals, distances;
    for (bool final = false; !final;) {
        in.refill();
        lastBlockBit = in.position();
        final = in.take(1);
        const unsigned type = in.take(2);
        if (type == 0) {
            in.alignToByte();
            in.refill();
            const uint32_t len = in.take(16);
            const uint32_t nlen = in.take(16);
            if (len != (~nlen & 0xffff) || in.overrun() || !in.skipBytes(len))
                return false;
        } else if (type == 1) {
            if (!skipHuffmanData(in, fixedTables()[0], fixedTables()[1]))
                return false;
        } else if (type == 2) {
            if (!readDynamicCodes(in, literals, distances) || !skipHuffmanData(in, literals, distances))
                return false;
        } else {
            return false;
        }
    }
    endBit = in.position();
    // Exactly one stream: nothing after it but the padding of its last byte.
    return (endBit + 7) / 8 == size;
}

bool Deflater::worthCompressing(const char* data, size_t size)
{
    const auto blocks = incompressibleBlocks(reinterpret_cast<const unsigned char*>(data), size);
    return std::find(blocks.begin(), blocks.end(), false) != blocks.end();
}

bool Deflater::compressWhole(int level, const char* data, size_t size, std::string& out)
{
    if (size == 0 || !compressPiece(level, data, size, true, out) || out.size() >= size) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    return true;
}

uint64_t Deflater::storedSize(uint64_t size)
{
    const uint64_t blocks = size == 0 ? 1 : (size + StoredBlockMax - 1) / StoredBlockMax;
    return size + blocks * StoredBlockHeader;
}

void Deflater::appendStoredHeader(std::string& out, size_t size, bool final)
{
    out.push_back(char(final ? 1 : 0)); // final flag, type 00 (stored), padding to the byte boundary
    out.push_back(char(size & 0xff));
    out.push_back(char(size >> 8));
    out.push_back(char(~size & 0xff));
    out.push_back(char((~size >> 8) & 0xff));
}

bool Deflater::compressPiece(int level, const char* data, size_t size, bool last, std::string& out)
{
    out.clear();
    if (size == 0)
        return false;
    const auto blocks = incompressibleBlocks(reinterpret_cast<const unsigned char*>(data), size);
    if (std::find(blocks.begin(), blocks.end(), false) == blocks.end())
        return false;
    // Runs of incompressible blocks go in as stored blocks without being compressed; the runs between
    // them are compressed each on its own (nothing after 64 KiB of noise could refer back past it).
    libdeflate_compressor* c = compressorFor(level);
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i;
        while (j < blocks.size() && blocks[j] == blocks[i])
            ++j;
        const size_t from = i * ProbePiece;
        const size_t to = j == blocks.size() ? size : j * ProbePiece;
        const bool final = last && to == size;
        if (blocks[i] || !appendCompressed(c, data + from, to - from, final, out))
            appendStored(out, data + from, to - from, final);
        i = j;
    }
    if (out.size() >= storedSize(size)) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    out.shrink_to_fit();
    return true;
}

uint32_t Deflater::crc32(uint32_t crc, const void* data, size_t size)
{
    return libdeflate_crc32(crc, data, size);
}
