// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflate/Deflater.h"
#include "jobs/ReadAhead.h"
#include "jobs/ThreadPool.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::vector<quint64>)

/// The read-ahead that adding, extracting and testing share: items come in the list's order whatever
/// order their tasks end in, the tasks started and not taken stay within the budget (one always goes),
/// an item's cost counts until it is taken whether its result is used or not, and at a stop the tasks
/// under way are waited for.
class TestReadAhead : public QObject
{
    Q_OBJECT
private slots:
    void handsItemsOverInOrder_data();
    void handsItemsOverInOrder();
    void orderIsTheListsNotTheTasks();
    void startsAsFarAsTheBudgetAllows_data();
    void startsAsFarAsTheBudgetAllows();
    void startsAtMostMaxItemsAhead();
    void waitsForTheTasksUnderWayAtAStop();
};

namespace {

constexpr quint64 None = ReadAhead<int>::NoTask;

} // namespace

void TestReadAhead::handsItemsOverInOrder_data()
{
    QTest::addColumn<std::vector<quint64>>("costs");
    QTest::addColumn<quint64>("budget");
    QTest::newRow("every item a task") << std::vector<quint64>{10, 20, 30, 40, 50} << quint64(60);
    QTest::newRow("no item a task") << std::vector<quint64>{None, None, None} << quint64(60);
    QTest::newRow("mixed") << std::vector<quint64>{None, 10, None, None, 70, 5, None} << quint64(60);
    // An item that costs more than the whole budget still goes, alone.
    QTest::newRow("one larger than the budget") << std::vector<quint64>{10, 500, 10, 500} << quint64(60);
    QTest::newRow("empty list") << std::vector<quint64>{} << quint64(60);
}

void TestReadAhead::handsItemsOverInOrder()
{
    QFETCH(std::vector<quint64>, costs);
    QFETCH(quint64, budget);
    ThreadPool pool(3);
    ReadAhead<int> ahead(
        pool, costs.size(), budget, [&](size_t i) { return costs[i]; },
        [](size_t i) -> std::function<int()> { return [i] { return int(i) * 10; }; });
    for (size_t i = 0; i < costs.size(); ++i) {
        QVERIFY(!ahead.done());
        QCOMPARE(ahead.taken(), i);
        std::future<int> item = ahead.take();
        QCOMPARE(item.valid(), costs[i] != None);
        if (item.valid())
            QCOMPARE(item.get(), int(i) * 10);
    }
    QVERIFY(ahead.done());
}

void TestReadAhead::orderIsTheListsNotTheTasks()
{
    // The first item's task ends only after the second's has ended; still the first comes first.
    ThreadPool pool(2);
    std::promise<void> secondDone;
    std::shared_future<void> second = secondDone.get_future().share();
    std::vector<int> ended;
    std::mutex mutex;
    ReadAhead<int> ahead(
        pool, 2, 100, [](size_t) { return quint64(1); },
        [&](size_t i) -> std::function<int()> {
            return [&, i] {
                if (i == 0)
                    second.wait();
                {
                    std::lock_guard lock(mutex);
                    ended.push_back(int(i));
                }
                if (i == 1)
                    secondDone.set_value();
                return int(i);
            };
        });
    QCOMPARE(ahead.take().get(), 0);
    QCOMPARE(ahead.take().get(), 1);
    QCOMPARE(ended, (std::vector<int>{1, 0}));
}

void TestReadAhead::startsAsFarAsTheBudgetAllows_data()
{
    QTest::addColumn<std::vector<quint64>>("costs");
    QTest::addColumn<quint64>("budget");
    // How many items have been started after each take.
    QTest::addColumn<std::vector<quint64>>("startedAfterTake");
    QTest::newRow("three fit") << std::vector<quint64>{30, 30, 30, 30, 30, 30} << quint64(100)
                               << std::vector<quint64>{3, 4, 5, 6, 6, 6};
    // Items without a task cost nothing and keep their places.
    QTest::newRow("with items without a task") << std::vector<quint64>{60, None, None, 60, None, 60}
                                               << quint64(100) << std::vector<quint64>{3, 5, 5, 5, 6, 6};
    // A large item waits until all before it are taken, and then goes alone.
    QTest::newRow("one larger than the budget")
        << std::vector<quint64>{40, 40, 150, 40} << quint64(100) << std::vector<quint64>{2, 2, 3, 4};
}

void TestReadAhead::startsAsFarAsTheBudgetAllows()
{
    QFETCH(std::vector<quint64>, costs);
    QFETCH(quint64, budget);
    QFETCH(std::vector<quint64>, startedAfterTake);
    ThreadPool pool(2);
    std::vector<bool> started(costs.size(), false);
    quint64 held = 0;     // the costs of the tasks started and not taken
    quint64 mostHeld = 0; // the most they ever were while more than one task was held
    ReadAhead<int> ahead(
        pool, costs.size(), budget,
        [&](size_t i) {
            // An item without a task is passed the first time it is considered.
            if (costs[i] == None)
                started[i] = true;
            return costs[i];
        },
        [&](size_t i) -> std::function<int()> {
            started[i] = true;
            held += costs[i];
            if (held > costs[i])
                mostHeld = std::max(mostHeld, held);
            return [i] { return int(i); };
        });
    std::vector<quint64> seen;
    while (!ahead.done()) {
        const size_t index = ahead.taken();
        // The results are never used: an item's cost must stop counting all the same once it is taken.
        ahead.take();
        if (costs[index] != None)
            held -= costs[index];
        seen.push_back(quint64(std::count(started.begin(), started.end(), true)));
    }
    QCOMPARE(seen, startedAfterTake);
    QVERIFY2(mostHeld <= budget, qPrintable(QString::number(mostHeld)));
}

void TestReadAhead::startsAtMostMaxItemsAhead()
{
    const size_t count = ReadAhead<int>::MaxItems + 100;
    ThreadPool pool(2);
    size_t made = 0;
    ReadAhead<int> ahead(
        pool, count, 1 << 20, [](size_t) { return quint64(0); },
        [&](size_t i) -> std::function<int()> {
            ++made;
            return [i] { return int(i); };
        });
    QCOMPARE(ahead.take().get(), 0);
    QCOMPARE(made, ReadAhead<int>::MaxItems);
    QCOMPARE(ahead.take().get(), 1);
    QCOMPARE(made, ReadAhead<int>::MaxItems + 1);
}

void TestReadAhead::waitsForTheTasksUnderWayAtAStop()
{
    // The caller stops after the first item, as a cancelled run does, and waits: every task that was started
    // has ended when wait returns, and none is started after it. The tasks after the first have work
    // enough that a wait which did not wait would return long before they end.
    const std::string data(32 << 20, 'x');
    std::atomic<int> started{0}, ended{0};
    ThreadPool pool(2);
    ReadAhead<quint32> ahead(
        pool, 50, 100, [](size_t) { return quint64(10); },
        [&](size_t i) -> std::function<quint32()> {
            ++started;
            return [&, i] {
                const quint32 crc = i == 0 ? 0 : Deflater::crc32(0, data.data(), data.size());
                ++ended;
                return crc;
            };
        });
    QCOMPARE(ahead.take().get(), quint32(0));
    QCOMPARE(started.load(), 10);
    ahead.wait();
    QCOMPARE(ended.load(), 10);
    QCOMPARE(started.load(), 10);
    QVERIFY(!ahead.done());
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "TestReadAhead.moc"
