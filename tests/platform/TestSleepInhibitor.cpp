// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeLoginManager.h"
#include "platform/SleepInhibitor.h"

#include <QTest>
#include <QThread>

/// Sleep held off through a login manager of the test's own on a private system bus. The stand-in answers
/// in a thread of its own, since the hold is asked for with a blocking call.
class TestSleepInhibitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void heldUntilReleased();
    void aBlockRefusedIsAskedForAsADelay();
    void nothingHeldWhenRefused();
    void nothingHeldWithoutALoginManager();

private:
    FakeLoginManager m_logind;
    QThread m_service;
};

void TestSleepInhibitor::initTestCase()
{
    QVERIFY2(m_logind.start(), "a private bus (dbus-daemon) is needed");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_logind.address().toUtf8());
    m_logind.moveToThread(&m_service);
    m_service.start();
}

void TestSleepInhibitor::cleanupTestCase()
{
    m_service.quit();
    m_service.wait();
}

void TestSleepInhibitor::init()
{
    // Each test starts with every mode allowed and the login manager present on the bus.
    m_logind.refusedModes.clear();
    QVERIFY(m_logind.setPresent(true));
}

void TestSleepInhibitor::heldUntilReleased()
{
    const qsizetype first = m_logind.inhibitions.size();
    {
        SleepInhibitor inhibitor(QStringLiteral("Backing up Letters"));
        QVERIFY2(inhibitor.isHeld(), qPrintable(inhibitor.failed()));
        QCOMPARE(inhibitor.mode(), QStringLiteral("block"));
        QCOMPARE(m_logind.inhibitions.size(), first + 1);
        const FakeLoginManager::Inhibition& asked = m_logind.inhibitions.at(first);
        QCOMPARE(asked.what, QStringLiteral("sleep"));
        QCOMPARE(asked.who, QStringLiteral("Vostral"));
        QCOMPARE(asked.why, QStringLiteral("Backing up Letters"));
        QVERIFY(m_logind.held(first));

        inhibitor.release();
        QVERIFY(!inhibitor.isHeld());
        // The bus may hand its own copy of the descriptor back a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(!m_logind.held(first), 5000);
        inhibitor.release(); // twice is harmless
    }
    {
        // The hold also ends with the object.
        SleepInhibitor inhibitor(QStringLiteral("Verifying Letters"));
        QVERIFY(inhibitor.isHeld());
        QVERIFY(m_logind.held(first + 1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_logind.held(first + 1), 5000);
}

void TestSleepInhibitor::aBlockRefusedIsAskedForAsADelay()
{
    // With block refused, the inhibitor falls back to asking for a delay, and the hold is still in
    // force.
    m_logind.refusedModes = {QStringLiteral("block")};
    SleepInhibitor inhibitor(QStringLiteral("Backing up Letters"));
    QVERIFY2(inhibitor.isHeld(), qPrintable(inhibitor.failed()));
    QCOMPARE(inhibitor.mode(), QStringLiteral("delay"));
    QCOMPARE(m_logind.inhibitions.constLast().mode, QStringLiteral("delay"));
    // Exactly one hold remains, the delay; the refused block left nothing held.
    QTRY_COMPARE_WITH_TIMEOUT(m_logind.heldCount(), 1, 5000);
}

void TestSleepInhibitor::nothingHeldWhenRefused()
{
    m_logind.refusedModes = {QStringLiteral("block"), QStringLiteral("delay")};
    const qsizetype before = m_logind.inhibitions.size();
    SleepInhibitor inhibitor(QStringLiteral("Backing up Letters"));
    QVERIFY(!inhibitor.isHeld());
    QVERIFY2(inhibitor.failed().contains(QStringLiteral("Permission denied")),
             qPrintable(inhibitor.failed()));
    QCOMPARE(m_logind.inhibitions.size(), before);
    QTRY_COMPARE_WITH_TIMEOUT(m_logind.heldCount(), 0, 5000);
}

void TestSleepInhibitor::nothingHeldWithoutALoginManager()
{
    // Without a login manager on the bus, no mode is set, yet failed() still gives a reason.
    QVERIFY(m_logind.setPresent(false));
    SleepInhibitor inhibitor(QStringLiteral("Backing up Letters"));
    QVERIFY(!inhibitor.isHeld());
    QVERIFY(inhibitor.mode().isEmpty());
    QVERIFY2(!inhibitor.failed().isEmpty(), "the reason nothing is held");
}

QTEST_GUILESS_MAIN(TestSleepInhibitor)
#include "TestSleepInhibitor.moc"
