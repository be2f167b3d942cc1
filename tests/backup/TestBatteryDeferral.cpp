// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "backup/BatteryDeferral.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ItemSelection.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

/// The wait of a deferred scheduled run, in this process: the power is asked through a function of the
/// test's own, the watcher's signal is sent by the test, and the journal is read with sqlite3.
class TestBatteryDeferral : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
    PowerSource::State m_power;
    int m_asked = 0;
    QStringList m_out;
    QStringList m_err;

    QString runs() const
    {
        return TestUtil::sqlite(m_dir->filePath(QStringLiteral("Backup.db")),
                                QStringLiteral("SELECT group_concat(ITEM || ':' || STATE || ':' || "
                                               "coalesce(REASON, ''), '|') FROM Runs"));
    }

    static PowerSource::State power(PowerSource::State::Supply supply, std::optional<int> percent)
    {
        PowerSource::State state;
        state.supply = supply;
        state.percent = percent;
        return state;
    }

    bool wait(BatteryDeferral& deferral)
    {
        return deferral.waitForPower(
            ItemSelection::all(*m_catalogue), [this](const QString& text) { m_out << text; },
            [this](const QString& text) { m_err << text; });
    }

    BatteryDeferral::PowerQuery query()
    {
        return [this] {
            ++m_asked;
            return m_power;
        };
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("deferral-XXXXXX")));
        QVERIFY(m_dir->isValid());
        QFile::remove(SettingsStore::storeFilePath());
        SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), m_dir->path());
        m_catalogue = std::make_unique<Catalogue>();
        m_catalogue->OpenCatalogue(m_dir->filePath(QStringLiteral("Backup.db")));
        m_catalogue->AppendItem(QStringLiteral("Letters"), m_dir->filePath(QStringLiteral("Letters/")),
                                QStringLiteral("*.*"), QString(), false);
        m_catalogue->AppendItem(QStringLiteral("Music"), m_dir->filePath(QStringLiteral("Music/")),
                                QStringLiteral("*.*"), QString(), false);
        m_asked = 0;
        m_out.clear();
        m_err.clear();
    }

    void cleanup()
    {
        m_catalogue.reset();
        m_dir.reset();
    }

    /// Nothing holds the run back: it goes on at once, nothing recorded, nothing waited for.
    void goesOnAtOnce_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("supply");
        QTest::addColumn<int>("percent");
        using Supply = PowerSource::State::Supply;
        QTest::newRow("rule off") << false << int(Supply::Battery) << 5;
        QTest::newRow("on mains") << true << int(Supply::Mains) << 5;
        QTest::newRow("charged enough") << true << int(Supply::Battery) << 30;
        QTest::newRow("power unknown") << true << int(Supply::Unknown) << -1;
    }

    void goesOnAtOnce()
    {
        QFETCH(bool, enabled);
        QFETCH(int, supply);
        QFETCH(int, percent);
        m_power =
            power(PowerSource::State::Supply(supply), percent < 0 ? std::nullopt : std::optional(percent));
        PowerSource watcher;
        BatteryDeferral deferral(*m_catalogue, BatteryRule{enabled, 30}, query(), watcher);
        QVERIFY(wait(deferral));
        QCOMPARE(runs(), QString());
        QCOMPARE(deferral.deferredCount(), 0);
        QVERIFY(m_out.isEmpty());
    }

    /// Held back: each item once deferred with the reason; a change that leaves the battery low records
    /// nothing more, the power back ends the wait.
    void deferredOnceUntilThePowerIsBack()
    {
        using Supply = PowerSource::State::Supply;
        m_power = power(Supply::Battery, 18);
        PowerSource watcher;
        BatteryDeferral deferral(*m_catalogue, BatteryRule{true, 30}, query(), watcher);
        // Once waiting: still low after a change, then on mains.
        QTimer::singleShot(0, this, [&] {
            QCOMPARE(runs(), QStringLiteral("1:deferred:on battery at 18 %, below 30 %|"
                                            "2:deferred:on battery at 18 %, below 30 %"));
            m_power = power(Supply::Battery, 25);
            emit watcher.mayHaveChanged();
            QTimer::singleShot(0, this, [&] {
                m_power = power(Supply::Mains, std::nullopt);
                emit watcher.mayHaveChanged();
            });
        });
        QVERIFY(wait(deferral));
        QCOMPARE(deferral.deferredCount(), 2);
        QCOMPARE(runs(), QStringLiteral("1:deferred:on battery at 18 %, below 30 %|"
                                        "2:deferred:on battery at 18 %, below 30 %"));
        // Asked at the start, once on starting to watch, and after each of the two changes.
        QCOMPARE(m_asked, 4);
        QCOMPARE(m_out.constFirst(),
                 QStringLiteral("I1 Letters: Deferred: on battery at 18 %, below 30 %\n"));
        QVERIFY(m_out.constLast().contains(QStringLiteral("The power is back")));
        QVERIFY2(m_err.isEmpty(), qPrintable(m_err.join(QString())));
    }

    /// A stop while waiting ends the wait, false, with the items left deferred.
    void stopEndsTheWait()
    {
        m_power = power(PowerSource::State::Supply::Battery, 3);
        PowerSource watcher;
        BatteryDeferral deferral(*m_catalogue, BatteryRule{true, 30}, query(), watcher);
        QTimer::singleShot(0, this, [&] { deferral.stop(); });
        QVERIFY(!wait(deferral));
        QCOMPARE(runs(), QStringLiteral("1:deferred:on battery at 3 %, below 30 %|"
                                        "2:deferred:on battery at 3 %, below 30 %"));
    }
};

QTEST_GUILESS_MAIN(TestBatteryDeferral)
#include "TestBatteryDeferral.moc"
