// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>

/// A desktop notification service of the test's own, on a private session bus: the programs the test
/// starts with DBUS_SESSION_BUS_ADDRESS set to address() send their notifications here.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString application;
        QString icon;
        QString summary;
        QString body;
        int urgency = -1;
        QString desktopEntry; ///< the "desktop-entry" hint
    };

    ~FakeNotifications() override
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    /// Starts the private bus and takes the service's name on it; false when dbus-daemon is missing.
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return false;
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-desktop"));
        return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots);
    }

    QString address() const { return m_address; }
    QList<Shown> shown;
    /// What the service says it can do ("body-markup": it reads the body as markup).
    QStringList capabilities{QStringLiteral("body")};

public slots:
    uint Notify(const QString& application, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int)
    {
        shown.append(
            {application, icon, summary, body,
             hints.contains(QStringLiteral("urgency")) ? hints.value(QStringLiteral("urgency")).toInt() : -1,
             hints.value(QStringLiteral("desktop-entry")).toString()});
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return capabilities; }

private:
    QProcess m_daemon;
    QString m_address;
};
