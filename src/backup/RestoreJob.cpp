// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/RestoreJob.h"

#include "platform/Process.h"
#include "vostral-zip/ArchiverContract.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace Key = ArchiverContract::Key;

RestoreJob::RestoreJob(QObject* parent) : QObject(parent)
{}

RestoreJob::~RestoreJob()
{
    // The archiver is disconnected before it is ended so that passEnded does not run, and no
    // finished signal is emitted, while this object is being destroyed; the wait is capped at ten
    // seconds.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->terminate();
        m_process->waitForFinished(10000);
    }
}

bool RestoreJob::isRunning() const
{
    // m_process is set only while an archiver pass runs; passEnded clears it and startPass sets it
    // again for the next pass.
    return m_process != nullptr;
}

void RestoreJob::start(const Request& request)
{
    m_request = request;
    m_report = Report{};
    m_passes.clear();
    m_cancelled = false;
    // The replace pass always comes first and is the only one run with `-overwrite`; an empty list
    // adds no pass, and with both empty startPass ends the job at once with an empty report.
    if (!request.replace.isEmpty())
        m_passes.append({request.replace, true});
    if (!request.write.isEmpty())
        m_passes.append({request.write, false});
    // The total of all passes, so progress runs once from 0 to this number across both passes.
    m_total = request.replace.size() + request.write.size();
    m_doneBefore = 0;
    m_folder =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vostral-restore-XXXXXX")));
    // On this failure finished is emitted before start() returns.
    if (!m_folder->isValid()) {
        m_report.stopped =
            QStringLiteral("no temporary folder could be made: %1").arg(m_folder->errorString());
        emit finished(m_report);
        return;
    }
    startPass();
}

void RestoreJob::cancel()
{
    m_cancelled = true;
    if (m_process)
        m_process->terminate();
}

void RestoreJob::startPass()
{
    // Reached both after the last pass and when cancel() came between passes; the temporary
    // folder, names file and result included, is removed before finished is emitted.
    if (m_passes.isEmpty() || m_cancelled) {
        if (m_cancelled) {
            m_report.cancelled = true;
            m_report.stopped = QStringLiteral("the restore was cancelled");
        }
        m_folder.reset();
        emit finished(m_report);
        return;
    }
    const Pass& pass = m_passes.first();
    const QString names = m_folder->filePath(QStringLiteral("names"));
    const QString result = m_folder->filePath(QStringLiteral("result.json"));
    // A result left by the previous pass would otherwise be read as this pass's result.
    QFile::remove(result);
    {
        // Each name ends with a NUL byte: a name may hold any other character, a line break too.
        QFile file(names);
        QByteArray bytes;
        for (const QString& name : pass.names)
            bytes += name.toUtf8() + '\0';
        // A short write counts as a failure just like a failed open, and it stops the whole job.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            m_report.stopped = QStringLiteral("the list of files to restore could not be written: %1")
                                   .arg(file.errorString());
            m_folder.reset();
            emit finished(m_report);
            return;
        }
    }
    QStringList arguments{QStringLiteral("-extract"), QStringLiteral("--text")};
    if (pass.overwrite)
        arguments << QStringLiteral("-overwrite");
    if (m_request.asOf > 0)
        arguments << QStringLiteral("-as-of=%1").arg(m_request.asOf);
    if (!m_request.from.isEmpty())
        arguments << QStringLiteral("-from=") + m_request.from;
    // The `--` keeps an archive or target path that begins with a dash from being read as an
    // option.
    arguments << QStringLiteral("-names=") + names << QStringLiteral("--") << m_request.archive
              << m_request.target;

    m_process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The archiver writes its result file where this variable points; passEnded reads it from
    // there.
    environment.insert(QString::fromLatin1(ArchiverContract::ResultVariable), result);
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &RestoreJob::readOutput);
    connect(m_process, &QProcess::finished, this, &RestoreJob::passEnded);
    // A program that fails to start never emits finished, so its end is taken here; for other
    // errors the finished signal that follows calls passEnded.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            passEnded();
    });
    // A partial line left over from the previous archiver must not be joined to this one's output.
    m_pending.clear();
    m_process->start(m_request.program, arguments);
}

void RestoreJob::readOutput()
{
    // "  40% 120/300 entries, 1.2 MB of 3.0 MB": the archiver's progress line.
    static const QRegularExpression line(QStringLiteral(R"(^\s*\d+% (\d+)/(\d+) entries)"));
    // Output is kept in m_pending until a whole line has arrived; text after the last line break
    // waits for the next read.
    m_pending += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString text = QString::fromLocal8Bit(m_pending.left(end));
        m_pending.remove(0, end + 1);
        const auto match = line.match(text);
        if (match.hasMatch())
            emit progress(m_doneBefore + match.captured(1).toLongLong(), m_total);
    }
}

void RestoreJob::passEnded()
{
    // passEnded clears m_process, so a second call for the same archiver (error and finished both
    // firing) returns here.
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    // deleteLater rather than delete: this may be running inside one of the process's own signals.
    process->deleteLater();
    const Pass pass = m_passes.isEmpty() ? Pass{} : m_passes.takeFirst();

    QFile file(m_folder->filePath(QStringLiteral("result.json")));
    const QJsonObject result =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    // A missing or unreadable file parses to an empty object, which fails this check just as a
    // result from another program does.
    if (result.value(Key::Program).toString() != ArchiverContract::Program) {
        // No result: the archiver did not start, or was ended before it could say anything.
        if (process->error() == QProcess::FailedToStart)
            m_report.stopped = Process::startFailure(m_request.program, process->errorString());
        else if (m_cancelled)
            m_report.stopped = QStringLiteral("the restore was cancelled");
        else
            m_report.stopped =
                process->exitStatus() == QProcess::CrashExit
                    ? QStringLiteral("the archiver %1 stopped unexpectedly")
                          .arg(QDir::toNativeSeparators(m_request.program))
                    : QStringLiteral("the archiver %1 ended with exit status %2 without a result")
                          .arg(QDir::toNativeSeparators(m_request.program))
                          .arg(process->exitCode());
        m_report.cancelled = m_cancelled;
        // Any pass still waiting is dropped: a failed pass ends the whole restore.
        m_passes.clear();
        m_folder.reset();
        emit finished(m_report);
        return;
    }
    const qint64 selected = result.value(Key::FilesSelected).toInteger();
    const qint64 stored = result.value(Key::FilesStored).toInteger();
    const QJsonArray problems = result.value(Key::Problems).toArray();
    for (const QJsonValue& value : problems) {
        const QJsonObject problem = value.toObject();
        m_report.problems.append(
            {problem.value(Key::ProblemPath).toString(), problem.value(Key::ProblemReason).toString()});
    }
    m_report.selected += selected;
    m_report.extracted += stored;
    const QString message = result.value(Key::Message).toString();
    if (result.value(Key::Cancelled).toBool() || m_cancelled) {
        m_report.cancelled = true;
        m_report.stopped = QStringLiteral("the restore was cancelled");
        m_passes.clear();
    } else if (!message.isEmpty()) {
        m_report.stopped = message;
        m_passes.clear();
    } else {
        // Whatever was selected but neither stored nor reported as a problem is counted as already
        // there, never below zero: 10 selected, 6 stored and 2 problems give 2.
        m_report.alreadyThere += std::max<qint64>(0, selected - stored - qint64(problems.size()));
    }
    // Progress moves forward by the names this pass was given, whatever count the archiver last
    // printed.
    m_doneBefore += pass.names.size();
    emit progress(m_doneBefore, m_total);
    // startPass either runs the next pass or, with none left or the job cancelled, emits finished.
    startPass();
}
