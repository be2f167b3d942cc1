// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflate/Deflater.h"
#include "files/FileStatus_unix.h"
#include "files/TargetFolder.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gets the message text for an errno value from filesystem::errorText and decodes it from the
// local 8-bit encoding.
QString systemError(int error)
{
    return QString::fromLocal8Bit(filesystem::errorText(error).c_str());
}

// Joins the first `count` parts with "/" for messages, so {"a","b","c"} with count 2 gives "a/b".
// A count of 0 gives an empty path, and `count` must not exceed parts.size().
QString shown(const std::vector<std::string>& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i)
        path += (i ? "/" : "") + parts[i];
    return QFile::decodeName(path.c_str());
}

// Takes whole seconds only. The value-initialized struct leaves the nanoseconds at zero.
timespec toTimespec(int64_t seconds)
{
    timespec t{};
    t.tv_sec = time_t(seconds);
    return t;
}

// The longest single name that temporaryName keeps its ".NAME.XXXXXX.vztmp" form within.
constexpr size_t NameMax = 255;
const std::string TempSuffix = ".vztmp";

} // namespace

// Closes the cached folder descriptors deepest first, then the root, which closeFrom leaves alone.
TargetFolder::~TargetFolder()
{
    closeFrom(0);
    if (m_root >= 0)
        ::close(m_root);
}

// A umask can only be read by setting one, so it is set to 0 and the old mask is put straight
// back.
uint32_t TargetFolder::umaskValue()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return uint32_t(mask);
}

bool TargetFolder::open(const std::string& path, bool create, QString& error)
{
    // The cached descriptors belong to the previous root, so they are dropped before the root is
    // replaced.
    closeFrom(0);
    if (m_root >= 0)
        ::close(m_root);
    m_root = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_root < 0 && errno == ENOENT && create) {
        // Create the missing folders of the target's own path, from the top.
        for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            const std::string part = path.substr(0, slash);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = QStringLiteral("the folder %1 cannot be created: %2")
                            .arg(QFile::decodeName(part.c_str()), systemError(errno));
                return false;
            }
            if (slash == std::string::npos)
                break;
        }
        // If this second open still fails, its errno is reported by the check below.
        m_root = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_root < 0) {
        error = QStringLiteral("the folder %1 cannot be opened: %2")
                    .arg(QFile::decodeName(path.c_str()), systemError(errno));
        return false;
    }
    // Falls back to the path as given when it cannot be resolved.
    char* real = ::realpath(path.c_str(), nullptr);
    m_realPath = real ? real : path;
    std::free(real);
    return true;
}

// Pops entries until only `depth` remain, keeping m_openFds and m_openNames the same length. Depth
// 0 closes every cached folder but leaves m_root open.
void TargetFolder::closeFrom(size_t depth)
{
    while (m_openFds.size() > depth) {
        ::close(m_openFds.back());
        m_openFds.pop_back();
        m_openNames.pop_back();
    }
}

// Keeps the descriptors of the last path walked and reopens only the part that differs. After
// walking a/b/c, walking a/b/d keeps a and b, closes c and opens d. The returned `fd` stays owned
// by the cache and is valid only until the next walk or closeFrom. A count of 0 returns the root.
TargetFolder::Walk TargetFolder::walk(const std::vector<std::string>& parts, size_t count, bool create,
                                      int& fd, QString& why)
{
    size_t same = 0;
    while (same < m_openNames.size() && same < count && m_openNames[same] == parts[same])
        ++same;
    closeFrom(same);
    for (size_t i = same; i < count; ++i) {
        // Each level is opened relative to the one above with O_NOFOLLOW, so a symbolic link
        // anywhere on the path makes the open fail instead of being followed.
        const int parent = i == 0 ? m_root : m_openFds.back();
        const std::string& name = parts[i];
        int next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (!create)
                return Walk::Missing;
            // Made private at first: its own permissions are given once everything inside is written.
            if (::mkdirat(parent, name.c_str(), 0700) == 0) {
                // The path of each folder this object made is recorded in order, and also in a set
                // for lookup.
                m_created.emplace_back(parts.begin(), parts.begin() + long(i) + 1);
                m_createdSet.insert(m_created.back());
            } else if (errno != EEXIST) {
                why = QStringLiteral("the folder %1 cannot be created: %2")
                          .arg(shown(parts, i + 1), systemError(errno));
                return Walk::Refused;
            }
            // Opens again after creating the folder, or after finding that something else created
            // it first (EEXIST).
            next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // Saved before statusAt can overwrite errno.
            const int error = errno;
            // Looks at what the name is, to give a specific reason: a link, something that is not
            // a folder, or else the open's own error.
            const auto st = statusAt(parent, name);
            if (st.type == filesystem::FileType::Symlink)
                why = QStringLiteral("its path goes through the symbolic link %1").arg(shown(parts, i + 1));
            else if (st.type != filesystem::FileType::Directory && st.type != filesystem::FileType::Missing)
                why = QStringLiteral("its path goes through %1, which is not a folder")
                          .arg(shown(parts, i + 1));
            else
                why = QStringLiteral("the folder %1 cannot be opened: %2")
                          .arg(shown(parts, i + 1), systemError(error));
            return Walk::Refused;
        }
        m_openNames.push_back(name);
        m_openFds.push_back(next);
    }
    // Past the loop exactly `count` descriptors are cached, so the last one is this path's folder.
    fd = count == 0 ? m_root : m_openFds[count - 1];
    return Walk::Found;
}

