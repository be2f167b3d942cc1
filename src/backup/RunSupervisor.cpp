#include "backup/RunSupervisor.h"

#include "backup/ArchiverReport.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/DesktopNotifier.h"
#include "platform/Process.h"
#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

/// After vostral-zip has handed its result over, it usually ends at once; its window may stay open
/// until the user closes it, and the run's end is recorded without waiting for that.
constexpr int EndAfterResultMs = 1500;

void notifyDesktop(const RunSummary::Notice& notice)
{
    DesktopNotifier::notify(
        notice.summary, notice.body,
        notice.critical ? DesktopNotifier::Urgency::Critical : DesktopNotifier::Urgency::Normal,
        notice.critical ? QStringLiteral("dialog-error") : QStringLiteral("dialog-warning"));
}

/// The end of what the archiver wrote, where it was kept.
QByteArray keptOutput(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > RunSupervisor::KeptOutput)
        file.seek(file.size() - RunSupervisor::KeptOutput);
    return file.readAll();
}

QByteArray readResult(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 << 20) : QByteArray();
}

} // namespace

RunSupervisor::RunSupervisor(Catalogue& catalogue) : m_catalogue(catalogue)
{}

bool RunSupervisor::record(qint64 runId, const RunEnd& end)
{
    // The catalogue may be busy for a while (another program holding its write lock); the end of a run
    // is worth a few more tries before the run is left to be found interrupted.
    RunJournal journal(m_catalogue);
    for (int attempt = 1;; ++attempt) {
        try {
            return journal.finishRun(runId, end);
        } catch (const VostralError& error) {
            if (attempt >= 6) {
                std::fprintf(stderr, "vostral: the end of run %lld could not be recorded: %s\n",
                             static_cast<long long>(runId), qPrintable(error.description()));
                return false;
            }
            QThread::msleep(500);
        }
    }
}

std::optional<RunRecord> RunSupervisor::supervise(qint64 runId, const Options& options)
{
    RunJournal journal(m_catalogue);
    const auto tell = [&](const Start& start) {
        if (options.onStart)
            options.onStart(start);
    };
    const std::optional<RunRecord> run = journal.run(runId);
    if (!run || !isOpen(run->state)) {
        tell({false, 0, QStringLiteral("The run %1 is not waiting to start in the journal.").arg(runId)});
        return run;
    }
    journal.setOwner(runId, ProcessIdentity::current());

    QTemporaryDir handover;
    const QString resultPath =
        handover.isValid() ? handover.filePath(QStringLiteral("result.json")) : QString();
    QProcess archiver;
    Process::prepareWithArgumentText(archiver, run->program, run->argumentText, !options.forwardOutput);
    // Kept output goes to a file rather than a pipe: an archiver whose supervisor is killed runs on instead
    // of dying on its next line of output.
    const QString outputPath =
        handover.isValid() ? handover.filePath(QStringLiteral("output.txt")) : QString();
    if (!options.forwardOutput && !outputPath.isEmpty())
        archiver.setStandardOutputFile(outputPath);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(ArchiverReport::ResultVariable));
    if (!resultPath.isEmpty())
        environment.insert(QString::fromLatin1(ArchiverReport::ResultVariable), resultPath);
    archiver.setProcessEnvironment(environment);

    archiver.start();
    if (run->program.isEmpty() || !archiver.waitForStarted(-1)) {
        RunEnd end;
        end.state = RunState::NotStarted;
        end.reason = run->program.isEmpty() ? QStringLiteral("No program is named to start.")
                                            : Process::startFailure(run->program, archiver.errorString());
        end.ended = QDateTime::currentDateTimeUtc();
        record(runId, end);
        tell({false, 0, end.reason});
        return journal.run(runId);
    }
    journal.markRunning(runId, archiver.processId());
    tell({true, archiver.processId(), QString()});

    QDateTime endedAt;
    QEventLoop loop;
    QTimer afterResult;
    afterResult.setSingleShot(true);
    QObject::connect(&afterResult, &QTimer::timeout, &loop, &QEventLoop::quit);
    QFileSystemWatcher watcher;
    if (!resultPath.isEmpty())
        watcher.addPath(handover.path());
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (!endedAt.isValid() && QFile::exists(resultPath)) {
            endedAt = QDateTime::currentDateTimeUtc();
            afterResult.start(EndAfterResultMs);
        }
    });
    QObject::connect(&archiver, &QProcess::finished, &loop, [&] {
        if (!endedAt.isValid())
            endedAt = QDateTime::currentDateTimeUtc();
        loop.quit();
    });
    if (archiver.state() != QProcess::NotRunning)
        loop.exec();
    if (!endedAt.isValid())
        endedAt = QDateTime::currentDateTimeUtc();
    const bool exited = archiver.state() == QProcess::NotRunning;

    const std::optional<int> exitStatus = exited && archiver.exitStatus() == QProcess::NormalExit
                                              ? std::optional<int>(archiver.exitCode())
                                              : std::nullopt;
    RunEnd end =
        ArchiverReport::fromResult(readResult(resultPath)).value_or(ArchiverReport::fromExit(exitStatus));
    if (exitStatus)
        end.exitStatus = exitStatus;
    end.ended = endedAt;
    end.output = QString::fromLocal8Bit(keptOutput(outputPath));
    record(runId, end);

    const std::optional<RunRecord> final = journal.run(runId);
    if (final)
        if (const auto notice = RunSummary::notice(*final, journal.problems(runId)))
            (options.notify ? options.notify : notifyDesktop)(*notice);

    // An archiver still showing its result stays watched until it ends: it is this process's child.
    if (!exited)
        archiver.waitForFinished(-1);
    return final;
}
