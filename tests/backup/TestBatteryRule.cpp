// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BatteryRule.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

/// When the battery rule holds a scheduled run back, and how it is stored.
class TestBatteryRule : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the application name before any SettingsStore call in this run.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Vostral")); }
    // Each test starts with nothing stored, so load() sees only the defaults unless the test saves
    // first.
    void init() { QFile::remove(SettingsStore::storeFilePath()); }

    // The minimum is 30 in every row. An empty reason means the run goes on, and a percent of -1
    // means the charge is unknown.
    void holdsBack_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("supply");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("reason");
        using Supply = PowerSource::State::Supply;
        QTest::newRow("on battery below")
            << true << int(Supply::Battery) << 18 << "on battery at 18 %, below 30 %";
        QTest::newRow("just below") << true << int(Supply::Battery) << 29 << "on battery at 29 %, below 30 %";
        // At exactly 30 % nothing is held back; only a charge strictly below the minimum counts.
        QTest::newRow("at the minimum") << true << int(Supply::Battery) << 30 << "";
        QTest::newRow("above") << true << int(Supply::Battery) << 80 << "";
        QTest::newRow("on mains") << true << int(Supply::Mains) << 5 << "";
        // An unknown supply never holds the run back, even at 5 %.
        QTest::newRow("power unknown") << true << int(Supply::Unknown) << 5 << "";
        // Being on battery with no charge reading also lets the run go on.
        QTest::newRow("charge unknown") << true << int(Supply::Battery) << -1 << "";
        QTest::newRow("rule off") << false << int(Supply::Battery) << 5 << "";
    }

    void holdsBack()
    {
        QFETCH(bool, enabled);
        QFETCH(int, supply);
        QFETCH(int, percent);
        QFETCH(QString, reason);
        BatteryRule rule;
        rule.enabled = enabled;
        rule.minimum = 30;
        PowerSource::State power;
        power.supply = PowerSource::State::Supply(supply);
        // For -1 the percent stays an empty optional.
        if (percent >= 0)
            power.percent = percent;
        QCOMPARE(rule.holdsBack(power), reason);
    }

    void offUnlessStored()
    {
        // With nothing stored, the rule is off and the minimum is 30.
        QCOMPARE(BatteryRule::load(), BatteryRule{});
        QVERIFY(!BatteryRule::load().enabled);
        QCOMPARE(BatteryRule::load().minimum, 30);
    }

    void storedUnderItsKeys()
    {
        // The flag is stored as the text "1" or "0", and the minimum as its decimal text.
        BatteryRule{true, 45}.save();
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BatteryRule")), QStringLiteral("1"));
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BatteryMinimum")), QStringLiteral("45"));
        QCOMPARE(BatteryRule::load(), (BatteryRule{true, 45}));
        // Saving an off rule rewrites the flag to "0"; the minimum is kept as given.
        BatteryRule{false, 45}.save();
        QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BatteryRule")), QStringLiteral("0"));
        QVERIFY(!BatteryRule::load().enabled);
    }

    // Unreadable text gives the defaults, off and 30. A readable minimum is clamped into 1 to 100:
    // 250 becomes 100, while 0 and -5 become 1.
    void unreadableValuesGiveTheDefaults_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("expectedEnabled");
        QTest::addColumn<int>("expectedMinimum");
        QTest::newRow("words") << "yes"
                               << "lots" << false << 30;
        QTest::newRow("minimum too high") << "1"
                                          << "250" << true << 100;
        QTest::newRow("minimum zero") << "1"
                                      << "0" << true << 1;
        QTest::newRow("negative") << "1"
                                  << "-5" << true << 1;
    }

    void unreadableValuesGiveTheDefaults()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, minimum);
        QFETCH(bool, expectedEnabled);
        QFETCH(int, expectedMinimum);
        SettingsStore::SaveConfig(QStringLiteral("BatteryRule"), enabled);
        SettingsStore::SaveConfig(QStringLiteral("BatteryMinimum"), minimum);
        QCOMPARE(BatteryRule::load().enabled, expectedEnabled);
        QCOMPARE(BatteryRule::load().minimum, expectedMinimum);
    }
};

QTEST_GUILESS_MAIN(TestBatteryRule)
#include "TestBatteryRule.moc"
