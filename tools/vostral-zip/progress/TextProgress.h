// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ProgressSink.h"

#include <QElapsedTimer>

#include <cstdio>

/// Progress and result as text: on a terminal one line that is rewritten in place, otherwise plain lines
/// now and then. Problems go to standard error, the result to standard output. A stream that can no longer
/// be written (a pipe whose reader has gone) is given up; the run goes on all the same.
class TextProgress : public ProgressSink
{
public:
    TextProgress(FILE* out, FILE* err, bool terminal);

    /// What the run does, for the words of the lines (adding files unless told otherwise).
    void setOperation(ArchiveOperation operation) { m_operation = operation; }

    void note(const QString& text) override;
    void started(const QString& archive, quint64 files, quint64 bytes) override;
    void progress(quint64 filesDone, quint64 bytesDone, const QString& currentFile) override;
    void problem(const FileProblem& problem) override;
    void finished(const ArchiveResult& result) override;

    /// "1.5 MB" and the like.
    static QString formatBytes(quint64 bytes);

    /// A name or a text for a line of the terminal: control characters (a line break, an escape that would
    /// start a terminal command, ...) shown as "\xHH", so that a name cannot move the cursor, end a line
    /// early or change what the terminal shows.
    static QString escaped(const QString& text);

private:
    void clearLine();
    void print(FILE* stream, const QString& line);
    /// Writes and flushes; after a failed write the stream is left alone for good.
    void put(FILE* stream, const QByteArray& text);

    FILE* m_out;
    FILE* m_err;
    bool m_terminal;
    ArchiveOperation m_operation = ArchiveOperation::Add;
    bool m_lineOpen = false;
    bool m_outBroken = false;
    bool m_errBroken = false;
    quint64 m_files = 0;
    quint64 m_bytes = 0;
    QElapsedTimer m_clock;
    qint64 m_lastShown = -1;
};
