// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/DueBackups.h"
#include "catalogue/ItemRowView.h"

#include <QTest>

#include <optional>

// Registers the two enums as metatypes so they can serve as QTest data columns.
Q_DECLARE_METATYPE(Schedule::When)
Q_DECLARE_METATYPE(RunState)

/// Which items a start on the drive's mount backs up, at a given moment.
class TestDueBackups : public QObject
{
    Q_OBJECT

private slots:
    void isDue_data();
    void isDue();
    void keysKeepTheRowsOrder();
};

namespace {

// A fixed UTC moment keeps every age an exact number of seconds.
const QDateTime Now(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

// Only the start and the end state are set; every other field of the record keeps its default.
RunRecord backup(RunState state, const QDateTime& started)
{
    RunRecord run;
    run.started = started;
    run.end.state = state;
    return run;
}

} // namespace

// Each row gives a schedule, the last run's state (or no run), the time since the archive was last
// written (or never), and whether a start backs the item up.
void TestDueBackups::isDue_data()
{
    QTest::addColumn<Schedule::When>("when");
    QTest::addColumn<int>("lastRunState");         // -1: no run at all
    QTest::addColumn<qint64>("writtenSecondsAgo"); // -1: never written
    QTest::addColumn<bool>("due");
    const qint64 day = 24 * 3600;
    const int ok = int(RunState::Ok), missing = int(RunState::DriveMissing);
    QTest::newRow("daily, written an hour ago") << Schedule::When::Daily << ok << qint64(3600) << false;
    // A daily item written exactly one day ago is not yet due; one second more makes it due, so
    // the age must strictly exceed the period.
    QTest::newRow("daily, written a day ago to the second") << Schedule::When::Daily << ok << day << false;
    QTest::newRow("daily, written a day and a second ago") << Schedule::When::Daily << ok << day + 1 << true;
    QTest::newRow("weekly, written six days ago") << Schedule::When::Weekly << ok << 6 * day << false;
    QTest::newRow("weekly, written eight days ago") << Schedule::When::Weekly << ok << 8 * day << true;
    QTest::newRow("at log-in, written two days ago") << Schedule::When::AtLogIn << ok << 2 * day << true;
    QTest::newRow("never backed up") << Schedule::When::Weekly << -1 << qint64(-1) << true;
    // A last run that found the drive missing makes the item due, even though it was written an
    // hour ago.
    QTest::newRow("drive missing, written an hour ago")
        << Schedule::When::Daily << missing << qint64(3600) << true;
    // A failed last run does not make the item due while the write two hours ago is still within
    // the day.
    QTest::newRow("failed an hour after a recent write")
        << Schedule::When::Daily << int(RunState::Failed) << qint64(7200) << false;
    // A run still going is never started again, even when the write is three days old.
    QTest::newRow("running now") << Schedule::When::Daily << int(RunState::Running) << 3 * day << false;
    // An Off schedule is never due, even with the drive missing and nothing ever written.
    QTest::newRow("schedule off") << Schedule::When::Off << missing << qint64(-1) << false;
}

void TestDueBackups::isDue()
{
    QFETCH(Schedule::When, when);
    QFETCH(int, lastRunState);
    QFETCH(qint64, writtenSecondsAgo);
    QFETCH(bool, due);
    Schedule timing;
    timing.when = when;
    const std::optional<QDateTime> written =
        writtenSecondsAgo < 0 ? std::nullopt : std::optional(Now.addSecs(-writtenSecondsAgo));
    std::optional<RunRecord> last;
    if (lastRunState >= 0)
        last = backup(RunState(lastRunState), Now.addSecs(-60));
    QCOMPARE(DueBackups::isDue(last, written, timing, Now), due);
}

void TestDueBackups::keysKeepTheRowsOrder()
{
    // Keys are "I" followed by the item id. The written times and runs are keyed by the bare ids
    // 7, 2 and 5, and I9 has no entry in either.
    QList<ItemRowView> rows;
    for (const char* key : {"I7", "I2", "I5", "I9"}) {
        ItemRowView row;
        row.key = QString::fromLatin1(key);
        rows << row;
    }
    // I7 written yesterday morning, I2 written an hour ago, I5 found its drive missing, I9 never backed up.
    const QHash<qint64, QDateTime> written{
        {7, Now.addDays(-1).addSecs(-3600)}, {2, Now.addSecs(-3600)}, {5, Now.addSecs(-3600)}};
    QList<ItemRuns> runs{{7, backup(RunState::Ok, Now.addDays(-1)), std::nullopt},
                         {2, backup(RunState::Ok, Now.addSecs(-3600)), std::nullopt},
                         {5, backup(RunState::DriveMissing, Now.addSecs(-60)), std::nullopt}};
    Schedule daily;
    daily.when = Schedule::When::Daily;
    // I2 is dropped, and the rest keep the rows' order rather than the order of the runs. I7 is a
    // day and an hour old, I5 found its drive missing, and I9 was never written.
    QCOMPARE(DueBackups::keys(rows, runs, written, daily, Now), (QStringList{"I7", "I5", "I9"}));
}

QTEST_GUILESS_MAIN(TestDueBackups)
#include "TestDueBackups.moc"
