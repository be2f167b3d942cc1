// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace DesktopNotifier {

namespace {

/// Whether the service reads the body as markup: then "&", "<" and ">" in file names and reasons must
/// reach it escaped, or it shows them wrongly (or drops the body).
bool readsBodyAsMarkup(QDBusConnection& bus)
{
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                QStringLiteral("/org/freedesktop/Notifications"),
                                                QStringLiteral("org.freedesktop.Notifications"),
                                                QStringLiteral("GetCapabilities")),
                 QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

} // namespace

bool notify(const QString& summary, const QString& body, Urgency urgency, const QString& iconName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString application = QCoreApplication::applicationName().isEmpty()
                                    ? QStringLiteral("Vostral")
                                    : QCoreApplication::applicationName();
    // The summary is plain text for every service; the body is markup for those that say so.
    const QString shownBody = readsBodyAsMarkup(bus) ? body.toHtmlEscaped() : body;
    // The desktop file's name, without ".desktop", lets the desktop link the notification to the program.
    call << application << uint(0) << iconName << summary << shownBody << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency))},
                        {QStringLiteral("desktop-entry"), QStringLiteral(VOSTRAL_APP_ID)}}
         << int(-1);
    // Waited for, so that a process about to end has handed the notification over; a desktop that does
    // not answer within a few seconds does not hold the run up any longer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace DesktopNotifier
