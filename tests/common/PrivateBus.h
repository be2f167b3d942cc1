// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

/// A message bus of the test's own (dbus-daemon), that stands for the session or the system bus of the
/// programs the test starts with DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS set to address(). The
/// stand-in services of the tests take their names on it.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    /// Starts the bus and connects to it under `connectionName`; false when dbus-daemon is missing or the
    /// bus does not come up.
    bool start(const QString& connectionName)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return false;
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // The address is printed once the bus takes connections.
        if (!m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_connectionName = connectionName;
        return connection().isConnected();
    }

    QString address() const { return m_address; }
    /// The test's own connection to the bus.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, m_connectionName); }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
};
