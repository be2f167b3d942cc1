// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "zip/ZipReader.h"

#include <cstdint>
#include <string>
#include <vector>

/// The records of a central directory and of its end, read and written.
namespace centraldirectory {

/// One central directory record for `entry`, with a ZIP64 field where a size or the offset needs one.
std::string record(const ZipEntry& entry);

/// Reads the record at `pos` of `data` (`size` bytes) into `entry` and moves `pos` past it; false with
/// `error` set when the record is damaged or cut short.
bool parse(const unsigned char* data, size_t size, size_t& pos, ZipEntry& entry, std::string& error);

/// The end records (ZIP64 ones first where they are needed) of a directory of `count` records and `size`
/// bytes at `offset`.
std::string end(uint64_t count, uint64_t size, uint64_t offset, const std::string& comment);

/// Bytes of the local header, data and data descriptor of `entry` as this program writes them, for
/// estimates (the local extra field is taken as long as the central one).
uint64_t storedSpan(const ZipEntry& entry);

} // namespace centraldirectory
