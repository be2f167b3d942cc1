// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FileSystem.h"
#include "files/OutputFile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Writes gather in a 1 MiB buffer that is flushed when the next piece would overflow it.
constexpr size_t BufferSize = 1 << 20;
constexpr size_t UniqueLength = 6; ///< the letters and digits that mkstemps puts in place of "XXXXXX"
const std::string TempSuffix = ".vztmp";
} // namespace

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::isTemporary(const std::string& fileName)
{
    // ".<target name, perhaps shortened>.XXXXXX.vztmp", where X is a letter or a digit.
    if (fileName.size() < 3 + UniqueLength + TempSuffix.size() || fileName[0] != '.' ||
        fileName.compare(fileName.size() - TempSuffix.size(), TempSuffix.size(), TempSuffix) != 0)
        return false;
    // Start of the six unique characters, which must follow a '.'. Example: ".a.zip.Ab3xY9.vztmp"
    // has 19 bytes, so unique = 19 - 6 - 6 = 7 and fileName[6] is '.'. The minimum of 15 bytes
    // leaves room for a name of at least one byte.
    const size_t unique = fileName.size() - TempSuffix.size() - UniqueLength;
    if (fileName[unique - 1] != '.')
        return false;
    for (size_t i = unique; i < unique + UniqueLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(fileName[i])))
            return false;
    return true;
}

bool OutputFile::removeIfAbandoned(const std::string& path)
{
    // O_NOFOLLOW and O_NONBLOCK keep a link from being followed and a pipe from blocking the open;
    // any failure to open leaves the file alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {};
    // Nobody else takes this name while it exists (names are made with O_EXCL), so once the lock is
    // ours the file is abandoned for good.
    const bool abandoned =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // The name is removed while the lock is still held; closing afterwards releases it.
    const bool removed = abandoned && filesystem::removeFile(path) == 0;
    ::close(fd);
    return removed;
}

std::string OutputFile::temporaryTemplate(const std::string& targetName, size_t nameMax)
{
    // The two dots, six unique characters and the suffix take 14 bytes. Example: nameMax 20 and
    // "archive.zip" (11 bytes) need 25, so 6 bytes are kept: ".archiv.XXXXXX.vztmp", exactly 20.
    // When nameMax leaves no room, one byte is kept.
    const size_t fixed = 2 + UniqueLength + TempSuffix.size();
    size_t keep = targetName.size();
    if (fixed + keep > nameMax) {
        keep = nameMax > fixed + 1 ? nameMax - fixed : 1;
        // Cut before a whole UTF-8 character, never inside one.
        while (keep > 1 && (static_cast<unsigned char>(targetName[keep]) & 0xc0) == 0x80)
            --keep;
    }
    // targetName[keep] is the first byte dropped; the loop above steps back while it is a
    // continuation byte.
    return "." + targetName.substr(0, keep) + "." + std::string(UniqueLength, 'X') + TempSuffix;
}

// The temporary file goes in the target's own folder, so the later rename stays on one file
// system; pathconf failing falls back to 255 bytes. mkstemps creates the file exclusively and
// fills in "XXXXXX" before the suffix. fchmod then sets the requested low 12 bits, not narrowed by
// the umask. The lock marks the file as in use for removeIfAbandoned.
bool OutputFile::create(const std::string& target, uint32_t mode)
{
    discard();
    m_target = target;
    std::string folder = filesystem::folderOf(target);
    // An archive name near the longest the file system allows still needs room for the temporary name.
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    std::string templ =
        folder + "/" + temporaryTemplate(filesystem::nameOf(target), nameMax > 0 ? size_t(nameMax) : 255);
    m_fd = ::mkstemps(templ.data(), int(TempSuffix.size()));
    if (m_fd < 0)
        return fail("cannot create a temporary file in " + folder, errno);
    m_tempPath = templ;
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    // Held until the file is closed (or the process ends, however it ends): the sign that it is in use.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    ::fchmod(m_fd, mode_t(mode & 07777));
    m_buffer.reserve(BufferSize);
    m_offset = 0;
    m_replaced = false;
    return true;
}

// No temporary file here: m_tempPath is empty, so discard removes nothing and messages name the
// target. m_offset starts at `offset`, so offset() stays an absolute position in the file.
bool OutputFile::openInPlace(const std::string& target, uint64_t offset)
{
    discard();
    m_target = target;
    m_fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        return fail("cannot open " + target + " for writing", errno);
    if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
        const int error = errno;
        discard();
        return fail("cannot write " + target, error);
    }
    // Messages name the file written, which here is the archive itself.
    m_tempPath.clear();
    m_inPlace = true;
    m_buffer.reserve(BufferSize);
    m_offset = offset;
    m_replaced = false;
    return true;
}

