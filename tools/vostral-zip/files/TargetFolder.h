// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileSystem.h"

#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

/// The folder that entries are extracted into, walked one name at a time without ever following a
/// symbolic link below it, so that nothing is written outside it: a path through a link (one made by an
/// earlier entry or one already on the disk) or through a file is refused. Links in the folder's own path
/// are followed, since that path is the user's choice. The folders of the last path walked stay open, so
/// that entries of one folder that follow each other cost one walk.
class TargetFolder
{
public:
    TargetFolder() = default;
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    /// Opens the folder, creating it and missing parents when `create`; false with `error` set.
    bool open(const std::string& path, bool create, QString& error);
    /// The folder's absolute path with every link resolved.
    const std::string& realPath() const { return m_realPath; }

    enum class Walk
    {
        Found,
        Missing, ///< a folder on the way does not exist (and was not to be created)
        Refused  ///< a link or a file on the way, or a folder that cannot be opened or made; see `why`
    };
    /// Opens the folder made of the first `count` parts below the target, creating missing ones when
    /// `create`. On Found, `fd` is a descriptor that stays valid until the next walk.
    Walk walk(const std::vector<std::string>& parts, size_t count, bool create, int& fd, QString& why);

    /// Folders this object created, each as its parts below the target, in the order of creation.
    const std::vector<std::vector<std::string>>& created() const { return m_created; }
    bool wasCreated(const std::vector<std::string>& parts) const { return m_createdSet.count(parts) > 0; }

    /// Status of a name in an open folder, without following a link.
    static filesystem::FileStatus statusAt(int folder, const std::string& name);
    /// The CRC-32 of a regular file in an open folder (not through a link); false with `error` set.
    static bool crcAt(int folder, const std::string& name, uint32_t& crc, QString& error);
    /// The target of a symbolic link in an open folder.
    static bool readLinkAt(int folder, const std::string& name, std::string& target);

    /// Creates a new, empty temporary file beside `name` in an open folder; returns its descriptor, or -1
    /// with `error` set.
    static int createTemporary(int folder, const std::string& name, std::string& temporary, QString& error);
    /// Appends to a file; false with `error` set.
    static bool writeAll(int fd, const char* data, size_t size, QString& error);
    /// Gives a written file its permission bits and modification time, flushes it to the disk when
    /// `sync`, and closes it; false with `error` set (the descriptor is closed either way).
    static bool finishFile(int fd, uint32_t permissions, int64_t modified, bool sync, QString& error);
    /// Renames `temporary` over `name` in an open folder; false with `error` set.
    static bool renameOver(int folder, const std::string& temporary, const std::string& name, QString& error);
    /// Removes a file name from an open folder (a temporary file that is not wanted).
    static void removeAt(int folder, const std::string& name);
    /// Creates a symbolic link under a temporary name; false with `error` set.
    static bool createLink(int folder, const std::string& name, const std::string& target, int64_t modified,
                           std::string& temporary, QString& error);
    /// Sets the permission bits and the modification time of an open folder; false with `error` set.
    static bool setFolderAttributes(int fd, uint32_t permissions, int64_t modified, bool setTime,
                                    QString& error);

    /// The process's file-creation mask.
    static uint32_t umaskValue();

    /// A temporary name for a file beside `name`: ".NAME.XXXXXX.vztmp".
    static std::string temporaryName(const std::string& name);

private:
    void closeFrom(size_t depth);

    int m_root = -1;
    std::string m_realPath;
    std::vector<std::string> m_openNames;
    std::vector<int> m_openFds;
    std::vector<std::vector<std::string>> m_created;
    std::set<std::vector<std::string>> m_createdSet;
};
