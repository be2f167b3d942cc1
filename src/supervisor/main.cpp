// SPDX-License-Identifier: GPL-3.0-or-later
// vostral-run: supervises one run of the journal in a process of its own, so that the run goes on and its
// end is recorded after the window that started it has closed.
//     vostral-run --catalogue FILE --run ID [--handshake NAME]
// With --handshake it tells the local socket NAME at once whether the run's program started.

#include "backup/RunSupervisor.h"
#include "catalogue/Catalogue.h"
#include "platform/VostralError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStringList>

#include <cstdio>

namespace {

void answer(const QString& handshake, const RunSupervisor::Start& start)
{
    if (handshake.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(handshake);
    // The starter may have gone meanwhile; then nobody is waiting for the answer.
    if (!socket.waitForConnected(5000))
        return;
    const QJsonObject object =
        start.started
            ? QJsonObject{{QStringLiteral("started"), true}, {QStringLiteral("pid"), start.processId}}
            : QJsonObject{{QStringLiteral("started"), false}, {QStringLiteral("message"), start.message}};
    socket.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    socket.waitForBytesWritten(5000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(5000);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&](const char* name) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    const QString cataloguePath = option("--catalogue");
    const QString handshake = option("--handshake");
    bool ok = false;
    const qint64 runId = option("--run").toLongLong(&ok);
    if (cataloguePath.isEmpty() || !ok) {
        std::fputs("usage: vostral-run --catalogue FILE --run ID [--handshake NAME]\n", stderr);
        answer(handshake, {false, 0, QStringLiteral("The run's supervisor was started without a run.")});
        return 2;
    }

    try {
        Catalogue catalogue;
        catalogue.OpenCatalogue(cataloguePath);
        RunSupervisor::Options options;
        RunSupervisor::Start told;
        options.onStart = [&](const RunSupervisor::Start& start) {
            told = start;
            answer(handshake, start);
        };
        RunSupervisor(catalogue).supervise(runId, options);
        // A run that is not waiting in the journal (finished, or not there) or whose program did not start
        // was not carried out.
        if (!told.started) {
            std::fprintf(stderr, "vostral-run: %s\n", qPrintable(told.message));
            return 1;
        }
    } catch (const VostralError& error) {
        std::fprintf(stderr, "vostral-run: %s\n", qPrintable(error.description()));
        answer(handshake, {false, 0, error.description()});
        return 1;
    }
    return 0;
}
