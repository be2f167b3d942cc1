// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeUPower.h"
#include "platform/PowerSource.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

/// The power as a power service of the test's own on a private system bus tells it. The stand-in answers
/// in a thread of its own, since the questions are blocking calls.
class TestPowerSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void readsSupplyAndCharge_data();
    void readsSupplyAndCharge();
    void unknownWithoutThePowerService();
    void unknownWhenThePowerServiceDoesNotAnswer();
    void aChangeIsAnnounced();
    void thePollComesWithoutAnAnnouncement();

private:
    FakeUPower m_upower;
    QThread m_service;
};

void TestPowerSource::initTestCase()
{
    QVERIFY2(m_upower.start(), "a private bus (dbus-daemon) is needed");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_upower.address().toUtf8());
    m_upower.serveIn(&m_service);
    m_service.start();
}

void TestPowerSource::cleanupTestCase()
{
    m_service.quit();
    m_service.wait();
}

void TestPowerSource::init()
{
    QVERIFY(m_upower.setPresent(true));
    m_upower.set(false, 100);
}

void TestPowerSource::readsSupplyAndCharge_data()
{
    QTest::addColumn<bool>("battery");
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("supply");
    QTest::addColumn<int>("shown");

    using Supply = PowerSource::State::Supply;
    // The charge counts only on the battery (a desktop's display device reports 0 %).
    QTest::newRow("mains") << false << 0.0 << int(Supply::Mains) << -1;
    QTest::newRow("battery") << true << 18.0 << int(Supply::Battery) << 18;
    QTest::newRow("rounded down") << true << 29.6 << int(Supply::Battery) << 29;
    QTest::newRow("full") << true << 100.0 << int(Supply::Battery) << 100;
    QTest::newRow("charge out of range") << true << 140.0 << int(Supply::Battery) << -1;
}

void TestPowerSource::readsSupplyAndCharge()
{
    QFETCH(bool, battery);
    QFETCH(double, percent);
    QFETCH(int, supply);
    QFETCH(int, shown);
    m_upower.set(battery, percent);
    const PowerSource::State state = PowerSource::current();
    QCOMPARE(int(state.supply), supply);
    QCOMPARE(state.percent.value_or(-1), shown);
}

void TestPowerSource::unknownWithoutThePowerService()
{
    m_upower.set(true, 5);
    QVERIFY(m_upower.setPresent(false));
    QElapsedTimer clock;
    clock.start();
    const PowerSource::State state = PowerSource::current();
    QCOMPARE(state.supply, PowerSource::State::Supply::Unknown);
    QVERIFY(!state.percent);
    // A name nobody holds is refused at once by the bus, not after the timeout.
    QVERIFY(clock.elapsed() < PowerSource::AnswerTimeoutMs);
}

void TestPowerSource::unknownWhenThePowerServiceDoesNotAnswer()
{
    m_upower.set(true, 5);
    // The stand-in's thread is kept busy until the question has been given up: the question is asked only
    // once that thread is held, and the semaphores live as long as the thread may use them.
    const auto entered = std::make_shared<QSemaphore>();
    const auto busy = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        &m_upower,
        [entered, busy] {
            entered->release();
            busy->acquire();
        },
        Qt::QueuedConnection);
    QVERIFY(entered->tryAcquire(1, 10000));
    QElapsedTimer clock;
    clock.start();
    const PowerSource::State state = PowerSource::current();
    const qint64 waited = clock.elapsed();
    busy->release();
    QCOMPARE(state.supply, PowerSource::State::Supply::Unknown);
    // It waited for an answer, but only about as long as its own limit (coarse timers may end up to 5 %
    // early), not the bus's default of 25 s.
    QVERIFY2(waited >= PowerSource::AnswerTimeoutMs / 2 && waited < 3 * PowerSource::AnswerTimeoutMs,
             qPrintable(QString::number(waited)));
    // The stand-in answers again once it is free.
    QTRY_VERIFY_WITH_TIMEOUT(PowerSource::current().onBattery(), 10000);
}

void TestPowerSource::aChangeIsAnnounced()
{
    m_upower.set(true, 10);
    PowerSource source;
    QSignalSpy changed(&source, &PowerSource::mayHaveChanged);
    // A poll far beyond the test's time: only the announcement can bring the signal.
    source.watch(24 * 3600 * 1000);
    QVERIFY(PowerSource::current().onBattery());
    m_upower.change(false, 10);
    QVERIFY(changed.wait(10000));
    QCOMPARE(PowerSource::current().supply, PowerSource::State::Supply::Mains);
}

void TestPowerSource::thePollComesWithoutAnAnnouncement()
{
    // A service that announces nothing (or an announcement missed) is still asked again.
    QVERIFY(m_upower.setPresent(false));
    PowerSource source;
    QSignalSpy changed(&source, &PowerSource::mayHaveChanged);
    source.watch(50);
    QVERIFY(changed.wait(10000));
}

QTEST_GUILESS_MAIN(TestPowerSource)
#include "TestPowerSource.moc"
