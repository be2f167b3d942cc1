// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

struct SleepInhibitor::Hold
{
    /// The login manager keeps sleep held off as long as any copy of this descriptor is open.
    QDBusUnixFileDescriptor descriptor;
    QString mode;
    QString failure;
};

namespace {

QDBusMessage inhibit(QDBusConnection& bus, const QString& why, const QString& mode)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vostral") << why << mode;
    return bus.call(call, QDBus::Block, SleepInhibitor::AnswerTimeoutMs);
}

} // namespace

SleepInhibitor::SleepInhibitor(const QString& why) : m_hold(std::make_unique<Hold>())
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        m_hold->failure = QStringLiteral("there is no system bus (%1)").arg(bus.lastError().message());
        return;
    }
    // A block keeps the computer awake until the run ends; where the user may not block (a session that
    // is not active, a policy), a delay still lets the run finish the file it is writing.
    QString failure;
    for (const QString& mode : {QStringLiteral("block"), QStringLiteral("delay")}) {
        const QDBusMessage reply = inhibit(bus, why, mode);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            if (descriptor.isValid()) {
                m_hold->descriptor = descriptor;
                m_hold->mode = mode;
                return;
            }
            failure = QStringLiteral("the login manager gave no lock");
            continue;
        }
        failure = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        // No login manager on the bus, or none that answers: asking again for a delay cannot help.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            break;
    }
    m_hold->failure = QStringLiteral("the login manager did not hold sleep off: %1").arg(failure);
}

SleepInhibitor::~SleepInhibitor() = default;

bool SleepInhibitor::isHeld() const
{
    return m_hold->descriptor.isValid();
}

QString SleepInhibitor::mode() const
{
    return isHeld() ? m_hold->mode : QString();
}

QString SleepInhibitor::failed() const
{
    return isHeld() ? QString() : m_hold->failure;
}

void SleepInhibitor::release()
{
    // The last copy of the descriptor closes here: the login manager lets the computer sleep again.
    m_hold->descriptor = QDBusUnixFileDescriptor();
    m_hold->mode.clear();
    if (m_hold->failure.isEmpty())
        m_hold->failure = QStringLiteral("released");
}
