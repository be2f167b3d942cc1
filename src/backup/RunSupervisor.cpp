// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/RunSupervisor.h"

#include "backup/ArchiverReport.h"
#include "backup/BackupRowTexts.h"
#include "backup/HistoryKeeping.h"
#include "backup/VerifyRunner.h"
#include "backup/VerifySchedule.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/DesktopNotifier.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/ProcessIdentity.h"
#include "platform/SleepInhibitor.h"
#include "platform/VostralError.h"
#include "store/Store.h"
#include "vostral-zip/ArchiverContract.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

/// After vostral-zip has handed its result over, it usually ends at once; its window may stay open
/// until the user closes it, and the run's end is recorded without waiting for that.
constexpr int EndAfterResultMs = 1500;
/// How often the handover folder is looked at besides being watched.
constexpr int ResultPollMs = 2000;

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

/// The file in a run's handover folder that names the supervisor owning it.
const QString OwnerFile = QStringLiteral("supervisor");

void writeOwner(const QString& folder)
{
    const ProcessIdentity self = ProcessIdentity::current();
    QSaveFile file(QDir(folder).filePath(OwnerFile));
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("pid"), self.pid},
                                                      {QStringLiteral("machine"), self.machine},
                                                      {QStringLiteral("token"), self.token}})
                                .toJson(QJsonDocument::Compact);
    if (file.open(QIODevice::WriteOnly) && file.write(json) == json.size())
        file.commit();
}

/// Whether the handover folder holds only what a supervisor and its archiver put there.
bool onlyHandoverFiles(const QDir& folder)
{
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return std::all_of(names.cbegin(), names.cend(), [](const QString& name) {
        // result.json is written through a temporary file beside it.
        return name == OwnerFile || name == QLatin1String("output.txt") ||
               name.startsWith(QLatin1String("result.json"));
    });
}

QByteArray readResult(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 << 20) : QByteArray();
}

} // namespace

RunSupervisor::RunSupervisor(Catalogue& catalogue) : m_catalogue(catalogue)
{}

