// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

/// The boot this system is in: it changes at every start of the computer.
QByteArray bootId()
{
    static const QByteArray id = readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return id;
}

} // namespace

ProcessIdentity ProcessIdentity::current()
{
    return of(::getpid()).value_or(ProcessIdentity{::getpid(), thisMachine(), QString()});
}

std::optional<ProcessIdentity> ProcessIdentity::of(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // The process's state and start time (in clock ticks since the boot) follow its name, which is in
    // parentheses and may itself hold blanks and parentheses.
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (stat.isEmpty() || close < 0 || bootId().isEmpty()) {
        // No process file system: the system can only say whether the ID is in use.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return std::nullopt;
        return ProcessIdentity{pid, thisMachine(), QString()};
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return ProcessIdentity{pid, thisMachine(), QString()};
    const QByteArray state = fields.at(0);
    if (state == "Z" || state == "X" || state == "x")
        return std::nullopt;
    return ProcessIdentity{pid, thisMachine(), QString::fromLatin1(bootId() + '/' + fields.at(19))};
}
