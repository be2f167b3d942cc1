// SPDX-License-Identifier: GPL-3.0-or-later
#include "vostral-zip/Retention.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

namespace {

/// Seconds since 1970 of a local date and time.
int64_t local(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

/// A run every six hours for three years, up to `now`, oldest first.
std::vector<StoredState> sixHourly(int64_t now)
{
    std::vector<StoredState> states;
    const int64_t count = 3 * 365 * 4;
    for (int64_t k = count - 1; k >= 0; --k) {
        StoredState state;
        state.number = uint64_t(count - k);
        state.time = now - k * 6 * 3600;
        states.push_back(state);
    }
    return states;
}

std::vector<StoredState> at(std::initializer_list<int64_t> times)
{
    std::vector<StoredState> states;
    for (const int64_t time : times) {
        StoredState state;
        state.number = states.size() + 1;
        state.time = time;
        states.push_back(state);
    }
    return states;
}

QString flags(const std::vector<bool>& keep)
{
    QString text;
    for (const bool kept : keep)
        text += kept ? QLatin1Char('k') : QLatin1Char('-');
    return text;
}

} // namespace

class TestRetention : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void threeYears_data();
    void threeYears();
    void buckets_data();
    void buckets();
};

void TestRetention::initTestCase()
{
    // Twelve or thirteen hours ahead of UTC: a day, week or month counted in UTC instead of local time puts
    // the runs of the evening or the morning in the wrong one.
    qputenv("TZ", "Pacific/Auckland");
    tzset();
    QCOMPARE(QDateTime(QDate(2026, 12, 18), QTime(12, 0)).offsetFromUtc(), 13 * 3600);
}

void TestRetention::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("written");
    QTest::newRow("default") << "7,30,26,24" << true << "7,30,26,24";
    QTest::newRow("all") << "all" << true << "all";
    QTest::newRow("all, capitals and blanks") << " All " << true << "all";
    QTest::newRow("blanks between") << "1, 2 ,3,4" << true << "1,2,3,4";
    QTest::newRow("zeros") << "0,0,0,0" << true << "0,0,0,0";
    QTest::newRow("two counts") << "7,30" << false << "";
    QTest::newRow("five counts") << "1,2,3,4,5" << false << "";
    QTest::newRow("letters") << "a,b,c,d" << false << "";
    QTest::newRow("negative") << "-1,30,26,24" << false << "";
    QTest::newRow("plus sign") << "+1,30,26,24" << false << "";
    QTest::newRow("empty count") << "7,,26,24" << false << "";
    QTest::newRow("fraction") << "7,30.5,26,24" << false << "";
    QTest::newRow("too large") << "7,30,26,99999999999" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("every") << "every" << false << "";
}

void TestRetention::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, written);
    RetentionPolicy policy;
    policy.allDays = 99;
    QCOMPARE(RetentionPolicy::parse(text, policy), valid);
    if (valid) {
        QCOMPARE(policy.toString(), written);
        RetentionPolicy again;
        QVERIFY(RetentionPolicy::parse(written, again));
        QCOMPARE(again, policy);
    } else {
        // A text that is not a policy leaves the one given as it was.
        QCOMPARE(policy.allDays, 99);
    }
}

void TestRetention::threeYears_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<int>("verifiedBack"); ///< runs back from the newest that a verify found sound; -1 none
    QTest::addColumn<int>("kept");
    // Now is Friday 2026-12-18 12:00. Every run of the last 7 days: 28; the newest of the 22 days before
    // those: 22; the newest of the 21 weeks before the last 30 days (Sundays 28 June to 15 November): 21;
    // the newest of the 22 months January 2025 to October 2026 (none ends on a Sunday kept already): 22.
    QTest::newRow("default") << "7,30,26,24" << -1 << 28 + 22 + 21 + 22;
    QTest::newRow("default, newest verified is old") << "7,30,26,24" << 4 * 900 << 28 + 22 + 21 + 22 + 1;
    QTest::newRow("default, newest verified is kept anyway") << "7,30,26,24" << 2 << 28 + 22 + 21 + 22;
    QTest::newRow("all") << "all" << -1 << 3 * 365 * 4;
    QTest::newRow("nothing but the newest") << "0,0,0,0" << -1 << 1;
    QTest::newRow("nothing but the newest and the verified") << "0,0,0,0" << 100 << 2;
    QTest::newRow("one day") << "1,0,0,0" << -1 << 4;
    // Today's newest is the newest state; yesterday's and the day before's are their 18:00 runs.
    QTest::newRow("three days' newest") << "0,3,0,0" << -1 << 3;
    // This week's newest and last Sunday's.
    QTest::newRow("two weeks") << "0,0,2,0" << -1 << 2;
    // December's newest, 30 November's and 31 October's.
    QTest::newRow("three months") << "0,0,0,3" << -1 << 3;
    // More months than there are runs keeps one a month, 36 in all.
    QTest::newRow("every month") << "0,0,0,100" << -1 << 37;
}

