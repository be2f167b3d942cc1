// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupStamp.h"

#include <QTest>

// Table-driven checks of BackupStamp. They cover the format that keeps seconds, the date and time
// texts written for one moment, and reading those texts back as a moment.
class TestBackupStamp : public QObject
{
    Q_OBJECT

private slots:
    void timeFormatWithSeconds_data();
    void timeFormatWithSeconds();
    void stampOfOneMoment_data();
    void stampOfOneMoment();
    void everyLocaleKeepsSeconds_data();
    void everyLocaleKeepsSeconds();
    void parse_data();
    void parse();
    void parseReadsWhatOfWrites_data();
    void parseReadsWhatOfWrites();
};

// Each row pairs a locale's long time format with the format expected from it. The unquoted zone
// field t is dropped along with one blank beside it. Any format without an unquoted seconds field
// is replaced as a whole by "HH:mm:ss".
void TestBackupStamp::timeFormatWithSeconds_data()
{
    QTest::addColumn<QString>("longFormat");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zone at the end") << "HH:mm:ss t"
                                     << "HH:mm:ss";
    QTest::newRow("zone at the start") << "t HH:mm:ss"
                                       << "HH:mm:ss";
    // The zone sits between two fields here, so a single blank is left between ss and AP.
    QTest::newRow("zone between parts") << "h:mm:ss t AP"
                                        << "h:mm:ss AP";
    QTest::newRow("zone with AM/PM") << "h:mm:ss AP t"
                                     << "h:mm:ss AP";
    QTest::newRow("no zone") << "HH:mm:ss"
                             << "HH:mm:ss";
    // Quoted text survives untouched: 'h' and 'tt' stay, and only the bare t and its blank go.
    QTest::newRow("literal t stays") << "HH'h'mm:ss 'tt' t"
                                     << "HH'h'mm:ss 'tt'";
    // The only s is inside quotes, so the format has no seconds field and falls back to
    // "HH:mm:ss".
    QTest::newRow("literal s is no seconds") << "HH:mm 's' t"
                                             << "HH:mm:ss";
    QTest::newRow("no seconds") << "h:mm AP"
                                << "HH:mm:ss";
    // An empty format has no seconds either, so it gets the same fallback.
    QTest::newRow("empty") << ""
                           << "HH:mm:ss";
}

void TestBackupStamp::timeFormatWithSeconds()
{
    QFETCH(QString, longFormat);
    QFETCH(QString, expected);
    QCOMPARE(BackupStamp::timeFormatWithSeconds(longFormat), expected);
}

// Both locales are expected to write the time as 24-hour with a leading zero. They differ in the
// date: the UK form keeps a four-digit year, while the German form uses dots and a two-digit year.
void TestBackupStamp::stampOfOneMoment_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    QTest::newRow("day-month-year") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "14/12/1999"
                                    << "09:41:07";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "14.12.99"
                            << "09:41:07";
}

void TestBackupStamp::stampOfOneMoment()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // The moment is a local time with no zone given, so the texts do not depend on a UTC offset.
    const BackupStamp stamp = BackupStamp::of(QDateTime(QDate(1999, 12, 14), QTime(9, 41, 7)), locale);
    QCOMPARE(stamp.dateText, date);
    QCOMPARE(stamp.timeText, time);
}

// parseReadsWhatOfWrites reuses these rows. An empty date means only the round trip is checked, as
// for the system locale, whose form depends on the machine.
void TestBackupStamp::everyLocaleKeepsSeconds_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>(
        "date"); // the locale's short date, as its users write it; empty: not known here
    QTest::newRow("system") << QLocale::system() << QString();
    QTest::newRow("C") << QLocale::c() << "14 Dec 1999";
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "12/14/99";
    QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << "1999/12/14";
    QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea) << "99. 12. 14.";
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << "14/12/1999";
    QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << "14.12.1999";
}

