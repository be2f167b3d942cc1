// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FileStatus_unix.h"
#include "files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace filesystem {

// Maps the stat type bits to FileType, testing regular file, folder and link in that order; a
// pipe, socket or device becomes Other. The full st_mode is still kept in mode, so callers keep
// the permission bits, and error stays 0.
FileStatus fromStat(const struct stat& st)
{
    FileStatus s;
    if (S_ISREG(st.st_mode))
        s.type = FileType::Regular;
    else if (S_ISDIR(st.st_mode))
        s.type = FileType::Directory;
    else if (S_ISLNK(st.st_mode))
        s.type = FileType::Symlink;
    else
        s.type = FileType::Other;
    s.size = uint64_t(st.st_size);
    s.modified = int64_t(st.st_mtim.tv_sec);
    s.modifiedNanosecond = uint32_t(st.st_mtim.tv_nsec);
    s.mode = uint32_t(st.st_mode);
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    return s;
}

FileStatus status(const std::string& path, bool follow)
{
    struct stat st
    {};
    // With follow false, lstat reports a link itself as Symlink; with true, stat reports what the
    // link leads to, and a link to nothing fails like a missing path.
    int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    // On failure only error is filled in: type stays Missing and every other field 0, whatever the
    // errno (a permission error included).
    if (rc != 0) {
        FileStatus s;
        s.error = errno;
        return s;
    }
    return fromStat(st);
}

int listFolder(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return errno;
    // readdir returns null both at the end and on an error, so errno is cleared before each call;
    // a nonzero value after the loop is then a real read error.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        errno = 0;
    }
    // After a read error the names gathered so far are still handed back, sorted, together with
    // the error number.
    int error = errno;
    ::closedir(dir);
    // std::string compares its chars as unsigned bytes, so the order does not depend on the
    // locale.
    std::sort(names.begin(), names.end());
    return error;
}

std::string errorText(int error)
{
    return std::strerror(error);
}

std::string absolutePath(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        // Starts with 4096 bytes and doubles while getcwd answers ERANGE; strlen then trims the
        // string to the real length.
        std::string cwd(4096, '\0');
        while (!::getcwd(cwd.data(), cwd.size()) && errno == ERANGE)
            cwd.resize(cwd.size() * 2);
        cwd.resize(std::strlen(cwd.c_str()));
        full = cwd + "/" + full;
    }
    // Splits on '/', dropping empty and "." parts; ".." removes the part before it and is ignored
    // at the root. Example: "/a//b/./../c" gives parts a, c, so "/a/c"; "x/../../y" with the
    // working folder "/home" gives "/y".
    std::vector<std::string> parts;
    size_t pos = 0;
    // The `<=` lets the part after the last slash be handled; a trailing slash yields an empty
    // last part, which is skipped.
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string followLinks(const std::string& path)
{
    struct stat st
    {};
    // Only a path that is itself a link is resolved; realpath then resolves every link along the
    // whole path, so the result is absolute. Any other path comes back unchanged, relative or not.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Examples: "a/b/c" gives "a/b", "/x" gives "/", "x" gives "."; with a trailing slash, "a/b/"
// gives "a/b" and nameOf gives "".
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TestHooks& testHooks()
{
    static TestHooks hooks;
    return hooks;
}

int syncFolder(const std::string& path)
{
    // A nonzero hook result is reported without touching the disk; zero falls through to the real
    // flush.
    if (testHooks().syncFolder)
        if (int error = testHooks().syncFolder(path))
            return error;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename itself has still happened.
    return error == EINVAL ? 0 : error;
}

bool freeSpace(const std::string& path, uint64_t& bytes)
{
    struct statvfs st
    {};
    if (::statvfs(path.c_str(), &st) != 0)
        return false;
    // f_bavail counts the blocks free to an unprivileged user, in units of f_frsize.
    bytes = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
    return true;
}

uint32_t defaultFileMode()
{
    // The mask can only be read by setting it, so it is set to 0 and put back at once. Example:
    // mask 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~uint32_t(mask);
}

int removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int renameOver(const std::string& from, const std::string& to)
{
    // rename replaces `to` in one step when both names are on the same file system.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace filesystem
