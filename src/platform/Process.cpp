// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "platform/VostralError.h"

#include <QDir>
#include <QProcess>

#include <algorithm>

namespace Process {

QString startFailure(const QString& program, const QString& reason)
{
    // The program is shown with native separators, and the reason follows unchanged.
    return QStringLiteral("The program %1 could not be started: %2")
        .arg(QDir::toNativeSeparators(program), reason);
}

qint64 startDetached(QProcess& process)
{
    // An empty program is refused before QProcess is asked, and gets its own error number.
    if (process.program().isEmpty())
        throw VostralError(ErrorNumber::FileNotFound, QStringLiteral("No program is named to start."));
    qint64 pid = 0;
    // pid receives the started process's ID. On failure, QProcess's errorString gives the reason.
    if (!process.startDetached(&pid))
        throw VostralError(ErrorNumber::ProcessStart, startFailure(process.program(), process.errorString()));
    return pid;
}

qint64 startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    return startDetached(process);
}

qint64 startDetachedWithArgumentText(const QString& program, const QString& argumentText)
{
    QProcess process;
    prepareWithArgumentText(process, program, argumentText, false);
    return startDetached(process);
}

QStringList splitWindowsArguments(const QString& argumentText)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    const QChar quote = QLatin1Char('"');
    const QChar backslash = QLatin1Char('\\');
    const QString& text = argumentText;
    const qsizetype size = text.size();

    QStringList arguments;
    qsizetype i = 0;
    for (;;) {
        // Only a space or a tab separates arguments. Leading blanks are skipped, and a text of
        // blanks alone gives an empty list.
        while (i < size && isBlank(text.at(i)))
            ++i;
        if (i >= size)
            break;

        QString argument;
        bool inQuotes = false;
        while (i < size) {
            qsizetype backslashes = 0;
            while (i < size && text.at(i) == backslash) {
                ++backslashes;
                ++i;
            }
            if (i < size && text.at(i) == quote) {
                // Before a quote, backslashes count in pairs and an odd one escapes the quote:
                // three backslashes and a quote give one backslash and a literal quote.
                argument += QString(backslashes / 2, backslash);
                if (backslashes % 2 == 1) {
                    argument += quote;
                    ++i;
                } else if (inQuotes && i + 1 < size && text.at(i + 1) == quote) {
                    argument += quote;
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
                continue;
            }
            argument += QString(backslashes, backslash);
            // A blank ends the argument only outside quotes. An unclosed quote runs to the end of
            // the text.
            if (i >= size || (!inQuotes && isBlank(text.at(i))))
                break;
            argument += text.at(i);
            ++i;
        }
        // An argument made only of quotes, such as "", is still appended, as an empty text.
        arguments << argument;
    }
    return arguments;
}

QString quoteWhereBlanksSplit(const QString& argument)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype end = argument.size();
    // Trailing blanks are kept outside the quotes and put back after them.
    while (end > 0 && isBlank(argument.at(end - 1)))
        --end;
    const QString inner = argument.left(end);
    // An argument with no inner blank is returned unchanged, trailing blanks included.
    if (std::none_of(inner.begin(), inner.end(), isBlank))
        return argument;
    qsizetype backslashes = 0;
    while (backslashes < inner.size() && inner.at(inner.size() - 1 - backslashes) == QLatin1Char('\\'))
        ++backslashes;
    return QLatin1Char('"') + inner + QString(backslashes, QLatin1Char('\\')) + QLatin1Char('"') +
           argument.mid(end);
}

QString windowsCommandLine(const QString& program, const QString& argumentText)
{
    // Nothing is put between the quoted program and the argument text: x.exe and " -v" give
    // "x.exe" -v. The program itself is quoted without escaping.
    return QLatin1Char('"') + program + QLatin1Char('"') + argumentText;
}

} // namespace Process
