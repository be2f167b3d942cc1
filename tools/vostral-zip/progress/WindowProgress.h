// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ProgressSink.h"

#include <QElapsedTimer>
#include <QObject>

/// Hands the progress of a run on another thread to the progress window, as queued signals, at most a
/// few times per second.
class WindowProgress : public QObject, public ProgressSink
{
    Q_OBJECT
public:
    explicit WindowProgress(QObject* parent = nullptr);

    void note(const QString& text) override;
    void started(const QString& archive, quint64 files, quint64 bytes) override;
    void progress(quint64 filesDone, quint64 bytesDone, const QString& currentFile) override;
    void problem(const FileProblem& problem) override;
    void finished(const ArchiveResult& result) override;

signals:
    void noted(const QString& text);
    void startedRun(const QString& archive, quint64 files, quint64 bytes);
    void advanced(quint64 filesDone, quint64 bytesDone, const QString& currentFile);
    void problemFound(const QString& path, const QString& reason);
    void finishedRun(const ArchiveResult& result);

private:
    QElapsedTimer m_clock;
    qint64 m_lastShown = -1;
};
