// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "zip/ZipReader.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

/// Reads the data of archive entries, stored or deflated, and checks it against each entry's CRC-32 and
/// size, so that damaged data is never taken for good. Safe to use from several threads on one reader.
class EntryData
{
public:
    /// Entries up to this size are read and inflated in one piece; larger ones are streamed.
    static constexpr uint64_t WholeLimit = 32ull << 20;

    /// Receives a piece of an entry's data; returns false to stop reading.
    using Consumer = std::function<bool(const char* data, size_t size)>;

    /// Whether an entry is small enough to be read whole.
    static bool fitsWhole(const ZipEntry& entry)
    {
        return entry.size <= WholeLimit && entry.compressedSize <= WholeLimit;
    }

    /// Whether this program can read an entry's data (its method, no encryption); otherwise why not.
    static bool readable(const ZipEntry& entry, QString& why);

    /// Reads an entry whole into `out` (resized to the entry's size). `compressed`, when given, receives
    /// the entry's stored bytes. False with `error` set when the data is damaged or cannot be read.
    static bool readWhole(const ZipReader& reader, const ZipEntry& entry, std::string& out, QString& error,
                          std::string* compressed = nullptr);

    /// Reads an entry piece by piece, handing each piece to `consume`. The data is checked only at its
    /// end: false with `error` set when it was damaged, so that the consumer throws away what it got. A
    /// consumer that stops the reading, or a `stop` flag that is raised, makes it return false with `error`
    /// left empty.
    static bool stream(const ZipReader& reader, const ZipEntry& entry, const Consumer& consume,
                       QString& error, const std::atomic<bool>* stop = nullptr);

    /// Reads an entry in whichever way suits its size and throws the data away: false with `error` set when
    /// it is damaged.
    static bool check(const ZipReader& reader, const ZipEntry& entry, QString& error,
                      const std::atomic<bool>* stop = nullptr);

private:
    static bool readWholeUnguarded(const ZipReader& reader, const ZipEntry& entry, std::string& out,
                                   QString& error, std::string* compressed);
    static bool streamUnguarded(const ZipReader& reader, const ZipEntry& entry, const Consumer& consume,
                                QString& error, const std::atomic<bool>* stop);
};
