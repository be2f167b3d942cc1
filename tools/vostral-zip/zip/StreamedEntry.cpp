// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip/StreamedEntry.h"

#include "deflate/Deflater.h"
#include "files/OutputFile.h"

#include <algorithm>

namespace {
/// Stored blocks moved at once while framing what was written.
constexpr uint64_t FrameGroup = 16;
} // namespace

// m_start is fixed when the entry is made. size() and every offset that frameWritten reads or
// patches are measured from it, so the entry's bytes must run on from this offset.
StreamedEntry::StreamedEntry(OutputFile& out) : m_out(out), m_start(out.offset())
{}

uint64_t StreamedEntry::size() const
{
    // This is the entry's length in the archive, framing headers included once the entry has
    // turned into a deflate stream.
    return m_out.offset() - m_start;
}

bool StreamedEntry::add(const char* raw, size_t length, const std::string* deflated, bool last)
{
    if (!m_deflated) {
        const uint64_t written = size();
        // This is the extra bytes that framing what is already written would add, by the layout
        // frameWritten describes (5 per block of StoredBlockMax). For example, 100000 bytes
        // written make 2 blocks and so 10 bytes. It is 0 while nothing has been written yet.
        const uint64_t framing = written ? Deflater::storedSize(written) - written : 0;
        // The piece stays raw unless deflating it saves more than the framing costs. For example,
        // with length 65535, framing 10 and a deflated size of 65530, 65540 >= 65535, so the piece
        // is stored.
        if (!deflated || deflated->size() + framing >= length)
            return m_out.write(raw, length);
        if (!frameWritten())
            return false;
        m_deflated = true;
    }
    // Once the entry is a stream, a piece without deflated data is still wrapped as stored blocks,
    // so the stream stays valid.
    if (deflated)
        return m_out.write(*deflated);
    return writeStoredBlocks(raw, length, last);
}

bool StreamedEntry::writeStoredBlocks(const char* data, size_t size, bool last)
{
    std::string header;
    size_t done = 0;
    // A do-while, so an empty piece still emits one stored block; with last set, that empty block
    // ends the stream.
    do {
        const size_t n = std::min(Deflater::StoredBlockMax, size - done);
        header.clear();
        Deflater::appendStoredHeader(header, n, last && done + n == size);
        if (!m_out.write(header) || !m_out.write(data + done, n))
            return false;
        done += n;
    } while (done < size);
    return true;
}

bool StreamedEntry::frameWritten()
{
    // Block i moves from m_start + i * 65535 to m_start + i * 65540. Going from the last group of blocks
    // to the first, every write lands on bytes already read or beyond them.
    const uint64_t written = size();
    // The number of blocks, rounded up: 65536 bytes take 2 blocks.
    const uint64_t blocks = (written + Deflater::StoredBlockMax - 1) / Deflater::StoredBlockMax;
    std::string raw, framed;
    for (uint64_t end = blocks; end > 0;) {
        // Blocks are taken in groups of FrameGroup, from the end backwards, so the buffers hold at
        // most FrameGroup blocks at once.
        const uint64_t first = end > FrameGroup ? end - FrameGroup : 0;
        const uint64_t from = first * Deflater::StoredBlockMax;
        const uint64_t to = std::min(written, end * Deflater::StoredBlockMax);
        raw.resize(size_t(to - from));
        if (!m_out.readAt(m_start + from, raw.data(), raw.size()))
            return false;
        framed.clear();
        for (size_t at = 0; at < raw.size(); at += Deflater::StoredBlockMax) {
            const size_t n = std::min(Deflater::StoredBlockMax, raw.size() - at);
            Deflater::appendStoredHeader(framed, n, false);
            framed.append(raw, at, n);
        }
        // The group's first block lands where StoredBlockMax + StoredBlockHeader bytes per earlier
        // block put it.
        if (!m_out.patch(m_start + first * (Deflater::StoredBlockMax + Deflater::StoredBlockHeader), framed))
            return false;
        end = first;
    }
    return true;
}
