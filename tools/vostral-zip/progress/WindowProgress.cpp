// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/WindowProgress.h"

WindowProgress::WindowProgress(QObject* parent) : QObject(parent)
{
    // Registered by name so an ArchiveResult can travel in a queued signal to the window's thread.
    qRegisterMetaType<ArchiveResult>("ArchiveResult");
    m_clock.start();
}

void WindowProgress::note(const QString& text)
{
    emit noted(text);
}

void WindowProgress::started(const QString& archive, quint64 files, quint64 bytes)
{
    emit startedRun(archive, files, bytes);
}

void WindowProgress::progress(quint64 filesDone, quint64 bytesDone, const QString& currentFile)
{
    const qint64 now = m_clock.elapsed();
    // Reports less than 50 ms after the last one shown are dropped; the first always goes through,
    // and the other reports are never held back.
    if (m_lastShown >= 0 && now - m_lastShown < 50)
        return;
    m_lastShown = now;
    emit advanced(filesDone, bytesDone, currentFile);
}

void WindowProgress::problem(const FileProblem& problem)
{
    emit problemFound(problem.path, problem.reason);
}

void WindowProgress::finished(const ArchiveResult& result)
{
    emit finishedRun(result);
}