void TestRetention::threeYears()
{
    QFETCH(QString, policy);
    QFETCH(int, verifiedBack);
    QFETCH(int, kept);
    RetentionPolicy parsed;
    QVERIFY(RetentionPolicy::parse(policy, parsed));
    const int64_t now = local(2026, 12, 18, 12);
    std::vector<StoredState> states = sixHourly(now);
    if (verifiedBack >= 0) {
        // An older verify as well: only the newest verified is kept for being verified.
        states[states.size() - 1 - verifiedBack - 40].verified = true;
        states[states.size() - 1 - verifiedBack].verified = true;
    }
    const std::vector<bool> keep = statesToKeep(states, parsed, now);
    QCOMPARE(keep.size(), states.size());
    QCOMPARE(int(std::count(keep.cbegin(), keep.cend(), true)), kept);
    QVERIFY(keep.back());
    if (verifiedBack >= 0)
        QVERIFY(keep[states.size() - 1 - verifiedBack]);
}

void TestRetention::buckets_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<std::vector<StoredState>>("states");
    QTest::addColumn<QString>("expected");
    const int64_t now = local(2026, 12, 18, 12);
    // Sunday late and Monday early, local time: two weeks here, one Sunday in UTC.
    QTest::newRow("week ends on Sunday, local time")
        << "0,0,2,0" << at({local(2026, 12, 13, 23, 30), local(2026, 12, 14, 0, 30), now}) << "k-k";
    QTest::newRow("day ends at midnight, local time")
        << "0,2,0,0" << at({local(2026, 12, 17, 23, 30), local(2026, 12, 18, 0, 30), now}) << "k-k";
    QTest::newRow("month ends on its last day, local time")
        << "0,0,0,2" << at({local(2026, 11, 30, 23, 30), local(2026, 12, 1, 0, 30), now}) << "k-k";
    QTest::newRow("all days counts hours, not dates")
        << "1,0,0,0" << at({now - 86400 - 60, now - 86400 + 60, now}) << "-kk";
    QTest::newRow("buckets reach no further than their count")
        << "0,2,0,0" << at({local(2026, 12, 16, 23, 0), local(2026, 12, 17, 1, 0), now}) << "-kk";
    // A clock set wrong at one run dated it ahead: it counts as a run of now, not as one to drop.
    QTest::newRow("state in the future counts as now")
        << "1,0,0,0" << at({now - 2 * 86400, now + 30 * 86400, now}) << "-kk";
    QTest::newRow("state in the future, newest of today")
        << "0,1,0,0" << at({now - 3600, now + 30 * 86400, now}) << "--k";
    QTest::newRow("one state") << "0,0,0,0" << at({now - 900 * 86400}) << "k";
    QTest::newRow("no state") << "7,30,26,24" << at({}) << "";
}

void TestRetention::buckets()
{
    QFETCH(QString, policy);
    QFETCH(std::vector<StoredState>, states);
    QFETCH(QString, expected);
    RetentionPolicy parsed;
    QVERIFY(RetentionPolicy::parse(policy, parsed));
    QCOMPARE(flags(statesToKeep(states, parsed, local(2026, 12, 18, 12))), expected);
}

QTEST_GUILESS_MAIN(TestRetention)
#include "TestRetention.moc"
