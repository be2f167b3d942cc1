// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PowerSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cmath>

namespace {

const QString Service = QStringLiteral("org.freedesktop.UPower");
const QString DaemonPath = QStringLiteral("/org/freedesktop/UPower");
const QString DevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

/// One property of one of UPower's objects; an invalid value when UPower gives no answer in time.
QVariant upowerProperty(QDBusConnection& bus, const QString& path, const QString& interface,
                        const QString& name)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, PowerSource::AnswerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

} // namespace

PowerSource::State PowerSource::current()
{
    State state;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return state;
    const QVariant onBattery = upowerProperty(bus, DaemonPath, Service, QStringLiteral("OnBattery"));
    if (onBattery.typeId() != QMetaType::Bool)
        return state;
    state.supply = onBattery.toBool() ? State::Supply::Battery : State::Supply::Mains;
    if (state.onBattery()) {
        bool ok = false;
        const double percent =
            upowerProperty(bus, DevicePath, Service + QStringLiteral(".Device"), QStringLiteral("Percentage"))
                .toDouble(&ok);
        // The charge is shown rounded down, so that 29.6 % is still below a limit of 30 %.
        if (ok && percent >= 0 && percent <= 100)
            state.percent = int(std::floor(percent));
    }
    return state;
}

bool PowerSource::subscribe()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    // The mains coming back shows on the daemon, the charge rising on the display device.
    const bool daemon = bus.connect(Service, DaemonPath, PropertiesInterface,
                                    QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged()));
    const bool device = bus.connect(Service, DevicePath, PropertiesInterface,
                                    QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged()));
    return daemon || device;
}
