// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// A text of the catalogue on one line of a terminal: line breaks and other control characters become
/// blanks, so that nothing a user typed can move the terminal's cursor or end a line early.
inline QString oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return out;
}
