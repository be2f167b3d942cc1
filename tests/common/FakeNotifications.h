// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PrivateBus.h"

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

    /// Starts the private bus and takes the service's name on it; false when dbus-daemon is missing.
    bool start()
    {
        if (!m_bus.start(QStringLiteral("fake-desktop")))
            return false;
        QDBusConnection bus = m_bus.connection();
        return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots);
    }

    QString address() const { return m_bus.address(); }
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
    PrivateBus m_bus;
};
