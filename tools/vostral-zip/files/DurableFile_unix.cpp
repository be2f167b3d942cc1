// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/DurableFile.h"
#include "files/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace durable {

namespace {

// Writes all of `data` with pwrite at `offset` onwards, looping over short writes and retrying on
// EINTR; returns the error number, or 0.
int writeAll(int fd, const std::string& data, uint64_t offset)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(n);
    }
    return 0;
}

// Flushes only when nothing failed yet, but always closes; the first error wins, so a close
// failure never hides an earlier one.
int finish(int fd, int error)
{
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

} // namespace

// Reads 64 KiB at a time until read returns 0; after a read error `data` may still hold the bytes
// read before it.
int read(const std::string& path, std::string& data)
{
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        data.append(buffer, size_t(n));
    }
    ::close(fd);
    return 0;
}

int prepare(const std::string& path, const std::string& data)
{
    const std::string temporary = path + ".new";
    // O_TRUNC empties a "PATH.new" left over from an interrupted run before it is rewritten.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    if (const int error = finish(fd, writeAll(fd, data, 0))) {
        // A failed write or flush takes the half-written "PATH.new" away again.
        filesystem::removeFile(temporary);
        return error;
    }
    return 0;
}

int commitPrepared(const std::string& path)
{
    const std::string temporary = path + ".new";
    if (const int error = filesystem::renameOver(temporary, path)) {
        filesystem::removeFile(temporary);
        return error;
    }
    // The rename only survives a power cut once the folder holding it is flushed.
    return filesystem::syncFolder(filesystem::folderOf(path));
}

int replace(const std::string& path, const std::string& data)
{
    if (const int error = prepare(path, data))
        return error;
    return commitPrepared(path);
}

int append(const std::string& path, uint64_t length, const std::string& data)
{
    // Checked before open, since O_CREAT makes the file exist; only a new file needs its folder
    // flushed.
    const bool existed = filesystem::status(path, true).type != filesystem::FileType::Missing;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    struct stat st
    {};
    int error = ::fstat(fd, &st) == 0 ? 0 : errno;
    // E.g. length 100 on a 130-byte file cuts it to 100 and `data` goes in at byte 100; a shorter
    // file is extended with zeros.
    if (!error && uint64_t(st.st_size) != length && ::ftruncate(fd, off_t(length)) != 0)
        error = errno;
    if (!error)
        error = writeAll(fd, data, length);
    error = finish(fd, error);
    if (!error && !existed)
        error = filesystem::syncFolder(filesystem::folderOf(path));
    return error;
}

int writeTail(const std::string& path, uint64_t offset, const std::string& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, data, offset);
    // Cutting after the write drops old bytes beyond the new end.
    if (!error && ::ftruncate(fd, off_t(offset + data.size())) != 0)
        error = errno;
    return finish(fd, error);
}

int remove(const std::string& path)
{
    const int error = filesystem::removeFile(path);
    if (error && error != ENOENT)
        return error;
    // Nothing removed (ENOENT) means no folder to flush.
    return error ? 0 : filesystem::syncFolder(filesystem::folderOf(path));
}

} // namespace durable