int RunSupervisor::removeStaleHandovers(const QString& tempFolder, uint ownerId)
{
    int removed = 0;
    const QFileInfoList folders =
        QDir(tempFolder)
            .entryInfoList({QStringLiteral("Vostral-*")},
                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : folders) {
        // Only this user's folders, only those a supervisor marked as its own, only once that supervisor
        // is known to be gone (not merely unknown), and only while they hold nothing else.
        if (info.ownerId() != ownerId)
            continue;
        QFile ownerFile(QDir(info.filePath()).filePath(OwnerFile));
        if (!ownerFile.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject owner = QJsonDocument::fromJson(ownerFile.read(4096)).object();
        ownerFile.close();
        const ProcessIdentity supervisor{owner.value(QStringLiteral("pid")).toInteger(),
                                         owner.value(QStringLiteral("machine")).toString(),
                                         owner.value(QStringLiteral("token")).toString()};
        if (supervisor.pid <= 0 || supervisor.liveness() != ProcessIdentity::Liveness::Gone)
            continue;
        QDir folder(info.filePath());
        if (!onlyHandoverFiles(folder))
            continue;
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            folder.remove(name);
        if (QDir().rmdir(info.filePath()))
            ++removed;
    }
    return removed;
}

bool RunSupervisor::record(qint64 runId, const RunEnd& end)
{
    // The catalogue may be busy for a long while (another program holding its write lock): the end of a
    // run that may have written its archive is worth waiting for, so a busy catalogue is tried again for as
    // long as it stays busy. Any other error is tried a few times before the run is left to be found
    // interrupted.
    RunJournal journal(m_catalogue.store());
    bool told = false;
    for (int attempt = 1;; ++attempt) {
        try {
            return journal.finishRun(runId, end);
        } catch (const VostralError& error) {
            const bool busy = Store::isBusy(error);
            if (!busy && attempt >= 6) {
                std::fprintf(stderr, "vostral: the end of run %lld could not be recorded: %s\n",
                             static_cast<long long>(runId), qPrintable(error.description()));
                return false;
            }
            if (busy && attempt >= 6 && !told) {
                told = true;
                std::fprintf(stderr,
                             "vostral: the catalogue %s is busy (another program holds it); the end of run "
                             "%lld is recorded as soon as it is free.\n",
                             qPrintable(QDir::toNativeSeparators(m_catalogue.path())),
                             static_cast<long long>(runId));
                std::fflush(stderr);
            }
            QThread::msleep(500);
        }
    }
}

std::optional<RunRecord> RunSupervisor::supervise(qint64 runId, const Options& options)
{
    RunJournal journal(m_catalogue.store());
    const auto tell = [&](const Start& start) {
        if (options.onStart)
            options.onStart(start);
    };
    const std::optional<RunRecord> run = journal.run(runId);
    if (!run || !isOpen(run->end.state)) {
        tell({false, 0, QStringLiteral("The run %1 is not waiting to start in the journal.").arg(runId)});
        return run;
    }
    journal.setOwner(runId, ProcessIdentity::current());

    QTemporaryDir handover(QDir(QDir::tempPath()).filePath(QStringLiteral("Vostral-XXXXXX")));
    if (handover.isValid()) {
        writeOwner(handover.path());
        // The folders of runs whose supervisor was killed are left behind; the next run clears them away.
        removeStaleHandovers(QDir::tempPath(), QFileInfo(handover.path()).ownerId());
    }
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
    environment.remove(QString::fromLatin1(ArchiverContract::ResultVariable));
    environment.remove(QString::fromLatin1(ArchiverContract::UnattendedVariable));
    if (options.unattended)
        environment.insert(QString::fromLatin1(ArchiverContract::UnattendedVariable), QStringLiteral("1"));
    if (!resultPath.isEmpty())
        environment.insert(QString::fromLatin1(ArchiverContract::ResultVariable), resultPath);
    // Vostral's own archiver keeps the archive's earlier states, as many as History in Options says. A
    // user's own archiver is told nothing of them, even when this process was started with them set.
    const bool ownArchiver = Platform::isOwnArchiver(run->program);
    environment.remove(QString::fromLatin1(ArchiverContract::VersionsVariable));
    environment.remove(QString::fromLatin1(ArchiverContract::KeepVariable));
    if (ownArchiver) {
        environment.insert(QString::fromLatin1(ArchiverContract::VersionsVariable), QStringLiteral("1"));
        environment.insert(QString::fromLatin1(ArchiverContract::KeepVariable),
                           HistoryKeeping::load().policy);
    }
    // The computer stays awake while the archiver works: the hold ends when the run's end is known, or
    // with this process if it dies. Where nothing can hold sleep off, the run goes on all the same.
    SleepInhibitor awake(
        (run->kind == RunKind::Verify ? QStringLiteral("Verifying %1") : QStringLiteral("Backing up %1"))
            .arg(run->itemName));
    environment.remove(QString::fromLatin1(ArchiverContract::SleepHeldVariable));
    // Only a block keeps the computer awake to the end; a delay gives the run a few seconds, and the
    // archiver's window must not promise more.
    if (awake.isHeld() && awake.mode() == QLatin1String("block"))
        environment.insert(QString::fromLatin1(ArchiverContract::SleepHeldVariable), QStringLiteral("1"));
    archiver.setProcessEnvironment(environment);

    archiver.start();
    if (run->program.isEmpty() || !archiver.waitForStarted(-1)) {
        awake.release();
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
    const auto checkResult = [&] {
        if (!endedAt.isValid() && !resultPath.isEmpty() && QFile::exists(resultPath)) {
            endedAt = QDateTime::currentDateTimeUtc();
            afterResult.start(EndAfterResultMs);
        }
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, checkResult);
    // A look now and then as well, where the folder cannot be watched (the system's watches used up): the
    // end is recorded when the work is done, never only once the archiver's window has been closed.
    QTimer resultPoll;
    QObject::connect(&resultPoll, &QTimer::timeout, &loop, checkResult);
    if (!resultPath.isEmpty())
        resultPoll.start(ResultPollMs);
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
    // The archive is written (or given up): an archiver still showing its result needs no hold.
    awake.release();

    const std::optional<int> exitStatus = exited && archiver.exitStatus() == QProcess::NormalExit
                                              ? std::optional<int>(archiver.exitCode())
                                              : std::nullopt;
    RunEnd end =
        ArchiverReport::fromResult(readResult(resultPath)).value_or(ArchiverReport::fromExit(exitStatus));
    if (exitStatus)
        end.exitStatus = exitStatus;
    end.ended = endedAt;
    end.output = QString::fromLocal8Bit(keptOutput(outputPath));
    std::optional<RunRecord> final;
    const bool recorded = record(runId, end);
    if (recorded) {
        final = journal.run(runId);
    } else {
        // The journal could not take the end: the caller still learns how the run went, so that a written
        // archive is never counted as not backed up.
        // The archive stays the one the run was started with; the problems are the caller's.
        final = *run;
        const QString archive = final->end.archive;
        final->end = end;
        final->end.archive = archive;
        final->end.problems.clear();
    }
    if (final)
        if (const auto notice = RunSummary::notice(*final, recorded ? journal.problems(runId) : end.problems))
            (options.notify ? options.notify : notifyDesktop)(*notice);

    // An archiver still showing its result stays watched until it ends: it is this process's child.
    if (!exited)
        archiver.waitForFinished(-1);
    if (recorded && final && ownArchiver && final->kind == RunKind::Backup && wroteArchive(final->end.state))
        verifyWhenDue(*final, options);
    return final;
}

void RunSupervisor::verifyWhenDue(const RunRecord& backup, const Options& options)
{
    try {
        const int weeks = HistoryKeeping::load().verifyEveryWeeks;
        if (!VerifySchedule::isDue(RunJournal(m_catalogue.store()), backup.itemId, weeks,
                                   QDateTime::currentDateTimeUtc()))
            return;
        const std::optional<BackupItemRecord> item = m_catalogue.ReadItemById(backup.itemId);
        if (!item)
            return;
        const BackupRowTexts row{ItemKey(backup.itemId), item->name.value_or(QString()),
                                 item->path.value_or(QString()), item->mask.value_or(QString()),
                                 item->subFolders ? QStringLiteral("Yes") : QStringLiteral("No")};
        // The verify is a run of its own in the journal, as if Verify had been chosen; nobody waits at it,
        // so the archiver's window closes by itself.
        Options verify = options;
        verify.onStart = nullptr;
        verify.unattended = true;
        supervise(VerifyRunner(m_catalogue).prepare(row).runId, verify);
    } catch (const VostralError& error) {
        // The backup is done and recorded; a verify that cannot be begun is tried after the next one.
        std::fprintf(stderr, "vostral: %s could not be verified after its backup: %s\n",
                     qPrintable(backup.itemName), qPrintable(error.description()));
    }
}
