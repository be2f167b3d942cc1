// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FileStatus_unix.h"
#include "files/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputFile::~InputFile()
{
    close();
}

// Opens without blocking so a pipe with no writer returns at once, then decides on fstat of the
// descriptor rather than the path, so the file checked is the file read. Only a regular file is
// kept; a folder gets its own message. On success m_status holds the status at opening, which
// unchangedSinceOpen compares against.
bool InputFile::open(const std::string& path)
{
    close();
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        m_error = filesystem::errorText(errno);
        return false;
    }
    struct stat st
    {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = filesystem::errorText(errno);
        close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error =
            S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file (a pipe, socket or device)";
        close();
        return false;
    }
    // Back to blocking mode, so later reads wait for data as usual.
    int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    m_status = filesystem::fromStat(st);
    m_path = path;
    m_position = 0;
    return true;
}

void InputFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Loops until `size` bytes are in or the file ends, retrying on EINTR; a short count means the
// end. On an error the bytes of this call are not added to m_position. The hook sees the position
// before the read.
long long InputFile::read(void* buffer, size_t size)
{
    if (filesystem::testHooks().beforeRead)
        filesystem::testHooks().beforeRead(m_path, m_position);
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(m_fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = filesystem::errorText(errno);
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    m_position += done;
    return static_cast<long long>(done);
}

bool InputFile::unchangedSinceOpen()
{
    struct stat st
    {};
    if (::fstat(m_fd, &st) != 0) {
        m_error = filesystem::errorText(errno);
        return false;
    }
    const filesystem::FileStatus now = filesystem::fromStat(st);
    // Only size and modification time, down to the nanosecond, are compared with the status taken
    // at opening.
    if (now.size != m_status.size || now.modified != m_status.modified ||
        now.modifiedNanosecond != m_status.modifiedNanosecond) {
        m_error = "it changed while it was being read";
        return false;
    }
    return true;
}

bool InputFile::readAt(void* buffer, size_t size, uint64_t offset)
{
    return readAt(buffer, size, offset, m_error);
}

// pread leaves the descriptor's position and m_position alone, which is what lets several threads
// read at once; the failure text goes to the caller's string, not m_error. Reaching the end before
// `size` bytes counts as a failure.
bool InputFile::readAt(void* buffer, size_t size, uint64_t offset, std::string& error) const
{
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(m_fd, out + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = filesystem::errorText(errno);
            return false;
        }
        if (n == 0) {
            error = "the file ends too early";
            return false;
        }
        done += size_t(n);
    }
    return true;
}
