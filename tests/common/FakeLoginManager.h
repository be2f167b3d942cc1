// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

/// A login manager of the test's own (org.freedesktop.login1 with its Inhibit call) on a private bus: the
/// programs the test starts with DBUS_SYSTEM_BUS_ADDRESS set to address() ask it to hold sleep off. Each
/// hold is a pipe whose writing end is handed out; the hold is over once every copy of that end is closed,
/// which the reading end kept here sees.
class FakeLoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Inhibition
    {
        QString what;
        QString who;
        QString why;
        QString mode;
        int readEnd = -1;
    };

    ~FakeLoginManager() override
    {
        for (const Inhibition& inhibition : inhibitions)
            ::close(inhibition.readEnd);
    }

    /// Starts the private bus and takes the login manager's name on it; false when dbus-daemon is missing.
    bool start()
    {
        if (!m_bus.start(QStringLiteral("fake-login-manager")))
            return false;
        QDBusConnection bus = m_bus.connection();
        return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                  QDBusConnection::ExportAllSlots);
    }

    QString address() const { return m_bus.address(); }
    /// Gives the login manager's name up (false) or takes it again (true), as a computer without one.
    bool setPresent(bool present)
    {
        QDBusConnection bus(QStringLiteral("fake-login-manager"));
        return present ? bus.registerService(QStringLiteral("org.freedesktop.login1"))
                       : bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    }

    /// Whether the hold handed out as the index-th is still held by somebody.
    bool held(qsizetype index) const
    {
        pollfd fd{inhibitions.at(index).readEnd, POLLIN, 0};
        // Nothing is ever written: the reading end becomes readable only at the end of the pipe.
        return ::poll(&fd, 1, 0) == 0;
    }
    /// How many holds are still held.
    qsizetype heldCount() const
    {
        qsizetype count = 0;
        for (qsizetype i = 0; i < inhibitions.size(); ++i)
            count += held(i) ? 1 : 0;
        return count;
    }

    QList<Inhibition> inhibitions;
    /// Modes refused as a policy would ("block" for a session that may only delay).
    QStringList refusedModes;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        if (refusedModes.contains(mode)) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Permission denied"));
            return {};
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        inhibitions.append({what, who, why, mode, ends[0]});
        // The descriptor is copied into the reply; this copy of the writing end goes at once.
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

private:
    PrivateBus m_bus;
};
