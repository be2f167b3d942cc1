// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The compression primitives, all on libdeflate: whole buffers, and pieces of one long deflate stream.
///
/// A piece is compressed on its own (no dictionary), so pieces of a large file can be compressed on several
/// threads at once. Unless it is the last one, its blocks are left open: the final-block flag that
/// libdeflate sets on its last block is cleared and the piece is closed with an empty stored block, which
/// ends it on a byte boundary (what a zlib sync flush writes). Pieces then join into one valid stream by
/// plain concatenation. Finding the last block's header takes a walk over the piece's blocks, which
/// decodes the Huffman codes but produces no output.
class Deflater
{
public:
    /// libdeflate level for the normal and the -max setting.
    static int level(bool maximum) { return maximum ? 9 : 6; }

    /// A cheap estimate, far faster than compressing, of whether deflate would shrink `data` by more than
    /// about one percent: from the byte statistics of each 64 KiB (what a Huffman code can save) and a
    /// search for repeated strings (what matches can save). Data that fails it (compressed photos, videos,
    /// archives, random data) is stored without being compressed. Buffers under 64 KiB always pass.
    static bool worthCompressing(const char* data, size_t size);

    /// Compresses a whole buffer into `out`; false (and `out` empty) when it is to be stored: it fails
    /// worthCompressing, or deflate does not make it smaller.
    static bool compressWhole(int level, const char* data, size_t size, std::string& out);

    /// Compresses one piece of a stream into complete deflate blocks in `out`, ending the stream when
    /// `last` and otherwise ending on a byte boundary with the stream left open. False (and `out` empty)
    /// when the piece is to be stored instead: it fails worthCompressing, or deflate does not make it
    /// smaller than its stored blocks would be.
    static bool compressPiece(int level, const char* data, size_t size, bool last, std::string& out);

    /// The largest stored block, and the bytes each stored block adds.
    static constexpr size_t StoredBlockMax = 65535;
    static constexpr size_t StoredBlockHeader = 5;
    /// Size of `size` bytes framed as stored blocks (at least one block, for an empty final piece).
    static uint64_t storedSize(uint64_t size);
    /// Appends to `out` the header of a stored block of `size` (at most StoredBlockMax) bytes. The stream
    /// must be on a byte boundary, as it is between pieces.
    static void appendStoredHeader(std::string& out, size_t size, bool final);

    /// Where the last block of a raw deflate stream begins and where the stream ends, in bits from the
    /// start; false when `data` is not exactly one valid deflate stream.
    static bool findStreamEnd(const unsigned char* data, size_t size, uint64_t& lastBlockBit,
                              uint64_t& endBit);

    static uint32_t crc32(uint32_t crc, const void* data, size_t size);
};
