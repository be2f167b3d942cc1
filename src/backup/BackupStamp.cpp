// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupStamp.h"

BackupStamp BackupStamp::of(const QDateTime& moment, const QLocale& locale)
{
    return {locale.toString(moment.date(), QLocale::ShortFormat),
            locale.toString(moment.time(), timeFormatWithSeconds(locale.timeFormat(QLocale::LongFormat)))};
}

QString BackupStamp::timeFormatWithSeconds(const QString& longTimeFormat)
{
    // The short form often has no seconds and the long form often ends in a zone name ("t"), which
    // does not belong in a backup stamp. Text in single quotes is literal and stays as it is.
    QString format;
    bool hasSeconds = false;
    bool inLiteral = false;
    for (const QChar c : longTimeFormat) {
        if (c == QLatin1Char('\''))
            inLiteral = !inLiteral;
        else if (!inLiteral && c == QLatin1Char('t'))
            continue;
        else if (!inLiteral && c == QLatin1Char('s'))
            hasSeconds = true;
        format += c;
    }
    // Take out the blanks the zone leaves behind: at either end, or doubled where it stood between two parts.
    format = format.trimmed();
    while (format.contains(QStringLiteral("  ")))
        format.replace(QStringLiteral("  "), QStringLiteral(" "));
    return hasSeconds ? format : QStringLiteral("HH:mm:ss");
}
