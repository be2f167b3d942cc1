// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

/// An exclusive lock on a folder, held while an archive in it is rewritten, so that two runs that write
/// into the same folder (two items with the same archive name, started one after the other) take turns
/// instead of one silently dropping the other's entries.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Tries to take the lock without waiting; true when taken (or when the file system has no locks).
    bool tryLock(const std::string& folder);
    /// Waits for the lock, trying again each time `pause` returns true (it waits a moment first); returns
    /// false, without the lock, as soon as `pause` returns false (the run was asked to stop).
    bool lock(const std::string& folder, const std::function<bool()>& pause);
    void unlock();

private:
    int m_fd = -1;
};