filesystem::FileStatus TargetFolder::statusAt(int folder, const std::string& name)
{
    struct stat st
    {};
    // Does not follow a link at the name. On failure the status carries only the errno.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        filesystem::FileStatus s;
        s.error = errno;
        return s;
    }
    return filesystem::fromStat(st);
}

bool TargetFolder::crcAt(int folder, const std::string& name, uint32_t& crc, QString& error)
{
    // O_NONBLOCK keeps the open from blocking on a FIFO or device, and O_NOFOLLOW refuses a link.
    // The fstat below checks the opened descriptor itself, so the check and the read are on the
    // same object.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("it is not a regular file");
        return false;
    }
    // Reads in 1 MiB chunks, chaining the CRC from 0 and retrying reads interrupted by a signal.
    std::string buffer(1 << 20, '\0');
    crc = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = systemError(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        crc = Deflater::crc32(crc, buffer.data(), size_t(n));
    }
    ::close(fd);
    return true;
}

bool TargetFolder::readLinkAt(int folder, const std::string& name, std::string& target)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    // readlinkat does not add a terminating NUL. A result that fills the whole buffer may be cut
    // short, so it counts as a failure.
    if (n < 0 || size_t(n) >= buffer.size())
        return false;
    target.assign(buffer.data(), size_t(n));
    return true;
}

std::string TargetFolder::temporaryName(const std::string& name)
{
    // Each thread gets its own generator, seeded once.
    thread_local std::mt19937 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // ".NAME.XXXXXX.vztmp", or a shorter form when the name is too long for it.
    std::string temporary =
        name.size() + 8 + TempSuffix.size() <= NameMax ? "." + name + "." : ".vostral-zip.";
    for (int i = 0; i < 6; ++i)
        temporary += letters[random() % (sizeof letters - 1)];
    return temporary + TempSuffix;
}

int TargetFolder::createTemporary(int folder, const std::string& name, std::string& temporary, QString& error)
{
    // O_EXCL guarantees a new file, so on EEXIST another name is tried, up to 100 times. The file
    // starts at 0600 until finishFile sets its mode. The caller owns the returned descriptor; -1
    // means `error` is set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        const int fd =
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The sign that the file is in use: an archive run into this folder removes the temporary
            // files that nobody holds a lock on.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) {
            error = QStringLiteral("a file cannot be created beside it: %1").arg(systemError(errno));
            return -1;
        }
    }
    error = QStringLiteral("no temporary name is free beside it");
    return -1;
}

bool TargetFolder::writeAll(int fd, const char* data, size_t size, QString& error)
{
    // Loops over short writes and retries after EINTR. A size of 0 returns true without writing.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = QStringLiteral("it cannot be written: %1").arg(systemError(errno));
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool TargetFolder::finishFile(int fd, uint32_t permissions, int64_t modified, bool sync, QString& error)
{
    bool ok = true;
    // The access time and the modification time both become `modified`.
    const timespec times[2] = {toTimespec(modified), toTimespec(modified)};
    if (::fchmod(fd, mode_t(permissions)) != 0 || ::futimens(fd, times) != 0) {
        error = QStringLiteral("its permissions or time cannot be set: %1").arg(systemError(errno));
        ok = false;
    } else if (sync && ::fsync(fd) != 0) {
        error = QStringLiteral("it cannot be flushed to the disk: %1").arg(systemError(errno));
        ok = false;
    }
    // The descriptor is closed on every path. A close error is reported only when nothing failed
    // earlier, so the first error is the one kept.
    if (::close(fd) != 0 && ok) {
        error = QStringLiteral("it cannot be written: %1").arg(systemError(errno));
        ok = false;
    }
    return ok;
}

bool TargetFolder::renameOver(int folder, const std::string& temporary, const std::string& name,
                              QString& error)
{
    // Both names are in the same folder, and renameat replaces whatever file already holds `name`.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0)
        return true;
    error = QStringLiteral("it cannot be put in place: %1").arg(systemError(errno));
    return false;
}

void TargetFolder::removeAt(int folder, const std::string& name)
{
    ::unlinkat(folder, name.c_str(), 0);
}

bool TargetFolder::createLink(int folder, const std::string& name, const std::string& target,
                              int64_t modified, std::string& temporary, QString& error)
{
    // The link is made under a temporary name for the caller to rename into place. On failure,
    // `temporary` holds the last name tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        if (::symlinkat(target.c_str(), folder, temporary.c_str()) == 0) {
            const timespec times[2] = {toTimespec(modified), toTimespec(modified)};
            ::utimensat(folder, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    // errno comes from the last symlinkat, which is EEXIST when every attempt found its name
    // taken.
    error = QStringLiteral("the link cannot be created: %1").arg(systemError(errno));
    return false;
}

bool TargetFolder::setFolderAttributes(int fd, uint32_t permissions, int64_t modified, bool setTime,
                                       QString& error)
{
    // Permissions are set first. The time is set only when `setTime` asks for it.
    if (::fchmod(fd, mode_t(permissions)) != 0) {
        error = QStringLiteral("its permissions cannot be set: %1").arg(systemError(errno));
        return false;
    }
    const timespec times[2] = {toTimespec(modified), toTimespec(modified)};
    if (setTime && ::futimens(fd, times) != 0) {
        error = QStringLiteral("its time cannot be set: %1").arg(systemError(errno));
        return false;
    }
    return true;
}
