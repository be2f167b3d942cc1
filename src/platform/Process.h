// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QProcess;

/// Starting other programs: by the whole program path, with an argument list, never through a shell,
/// without waiting for them.
namespace Process {

/// Starts the program and returns its process ID. Raises a VostralError naming the program and the
/// system's reason when it cannot be started.
qint64 startDetached(const QString& program, const QStringList& arguments);

/// Starts a prepared process detached, with the same errors.
qint64 startDetached(QProcess& process);

/// Starts the program with an exact argument text. On Windows the text reaches the program unchanged
/// (as CreateProcess passes it); elsewhere it is split by the Windows command-line rules first.
qint64 startDetachedWithArgumentText(const QString& program, const QString& argumentText);

/// Makes a process ready to start the program with an exact argument text, exactly as
/// startDetachedWithArgumentText does, for a caller that starts it itself and waits for it. Outside
/// Windows its standard output and error are captured (merged) when `captureOutput` is set and go where
/// the caller's go otherwise; on Windows the program shows them in a console window of its own.
void prepareWithArgumentText(QProcess& process, const QString& program, const QString& argumentText,
                             bool captureOutput);

/// The message of a start that failed: the program path and the system's reason.
QString startFailure(const QString& program, const QString& reason);

/// Splits an argument text as the Microsoft C runtime (Visual Studio 2008 and later, the Universal CRT)
/// splits a program's command line after the program name:
/// - spaces and tabs outside double quotes separate arguments; runs of them count as one;
/// - a double quote opens or closes a quoted part, which may be a piece of an argument (a"b c"d is ab cd)
///   or the whole of it ("" is an empty argument);
/// - 2n backslashes before a double quote give n backslashes, and the quote opens or closes;
///   2n+1 backslashes before a double quote give n backslashes and a literal double quote;
/// - backslashes anywhere else are literal;
/// - inside a quoted part, two double quotes in a row give one literal double quote and the part stays
///   open (the older runtime and CommandLineToArgvW close it there instead);
/// - a quoted part still open at the end of the text ends there.
QStringList splitWindowsArguments(const QString& argumentText);

/// One argument for a Windows command line that reaches the program as one argument under the rules of
/// splitWindowsArguments. Blanks at its end stay outside the quotes (they separate, as before); the rest
/// is quoted only when a space or tab inside it would split it, with the backslashes before the closing
/// quote doubled so that they stay backslashes. A text without such a blank is returned unchanged.
QString quoteWhereBlanksSplit(const QString& argument);

/// The command line that Windows' CreateProcess receives for a program and its argument text: the program
/// path in double quotes, so that blanks in it never split it, followed by the argument text unchanged.
QString windowsCommandLine(const QString& program, const QString& argumentText);

} // namespace Process
