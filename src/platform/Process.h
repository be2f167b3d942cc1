#pragma once

#include <QString>
#include <QStringList>

/// Starting other programs: by the whole program path, with an argument list, never through a shell,
/// without waiting for them.
namespace Process {

/// Starts the program and returns its process ID. Raises a VostralError naming the program and the
/// system's reason when it cannot be started.
qint64 startDetached(const QString& program, const QStringList& arguments);

/// Starts the program with an exact argument text. On Windows the text reaches the program unchanged
/// (as CreateProcess passes it); elsewhere it is split by the Windows command-line rules first.
qint64 startDetachedWithArgumentText(const QString& program, const QString& argumentText);

/// Splits an argument text as a Windows program's runtime does: blanks separate, double quotes group,
/// backslashes are literal unless they stand before a double quote.
QStringList splitWindowsArguments(const QString& argumentText);

} // namespace Process
