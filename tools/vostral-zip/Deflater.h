#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The compression primitives: whole buffers with libdeflate (fast, strong), and chunks of one long
/// deflate stream with zlib, each chunk primed with the 32 KiB before it and ended on a byte boundary,
/// so that chunks compressed on different threads join into one valid stream.
class Deflater
{
public:
    /// libdeflate / zlib levels for the normal and the -max setting.
    static int wholeLevel(bool maximum) { return maximum ? 9 : 6; }
    static int chunkLevel(bool maximum) { return maximum ? 9 : 6; }

    /// Compresses a whole buffer; false when the result would not be smaller than the input.
    static bool compressWhole(int level, const char* data, size_t size, std::string& out);

    /// Compresses one chunk of a stream. `dictionary` is the end (up to 32 KiB) of the input before it;
    /// `last` ends the stream. Throws std::runtime_error when zlib fails.
    static std::string compressChunk(int level, std::string_view dictionary, std::string_view data,
                                     bool last);

    static uint32_t crc32(uint32_t crc, const void* data, size_t size);

    static constexpr size_t WindowSize = 32768;
};
