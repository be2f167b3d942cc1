// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include <QSysInfo>

QString ProcessIdentity::thisMachine()
{
    static const QString machine = [] {
        const QByteArray id = QSysInfo::machineUniqueId();
        // A container may have no machine ID of its own; its host name still tells it apart.
        return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
    }();
    return machine;
}

ProcessIdentity::Liveness ProcessIdentity::liveness() const
{
    if (pid <= 0)
        return Liveness::Gone;
    if (machine != thisMachine())
        return Liveness::Unknown;
    const std::optional<ProcessIdentity> now = of(pid);
    if (!now)
        return Liveness::Gone;
    if (token.isEmpty() || now->token.isEmpty())
        return Liveness::Unknown;
    return now->token == token ? Liveness::Alive : Liveness::Gone;
}
