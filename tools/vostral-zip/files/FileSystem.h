// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The few file-system operations the archiver needs, on native (byte) paths.
namespace filesystem {

enum class FileType
{
    Missing,
    Regular,
    Directory,
    Symlink,
    Other
};

struct FileStatus
{
    FileType type = FileType::Missing;
    uint64_t size = 0;
    int64_t modified = 0;            ///< seconds since 1970, UTC
    uint32_t modifiedNanosecond = 0; ///< the part of a second, where the file system keeps it
    uint32_t mode = 0;               ///< the full mode word: type and permission bits
    uint64_t device = 0;
    uint64_t inode = 0;
    int error = 0; ///< the system's error number when type is Missing
};

/// Status of a path; a symbolic link is followed only when `follow` is true.
FileStatus status(const std::string& path, bool follow);

/// Names in a folder other than "." and "..", sorted bytewise; returns the system's error number or 0.
int listFolder(const std::string& path, std::vector<std::string>& names);

/// The system's text for an error number.
std::string errorText(int error);

/// Absolute, lexically cleaned form of a path (no "." or ".." parts, no doubled separators).
std::string absolutePath(const std::string& path);

/// The file a symbolic link finally leads to, as an absolute path; the path itself when it is not a
/// link or its target cannot be resolved.
std::string followLinks(const std::string& path);

/// The folder part of a path ("/" for a file at the root, "." when there is none) and the name part.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

/// Forces a folder's entries (a rename into it) to the disk; returns the error number or 0.
int syncFolder(const std::string& path);

/// Bytes free for this user on the file system of `path`; false when the system cannot tell.
bool freeSpace(const std::string& path, uint64_t& bytes);

/// Permissions of a newly created file under the process's file-creation mask.
uint32_t defaultFileMode();

/// Removes a file; returns the error number or 0.
int removeFile(const std::string& path);

/// Renames a file over another one atomically; returns the error number or 0.
int renameOver(const std::string& from, const std::string& to);

/// Moments at which a test can make the file layer fail, or change a file, as a disk or another program
/// might at any time. Empty in normal runs; set them only while no run is going.
struct TestHooks
{
    /// Called instead of flushing a folder: returns the error number to report, or 0 to flush as usual.
    std::function<int(const std::string& folder)> syncFolder;
    /// Called before each read from a file opened for reading, with the offset the read starts at. May be
    /// called from several threads at once.
    std::function<void(const std::string& path, uint64_t offset)> beforeRead;
};
TestHooks& testHooks();

} // namespace filesystem
