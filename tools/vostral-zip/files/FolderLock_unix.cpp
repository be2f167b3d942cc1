// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::~FolderLock()
{
    unlock();
}

bool FolderLock::tryLock(const std::string& folder)
{
    unlock();
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return true; // the folder's own errors are reported when the archive is created
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    return true; // a file system without locks: go on unlocked
}

bool FolderLock::lock(const std::string& folder, const std::function<bool()>& pause)
{
    if (tryLock(folder))
        return true;
    // A blocking flock() cannot be woken by a stop request without a race; trying again after each short
    // pause can, and the pause ends early when a stop comes.
    while (pause()) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true; // the lock broke down: go on unlocked, as on a file system without locks
    }
    return false;
}

void FolderLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
