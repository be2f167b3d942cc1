// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile;

/// Writes the data of an entry too large to hold in memory, piece by piece, choosing between storing and
/// deflating as the pieces come.
///
/// The entry starts stored: pieces not worth compressing are written as they are, so a file that does not
/// compress costs little more than reading and writing it. At the first piece that compresses, the entry
/// turns into a deflate stream: the bytes written so far are framed in place as stored deflate blocks
/// (one more read and write of them, at most once per entry) and pieces go on as deflate blocks, stored
/// ones among them. Framing adds 5 bytes per 64 KiB; when that is more than the piece saves, the piece is
/// stored too. So the choice never makes the entry larger than either way would, whatever order
/// compressible and incompressible parts come in.
class StreamedEntry
{
public:
    /// The data begins at the output's current offset.
    explicit StreamedEntry(OutputFile& out);

    /// Adds the next piece: `raw` is its data; `deflated`, unless null, the same as deflate blocks, ended
    /// or left open as `last` says. False when the output fails (its error tells why).
    bool add(const char* raw, size_t length, const std::string* deflated, bool last);

    /// Whether the entry is a deflate stream (otherwise it is stored), and its size in the archive.
    bool deflated() const { return m_deflated; }
    uint64_t size() const;

private:
    bool frameWritten();
    bool writeStoredBlocks(const char* data, size_t size, bool last);

    OutputFile& m_out;
    uint64_t m_start;
    bool m_deflated = false;
};