void TestBackupStamp::everyLocaleKeepsSeconds()
{
    // Whatever the locale's form, the text holds the seconds and reads back as the same time, and the
    // date is the locale's short date of that day.
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    // Builds the same seconds-keeping format the stamp should use, so that reading back does not
    // rely on the locale's own form, which may drop seconds.
    const QString format = BackupStamp::timeFormatWithSeconds(locale.timeFormat(QLocale::LongFormat));
    // 21:41:07 is past noon, so a 12-hour locale must write its AM/PM marker; otherwise the time
    // would read back as 09:41:07 and the test would fail.
    const BackupStamp stamp = BackupStamp::of(QDateTime(QDate(1999, 12, 14), QTime(21, 41, 7)), locale);
    QCOMPARE(locale.toTime(stamp.timeText, format), QTime(21, 41, 7));
    if (!date.isEmpty())
        QCOMPARE(stamp.dateText, date);
    // Checked for every row, so the system locale's date must also read back through its short
    // format.
    QCOMPARE(locale.toDate(stamp.dateText, QLocale::ShortFormat), QDate(1999, 12, 14));
}

// An invalid expected moment means parse must return no value. The rows cover the locale's own
// form, another locale's old four-digit form, ISO dates, two-digit years, a missing time and
// unreadable dates.
void TestBackupStamp::parse_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("expected"); // invalid: no moment

    const QDateTime stamp(QDate(1999, 12, 14), QTime(9, 41, 7));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("UK, the old catalogue's form") << uk << "14/12/1999"
                                                  << "09:41:07" << stamp;
    // With now in 2026, the year 99 is expected to read as 1999 rather than 2099.
    QTest::newRow("US short form, two-digit year") << us << "12/14/99"
                                                   << "9:41:07 AM" << stamp;
    // The year 26 reads as 2026. Together with the row above, this shows two-digit years are
    // resolved relative to the now passed in.
    QTest::newRow("two-digit year of this century")
        << us << "3/2/26"
        << "10:00:00 AM" << QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    QTest::newRow("German") << de << "14.12.99"
                            << "09:41:07" << stamp;
    // A US locale is given a day-first UK date, and 14 December must still come out.
    QTest::newRow("another locale's old form") << us << "14/12/1999"
                                               << "09:41:07" << stamp;
    QTest::newRow("ISO date") << de << "1999-12-14"
                              << "09:41:07" << stamp;
    // An empty time gives midnight of the date instead of failing.
    QTest::newRow("no time") << uk << "14/12/1999"
                             << "" << QDateTime(QDate(1999, 12, 14), QTime(0, 0));
    QTest::newRow("empty") << uk << ""
                           << "" << QDateTime();
    QTest::newRow("blanks") << uk << "   "
                            << "09:41:07" << QDateTime();
    QTest::newRow("not a date") << uk << "yesterday"
                                << "09:41:07" << QDateTime();
    // The form matches, but 31 February does not exist, so no moment is expected.
    QTest::newRow("no such day") << uk << "31/02/1999"
                                 << "09:41:07" << QDateTime();
}

void TestBackupStamp::parse()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, expected);
    // A fixed now keeps the two-digit year rows stable, whatever day the test runs.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
    const std::optional<QDateTime> read = BackupStamp::parse(date, time, now, locale);
    // A value is expected exactly when the row's moment is valid, and it is compared only when one
    // was returned.
    QCOMPARE(read.has_value(), expected.isValid());
    if (read)
        QCOMPARE(*read, expected);
}

// Only the locale column is used by the test; the date column goes unread.
void TestBackupStamp::parseReadsWhatOfWrites_data()
{
    everyLocaleKeepsSeconds_data();
}

void TestBackupStamp::parseReadsWhatOfWrites()
{
    // Whatever the user's locale, the stamp written is read back as the same moment, to the second.
    QFETCH(QLocale, locale);
    // 2 March has different day and month numbers, so a day-month swap would land on 3 February
    // and fail. Late evening plus single-digit minutes and seconds exercise AM/PM and zero
    // padding.
    const QDateTime moment(QDate(2026, 3, 2), QTime(23, 4, 5));
    const BackupStamp stamp = BackupStamp::of(moment, locale);
    // Reading happens thirty days later, and a two-digit year must still resolve to 2026.
    const std::optional<QDateTime> read =
        BackupStamp::parse(stamp.dateText, stamp.timeText, moment.addDays(30), locale);
    // On failure, the message shows the texts that were written.
    QVERIFY2(read, qPrintable(stamp.dateText + QLatin1Char(' ') + stamp.timeText));
    QCOMPARE(*read, moment);
}

QTEST_GUILESS_MAIN(TestBackupStamp)
#include "TestBackupStamp.moc"
