// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ProgressSink.h"

#include <QStringList>

#include <functional>

/// A progress sink that keeps what a run reported, and can act on progress (to cancel a run part-way).
class RecordingSink : public ProgressSink
{
public:
    void note(const QString& text) override { notes << text; }
    void started(const QString&, quint64 files, quint64) override { startedFiles = files; }
    void progress(quint64 filesDone, quint64, const QString&) override
    {
        if (onProgress)
            onProgress(filesDone);
    }
    void problem(const FileProblem& p) override { problems << p.path + QStringLiteral(": ") + p.reason; }
    void finished(const ArchiveResult& result) override { summary = result.summary(); }

    QStringList notes;
    QStringList problems;
    QString summary;
    quint64 startedFiles = 0;
    std::function<void(quint64 filesDone)> onProgress;
};
