// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/TextProgress.h"

#include "jobs/ByteText.h"

#include <algorithm>

TextProgress::TextProgress(FILE* out, FILE* err, bool terminal) : m_out(out), m_err(err), m_terminal(terminal)
{
    m_clock.start();
}

QString TextProgress::formatBytes(quint64 bytes)
{
    return byteText(bytes);
}

QString TextProgress::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Only characters of the Other_Control category change; e.g. a line break becomes "\x0a" and
    // an escape "\x1b".
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    return out;
}

void TextProgress::put(FILE* stream, const QByteArray& text)
{
    // Each stream has its own flag; any stream other than m_out is tracked by the error flag.
    bool& broken = stream == m_out ? m_outBroken : m_errBroken;
    if (broken)
        return;
    // Flushed at every write so lines and the rewritten progress line appear at once; after a
    // failure the error is cleared and the stream is skipped from then on.
    if (std::fputs(text.constData(), stream) < 0 || std::fflush(stream) != 0) {
        broken = true;
        std::clearerr(stream);
    }
}

void TextProgress::print(FILE* stream, const QString& line)
{
    // An open progress line is wiped first, so a printed line never starts after its text.
    clearLine();
    put(stream, line.toLocal8Bit() + '\n');
}

void TextProgress::clearLine()
{
    if (!m_lineOpen)
        return;
    // Carriage return and erase to end of line: the cursor is back at the start of a blank line.
    put(m_out, "\r\033[K");
    m_lineOpen = false;
}

void TextProgress::note(const QString& text)
{
    print(m_out, escaped(text));
}

void TextProgress::started(const QString& archive, quint64 files, quint64 bytes)
{
    m_files = files;
    m_bytes = bytes;
    const QString what = m_operation == ArchiveOperation::Add
                             ? (files == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                             : (files == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
    const char* line = m_operation == ArchiveOperation::Extract ? "Extracting %1 %2 (%3) from %4"
                       : m_operation == ArchiveOperation::Test  ? "Testing %1 %2 (%3) of %4"
                                                                : "Adding %1 %2 (%3) to %4";
    print(m_out, QString::fromLatin1(line).arg(files).arg(what).arg(formatBytes(bytes), escaped(archive)));
}

void TextProgress::progress(quint64 filesDone, quint64 bytesDone, const QString& currentFile)
{
    const qint64 now = m_clock.elapsed();
    // At most every 100 ms on a terminal and every 2 s into a file or pipe; the first report
    // always shows.
    const qint64 interval = m_terminal ? 100 : 2000;
    if (m_lastShown >= 0 && now - m_lastShown < interval)
        return;
    m_lastShown = now;
    // Whole percent of bytes, capped at 100; 0 when there are no bytes to do.
    const int percent = m_bytes ? int(std::min<quint64>(100, bytesDone * 100 / m_bytes)) : 0;
    QString line =
        QStringLiteral("%1% %2/%3 %4, %5 of %6")
            .arg(percent, 3)
            .arg(filesDone)
            .arg(m_files)
            .arg(m_operation == ArchiveOperation::Add ? QStringLiteral("files") : QStringLiteral("entries"),
                 formatBytes(bytesDone), formatBytes(m_bytes));
    if (!m_terminal) {
        print(m_out, line);
        return;
    }
    line += QStringLiteral("  ") + escaped(currentFile);
    // One column less than COLUMNS so the terminal does not wrap, 79 without it, never under 40;
    // e.g. COLUMNS=120 allows 119 characters, and a longer line becomes 116 plus "...".
    const int width = std::max(
        40, qEnvironmentVariableIntValue("COLUMNS") ? qEnvironmentVariableIntValue("COLUMNS") - 1 : 79);
    if (line.size() > width)
        line = line.left(width - 3) + QStringLiteral("...");
    // No line break: the next report overwrites this one, and m_lineOpen tells print to clear it
    // first.
    put(m_out, ("\r\033[K" + line).toLocal8Bit());
    m_lineOpen = true;
}

void TextProgress::problem(const FileProblem& problem)
{
    const char* line = m_operation == ArchiveOperation::Extract ? "vostral-zip: cannot extract %1: %2"
                       : m_operation == ArchiveOperation::Test  ? "vostral-zip: %1: %2"
                                                                : "vostral-zip: cannot store %1: %2";
    print(m_err, QString::fromLatin1(line).arg(escaped(problem.path), escaped(problem.reason)));
}

void TextProgress::finished(const ArchiveResult& result)
{
    // The summary's own line breaks stay; those of the names and reasons in it are shown escaped.
    ArchiveResult shown = result;
    // Escaped on a copy, so the caller's result stays as it was.
    for (QString* text : {&shown.archive, &shown.target, &shown.fatal, &shown.reason, &shown.unconfirmed})
        *text = escaped(*text);
    for (QList<FileProblem>* list : {&shown.problems, &shown.repaired})
        for (FileProblem& p : *list) {
            p.path = escaped(p.path);
            p.reason = escaped(p.reason);
        }
    // A fatal run goes to standard error as one message; no problem list follows it.
    if (!shown.fatal.isEmpty()) {
        print(m_err, QStringLiteral("vostral-zip: ") + shown.summary());
        return;
    }
    print(m_out, shown.summary());
    // Each problem again after the summary, indented, on standard output.
    for (const FileProblem& p : std::as_const(shown.problems))
        print(m_out, QStringLiteral("  %1: %2").arg(p.path, p.reason));
}
