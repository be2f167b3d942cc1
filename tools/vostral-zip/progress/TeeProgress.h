// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ProgressSink.h"

/// Hands every report of a run to two sinks: the window, and a plain-text account of the run for the
/// program that started it (kept in its journal).
class TeeProgress : public ProgressSink
{
public:
    TeeProgress(ProgressSink& first, ProgressSink& second) : m_first(first), m_second(second) {}

    void note(const QString& text) override
    {
        m_first.note(text);
        m_second.note(text);
    }
    void started(const QString& archive, quint64 files, quint64 bytes) override
    {
        m_first.started(archive, files, bytes);
        m_second.started(archive, files, bytes);
    }
    void progress(quint64 filesDone, quint64 bytesDone, const QString& currentFile) override
    {
        m_first.progress(filesDone, bytesDone, currentFile);
        m_second.progress(filesDone, bytesDone, currentFile);
    }
    void problem(const FileProblem& problem) override
    {
        m_first.problem(problem);
        m_second.problem(problem);
    }
    void finished(const ArchiveResult& result) override
    {
        // The account first: the window's end may close it and end the program soon after.
        m_second.finished(result);
        m_first.finished(result);
    }

private:
    ProgressSink& m_first;
    ProgressSink& m_second;
};
