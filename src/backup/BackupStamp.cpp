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

std::optional<QDateTime> BackupStamp::parse(const QString& dateText, const QString& timeText,
                                            const QDateTime& now, const QLocale& locale)
{
    const QString dateIn = dateText.trimmed();
    if (dateIn.isEmpty())
        return std::nullopt;
    QDate date = locale.toDate(dateIn, QLocale::ShortFormat);
    for (const QString& form : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd"),
                                QStringLiteral("d/M/yyyy"), QStringLiteral("d.M.yyyy")}) {
        if (date.isValid())
            break;
        date = QDate::fromString(dateIn, form);
    }
    if (!date.isValid())
        return std::nullopt;
    // Two-digit years are read as 19xx; the stamp was written before now, so it lies in the century
    // before it.
    const QString shortForm = locale.dateFormat(QLocale::ShortFormat);
    if (shortForm.count(QLatin1Char('y')) == 2 && !shortForm.contains(QStringLiteral("yyyy"))) {
        while (date.addYears(100) <= now.date())
            date = date.addYears(100);
    }
    const QString timeIn = timeText.trimmed();
    QTime time = timeIn.isEmpty()
                     ? QTime(0, 0)
                     : locale.toTime(timeIn, timeFormatWithSeconds(locale.timeFormat(QLocale::LongFormat)));
    if (!time.isValid())
        time = QTime::fromString(timeIn, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(timeIn, QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime(0, 0);
    return QDateTime(date, time);
}
