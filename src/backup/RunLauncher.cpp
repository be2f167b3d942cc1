// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/RunLauncher.h"

#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

namespace RunLauncher {

namespace {

QString& programOverride()
{
    // An empty override means the platform's path of the supervisor is used.
    static QString program;
    return program;
}

/// Raises the start failure after recording the run as not started (if it is still open).
[[noreturn]] void notStarted(Catalogue& catalogue, qint64 runId, const QString& message)
{
    RunEnd end;
    end.state = RunState::NotStarted;
    end.reason = message;
    RunJournal(catalogue.store()).finishRun(runId, end);
    throw VostralError(ErrorNumber::ProcessStart, message);
}

/// The supervisor's answer: {"started": true, "pid": N} or {"started": false, "message": "..."}.
QJsonObject readAnswer(QLocalSocket& socket)
{
    QByteArray line;
    // The answer is one line; each wait for more data lasts up to ten seconds, and after a timeout
    // whatever arrived is parsed, so a cut-off answer gives an empty object and counts as not
    // started.
    while (!line.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
            break;
        line += socket.readAll();
    }
    return QJsonDocument::fromJson(line).object();
}

} // namespace

QString supervisorProgram()
{
    return programOverride().isEmpty() ? Platform::supervisorProgramPath() : programOverride();
}

void setSupervisorProgram(const QString& path)
{
    programOverride() = path;
}

qint64 launch(Catalogue& catalogue, qint64 runId)
{
    QLocalServer server;
    // UserAccessOption keeps other users from connecting to the channel.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    // The pid, the run ID and eight random hex digits keep the names of launches that run at the
    // same time apart.
    const QString name = QStringLiteral("vostral-run-%1-%2-%3")
                             .arg(ProcessIdentity::current().pid)
                             .arg(runId)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    if (!server.listen(name))
        notStarted(catalogue, runId,
                   QStringLiteral("The run could not be started: no channel to its supervisor (%1).")
                       .arg(server.errorString()));

    const QString program = supervisorProgram();
    qint64 pid = 0;
    try {
        // The catalogue is passed as an absolute path so that the supervisor finds it whatever its
        // own working folder is.
        pid = Process::startDetached(program, {QStringLiteral("--catalogue"),
                                               QFileInfo(catalogue.path()).absoluteFilePath(),
                                               QStringLiteral("--run"), QString::number(runId),
                                               QStringLiteral("--handshake"), server.fullServerName()});
    } catch (const VostralError& error) {
        notStarted(catalogue, runId, error.description());
    }
    // From now on the supervisor reports the run's end; while it lives, the run is not interrupted.
    const std::optional<ProcessIdentity> supervisor = ProcessIdentity::of(pid);
    // The owner is recorded only when the supervisor's identity could be found from its pid.
    if (supervisor)
        RunJournal(catalogue.store()).setOwner(runId, *supervisor);

    // Wait for the supervisor's word; a supervisor that ends without one has failed the start.
    QElapsedTimer waited;
    waited.start();
    // Polled every 50 ms; once the supervisor is gone, one last zero-wait look still takes a
    // connection made just before it ended, and the wait gives up after two minutes in any case.
    while (!server.hasPendingConnections()) {
        if (server.waitForNewConnection(50))
            break;
        const bool gone = !supervisor || supervisor->liveness() == ProcessIdentity::Liveness::Gone;
        if (gone && !server.waitForNewConnection(0))
            break;
        if (waited.elapsed() > 120000)
            break;
    }
    QLocalSocket* socket = server.nextPendingConnection();
    if (!socket) {
        // Without an answer the journal decides: a running run counts as started, a run recorded
        // as not started raises its own reason, and anything else is recorded as not started here.
        const std::optional<RunRecord> run = RunJournal(catalogue.store()).run(runId);
        if (run && run->end.state == RunState::Running)
            return run->archiverPid; // it answered through the journal only
        if (run && run->end.state == RunState::NotStarted)
            throw VostralError(ErrorNumber::ProcessStart, run->end.reason);
        notStarted(catalogue, runId,
                   QStringLiteral("The program %1 ended before it could start the run.")
                       .arg(QDir::toNativeSeparators(program)));
    }
    const QJsonObject answer = readAnswer(*socket);
    // Only an explicit "started": true counts; an empty or unreadable answer falls through to the
    // failure below.
    if (answer.value(QStringLiteral("started")).toBool())
        return answer.value(QStringLiteral("pid")).toInteger();
    const QString message = answer.value(QStringLiteral("message")).toString();
    // The supervisor's message is used as it stands; without one, a message naming the program
    // stands in for it.
    notStarted(catalogue, runId,
               message.isEmpty() ? QStringLiteral("The program %1 gave no account of the start.")
                                       .arg(QDir::toNativeSeparators(program))
                                 : message);
}

} // namespace RunLauncher
