// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ArchiveBaseName.h"

QString ArchiveBaseName(const QString& name)
{
    // Positions count from 1, as the rule is stated; i keeps its value after the loop.
    const qsizetype length = name.size();
    QString result = QStringLiteral("Backup");
    qsizetype i = 0;
    if (length >= 2) {
        for (i = 2; i <= length; ++i) {
            if (name.at(i - 1) == QLatin1Char(' ')) {
                result = name.left(i - 1);
                break;
            }
        }
    }
    return i >= length ? name : result;
}
