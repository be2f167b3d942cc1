// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/SingleInstance.h"

#include "platform/Platform.h"
#include "platform/VostralError.h"
#include "settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

const QByteArray Request = QByteArrayLiteral("activate\n");
const QByteArray Answer = QByteArrayLiteral("activated\n");

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::channelAddress()
{
    const QByteArray settings = SettingsStore::storeFilePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(settings, QCryptographicHash::Sha256).toHex().left(16);
    return Platform::localChannelAddress(QStringLiteral("vostral-%1").arg(QString::fromLatin1(hash)));
}

SingleInstance::Claim SingleInstance::claim(int answerTimeoutMs)
{
    QString address;
    try {
        address = channelAddress();
    } catch (const VostralError& error) {
        m_problem =
            QStringLiteral("Vostral cannot make sure that it runs only once. %1").arg(error.description());
        return Claim::Blocked;
    }
    // Two starts at the same moment take turns, so only one of them can become the first.
    QLockFile turn(address + QStringLiteral(".lock"));
    turn.setStaleLockTime(0); // stale only when its holder is gone
    turn.tryLock(answerTimeoutMs);

    QLocalSocket running;
    running.connectToServer(address);
    if (running.waitForConnected(answerTimeoutMs)) {
        running.write(Request);
        running.flush();
        while (running.bytesAvailable() < Answer.size() && running.waitForReadyRead(answerTimeoutMs)) {
        }
        return running.read(Answer.size()) == Answer ? Claim::HandedOver : Claim::NoAnswer;
    }

    // Nobody answers: a channel still there was left by a copy that ended without closing it. Anything
    // else at its path is not the program's to remove, and with it there later starts could not find
    // this one.
    const QFileInfo taken(address);
    const char* what = taken.isSymLink() ? "a symbolic link"
                       : taken.isDir()   ? "a folder"
                       : taken.isFile()  ? "a file"
                                         : nullptr;
    if (what) {
        m_problem = QStringLiteral("Vostral cannot make sure that it runs only once: %1 is %2, where Vostral "
                                   "keeps the channel that a second start finds it by. Remove it, and start "
                                   "Vostral again.")
                        .arg(QDir::toNativeSeparators(address), QLatin1String(what));
        return Claim::Blocked;
    }
    QLocalServer::removeServer(address);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    if (!m_server->listen(address))
        qWarning("vostral: later starts cannot find this one: %s", qPrintable(m_server->errorString()));
    return Claim::First;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::serve()
{
    while (QLocalSocket* caller = m_server->nextPendingConnection()) {
        connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
        connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
            if (!caller->canReadLine()) {
                // Whatever talks at such length is not a later start.
                if (caller->bytesAvailable() > Request.size())
                    caller->disconnectFromServer();
                return;
            }
            if (caller->readLine() == Request) {
                emit activationRequested();
                caller->write(Answer);
                caller->flush();
            }
            caller->disconnectFromServer();
        });
    }
}
