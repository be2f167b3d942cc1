// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/// Small files that must survive a power cut as a whole or not at all (the record of an archive's states
/// and the journal of a run that writes an archive in place). Each returns the system's error number, or 0.
namespace durable {

/// Reads a whole file; ENOENT when it does not exist.
int read(const std::string& path, std::string& data);

/// Writes `data` as the whole new content of `path`: into "PATH.new" first, flushed to the disk, renamed
/// over `path`, and the folder flushed.
int replace(const std::string& path, const std::string& data);

/// The two halves of `replace`, for a file that must change together with another one: `prepare` writes
/// and flushes "PATH.new", `commitPrepared` renames it over `path` and flushes the folder.
int prepare(const std::string& path, const std::string& data);
int commitPrepared(const std::string& path);

/// Cuts `path` to `length` bytes (dropping a torn tail), appends `data` and flushes it to the disk; a file
/// that did not exist is created and its folder flushed.
int append(const std::string& path, uint64_t length, const std::string& data);

/// Writes `data` at `offset` of the existing file `path`, cuts the file right after it and flushes it.
int writeTail(const std::string& path, uint64_t offset, const std::string& data);

/// Removes `path` and flushes its folder, so that it cannot come back after a power cut; 0 also when there
/// was nothing to remove.
int remove(const std::string& path);

} // namespace durable
