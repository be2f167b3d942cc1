// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace TestUtil {

/// Runs the sqlite3 command on a file and returns its output, trimmed.
inline QString sqlite(const QString& file, const QString& sql)
{
    QProcess p;
    // A program at work may hold the file's lock a moment: wait for it rather than fail.
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(p.readAllStandardError()).trimmed();
}

inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

/// Writes a file, making its folder first when it is missing.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

/// The archiver that a program started from the same folder as this test uses while none is configured,
/// worked out here without the program's own rule: the "vostral-zip" beside the running executable, as
/// the kernel names it (on Windows, PKZIP25.EXE in the current directory).
inline QString defaultArchiverBesideThisProgram()
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QDir::currentPath()) + QStringLiteral("\\PKZIP25.EXE");
#else
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
           QStringLiteral("/vostral-zip");
#endif
}

#ifdef Q_OS_LINUX
/// While it lives, the permission bits of files and folders hold for this thread (and the programs it
/// starts) also when the tests run as root: the capabilities that override them leave the effective set.
/// They stay permitted and come back when it goes. Without them, a file without write permission is as
/// read-only for root as for any user.
class PermissionBitsObeyed
{
public:
    PermissionBitsObeyed()
    {
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = m_ok && syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionBitsObeyed()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionBitsObeyed(const PermissionBitsObeyed&) = delete;
    PermissionBitsObeyed& operator=(const PermissionBitsObeyed&) = delete;

    /// Whether the capabilities could be set aside (a process may always drop its own).
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};
#endif

} // namespace TestUtil
