// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/Overdue.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QTest>

/// When an item counts as overdue, with the clock given rather than read.
class TestOverdue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standing_data();
    void standing();
    void limitFromTheSettings_data();
    void limitFromTheSettings();
};

void TestOverdue::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
    QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
}

// Each row gives the limit in days, the age in seconds or -1 for never, the expected overdue flag,
// the warning text (empty when not overdue) and the age text.
void TestOverdue::standing_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("ageSeconds"); // -1: never written
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("age");

    const qint64 day = 86400;
    QTest::newRow("an hour ago") << 7 << qint64(3600) << false << ""
                                 << "less than a day";
    // Exactly seven days is not overdue, and one second more is. Both show "7 days", so the age
    // text counts whole days only.
    QTest::newRow("exactly the limit") << 7 << 7 * day << false << ""
                                       << "7 days";
    QTest::newRow("a second past the limit") << 7 << 7 * day + 1 << true << "No backup for 7 days"
                                             << "7 days";
    // Nine days and five seconds still reads "9 days"; the extra seconds are dropped.
    QTest::newRow("nine days") << 7 << 9 * day + 5 << true << "No backup for 9 days"
                               << "9 days";
    // One day is written in the singular.
    QTest::newRow("one day past a limit of one") << 1 << day + 60 << true << "No backup for 1 day"
                                                 << "1 day";
    // An item never written is overdue whenever the warning is on.
    QTest::newRow("never written") << 7 << qint64(-1) << true << "Never backed up"
                                   << "Never backed up";
    // A limit of 0 turns the warning off, but the age text is still given.
    QTest::newRow("warning off, a year ago") << 0 << 365 * day << false << ""
                                             << "365 days";
    QTest::newRow("warning off, never written") << 0 << qint64(-1) << false << ""
                                                << "Never backed up";
    // A stamp three days in the future is not overdue and reads "less than a day", never a
    // negative age.
    QTest::newRow("stamp ahead of the clock") << 7 << -3 * day << false << ""
                                              << "less than a day";
}

void TestOverdue::standing()
{
    QFETCH(int, limit);
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, overdue);
    QFETCH(QString, text);
    QFETCH(QString, age);

    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    std::optional<QDateTime> written;
    if (ageSeconds != -1)
        written = now.addSecs(-ageSeconds);
    const Overdue::Standing standing = Overdue::of(written, now, limit);
    QCOMPARE(standing.overdue, overdue);
    // neverWritten() must be true exactly when no stamp was passed.
    QCOMPARE(standing.neverWritten(), ageSeconds == -1);
    QCOMPARE(Overdue::text(standing), text);
    QCOMPARE(Overdue::ageText(standing), age);
}

void TestOverdue::limitFromTheSettings_data()
{
    // An unset or unreadable value gives DefaultLimitDays, a negative value gives 0 (off), and too
    // large a value gives MaxLimitDays.
    QTest::addColumn<QString>("stored"); // empty: never stored
    QTest::addColumn<int>("limit");

    QTest::newRow("not set") << "" << Overdue::DefaultLimitDays;
    QTest::newRow("set") << "14" << 14;
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("not a number") << "a week" << Overdue::DefaultLimitDays;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("too large") << "100000" << Overdue::MaxLimitDays;
}

void TestOverdue::limitFromTheSettings()
{
    QFETCH(QString, stored);
    QFETCH(int, limit);
    // Starts each row from an empty store, so the "not set" row really finds nothing stored.
    QFile::remove(SettingsStore::storeFilePath());
    if (!stored.isEmpty())
        SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), stored);
    QCOMPARE(Overdue::limitDays(), limit);
    // What is stored is read back as it was set.
    Overdue::setLimitDays(limit);
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("OverdueDays")), QString::number(limit));
    QCOMPARE(Overdue::limitDays(), limit);
}

QTEST_GUILESS_MAIN(TestOverdue)
#include "TestOverdue.moc"