bool OutputFile::fail(const std::string& what, int error)
{
    m_error = what + ": " + filesystem::errorText(error);
    return false;
}

// Writes the whole buffer, retrying on EINTR and short writes. The buffer is emptied even when a
// write fails, so those bytes are gone.
bool OutputFile::flushBuffer()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_buffer.clear();
            return fail("cannot write " + (m_inPlace ? m_target : m_tempPath), errno);
        }
        done += size_t(n);
    }
    m_buffer.clear();
    return true;
}

// m_offset counts bytes accepted, so it runs ahead of the file until a flush. Example: with 900
// KiB buffered, 200 KiB more triggers a flush of the 900 KiB and is then buffered; a piece of 2
// MiB is written straight through after that flush.
bool OutputFile::write(const void* data, size_t size)
{
    if (m_fd < 0)
        return false;
    const auto* p = static_cast<const char*>(data);
    m_offset += size;
    if (m_buffer.size() + size > BufferSize) {
        if (!flushBuffer())
            return false;
        if (size >= BufferSize) {
            m_buffer.assign(p, size);
            bool ok = flushBuffer();
            m_buffer.reserve(BufferSize);
            return ok;
        }
    }
    m_buffer.append(p, size);
    return true;
}

// Flushing first makes pwrite land on bytes already in the file, and pwrite leaves the file
// position alone. Only a patch that reaches past the end moves the position to its end, so later
// writes follow it.
bool OutputFile::patch(uint64_t offset, const std::string& data)
{
    if (!flushBuffer())
        return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(m_fd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write " + (m_inPlace ? m_target : m_tempPath), errno);
        }
        done += size_t(n);
    }
    if (offset + data.size() > m_offset) {
        m_offset = offset + data.size();
        if (::lseek(m_fd, off_t(m_offset), SEEK_SET) < 0)
            return fail("cannot write " + (m_inPlace ? m_target : m_tempPath), errno);
    }
    return true;
}

// Flushes first so bytes still in the buffer can be read back; a read of zero means the range lies
// past the end and is reported as EIO.
bool OutputFile::readAt(uint64_t offset, void* data, size_t size)
{
    if (!flushBuffer())
        return false;
    auto* p = static_cast<char*>(data);
    for (size_t done = 0; done < size;) {
        ssize_t n = ::pread(m_fd, p + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("cannot read back " + (m_inPlace ? m_target : m_tempPath), n < 0 ? errno : EIO);
        done += size_t(n);
    }
    return true;
}

// Flushes before cutting so buffered bytes are not written past the cut, then moves the position
// back so the next write starts at `offset`.
bool OutputFile::truncate(uint64_t offset)
{
    if (!flushBuffer())
        return false;
    if (::ftruncate(m_fd, off_t(offset)) != 0 || ::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        return fail("cannot shorten " + (m_inPlace ? m_target : m_tempPath), errno);
    m_offset = offset;
    return true;
}

// The data is flushed to the disk and the file closed before the rename, so the target is replaced
// only by a complete file. m_fd is cleared before close, so discard never closes it twice. In
// place, the file is cut at m_offset to drop the old tail, then flushed and closed.
bool OutputFile::commit()
{
    if (m_fd < 0)
        return false;
    if (!flushBuffer())
        return false;
    if (m_inPlace) {
        if (::ftruncate(m_fd, off_t(m_offset)) != 0)
            return fail("cannot shorten " + m_target, errno);
        if (::fsync(m_fd) != 0)
            return fail("cannot flush " + m_target + " to the disk", errno);
        const int fd = m_fd;
        m_fd = -1;
        m_inPlace = false;
        if (::close(fd) != 0)
            return fail("cannot close " + m_target, errno);
        m_replaced = true;
        return true;
    }
    if (::fsync(m_fd) != 0)
        return fail("cannot flush " + m_tempPath + " to the disk", errno);
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail("cannot close " + m_tempPath, errno);
    if (int e = filesystem::renameOver(m_tempPath, m_target))
        return fail("cannot rename " + m_tempPath + " to " + m_target, e);
    // m_replaced is set as soon as the rename succeeds, so a failing folder flush still reports
    // the new file in place; with m_tempPath cleared, discard removes nothing afterwards.
    m_tempPath.clear();
    m_replaced = true;
    if (int e = filesystem::syncFolder(filesystem::folderOf(m_target)))
        return fail("cannot flush the folder of " + m_target + " to the disk", e);
    return true;
}

void OutputFile::discard()
{
    // Closing also releases the lock taken in create. Buffered bytes are dropped unwritten, and
    // the target itself is never touched.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_inPlace = false;
    if (!m_tempPath.empty())
        filesystem::removeFile(m_tempPath);
    m_tempPath.clear();
    m_buffer.clear();
}
