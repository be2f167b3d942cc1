#include "platform/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace DesktopNotifier {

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
    call << application << uint(0) << iconName << summary << body << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency))},
                        {QStringLiteral("desktop-entry"), QStringLiteral("vostral")}}
         << int(-1);
    // Waited for, so that a process about to end has handed the notification over; a desktop that does
    // not answer within a few seconds does not hold the run up any longer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace DesktopNotifier
