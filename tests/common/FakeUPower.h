// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>

/// UPower's display device, the charge the desktop shows.
class FakeUPowerDevice : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(double Percentage READ percentage)

public:
    double percentage() const
    {
        ++asked;
        return value.load();
    }
    std::atomic<double> value{100.0};
    /// How often the charge was asked for.
    mutable std::atomic<int> asked{0};
};

/// A power service of the test's own (org.freedesktop.UPower) on a private bus: the programs the test
/// starts with DBUS_SYSTEM_BUS_ADDRESS set to address() ask it whether the computer runs on its battery
/// and how full the battery is. Its answers come from the bus's own Properties interface; a change sends
/// PropertiesChanged as UPower does. It answers in the thread it is moved to, so that a caller in the
/// test's own process can wait for it.
class FakeUPower : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)

public:
    /// Starts the private bus and takes UPower's name on it; false when dbus-daemon is missing.
    bool start()
    {
        if (!m_bus.start(QStringLiteral("fake-upower")))
            return false;
        QDBusConnection bus = m_bus.connection();
        return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.UPower")) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/UPower"), this,
                                  QDBusConnection::ExportAllProperties) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), &device,
                                  QDBusConnection::ExportAllProperties);
    }

    /// Moves the stand-in and its device into the thread that answers for them.
    void serveIn(QThread* thread)
    {
        moveToThread(thread);
        device.moveToThread(thread);
    }

    QString address() const { return m_bus.address(); }
    /// Gives UPower's name up (false) or takes it again (true), as a computer without it.
    bool setPresent(bool present)
    {
        QDBusConnection bus(QStringLiteral("fake-upower"));
        return present ? bus.registerService(QStringLiteral("org.freedesktop.UPower"))
                       : bus.unregisterService(QStringLiteral("org.freedesktop.UPower"));
    }

    /// Sets the power without announcing it.
    void set(bool battery, double percent)
    {
        m_onBattery = battery;
        device.value = percent;
    }
    /// Sets the power and announces the change, the daemon's and the device's, as UPower does.
    void change(bool battery, double percent)
    {
        set(battery, percent);
        announce(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                 {{QStringLiteral("OnBattery"), battery}});
        announce(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                 QStringLiteral("org.freedesktop.UPower.Device"), {{QStringLiteral("Percentage"), percent}});
    }

    bool onBattery() const { return m_onBattery.load(); }

    FakeUPowerDevice device;

private:
    void announce(const QString& path, const QString& interface, const QVariantMap& changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << interface << changed << QStringList();
        QDBusConnection(QStringLiteral("fake-upower")).send(signal);
    }

    PrivateBus m_bus;
    std::atomic<bool> m_onBattery{false};
};
