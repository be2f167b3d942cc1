// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/FakeUPower.h"
#include "../common/TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

/// Scheduled backups on a battery running low, through the program itself: a stand-in UPower on a private
/// system bus tells it the power, the real archiver backs up, the journal is read with sqlite3.
class TestScheduledOnBattery : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    FakeUPower m_upower;
    QThread m_service;

    QString path(const QString& relative) const { return m_home->filePath(relative); }
    QString catalogue() const { return path(QStringLiteral("data/Vostral/Backup.mdb")); }
    QString sql(const QString& statement) const { return TestUtil::sqlite(catalogue(), statement); }
    /// The runs as "ITEM:STATE", in the order they were recorded.
    QString runs() const
    {
        return sql(QStringLiteral("SELECT group_concat(ITEM || ':' || STATE, ' ') FROM Runs"));
    }

    void start(QProcess& process, const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_upower.address());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home->path());
        process.start(QStringLiteral(VOSTRAL_PROGRAM), arguments);
    }

    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static Result finish(QProcess& process, const QString& outSoFar = QString())
    {
        if (!process.waitForFinished(60000))
            return {-1, outSoFar, QStringLiteral("did not end: ") + process.errorString()};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                outSoFar + QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    /// The settings: this catalogue, archives into backup/, and the rule on or off at 30 %.
    void configure(bool rule)
    {
        TestUtil::writeFile(path(QStringLiteral("config/Vostral/Vostral.ini")),
                            QStringLiteral("[Configuration]\nData=%1\nBackupDevice=%2\nBatteryRule=%3\n"
                                           "BatteryMinimum=30\nVerifyEveryWeeks=0\n")
                                .arg(catalogue(), path(QStringLiteral("backup")), rule ? "1" : "0")
                                .toUtf8());
    }

    /// Whether an archive was written into the backup folder.
    bool anyArchive() const
    {
        return !QDir(path(QStringLiteral("backup")))
                    .entryList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QDir::Files)
                    .isEmpty();
    }

    /// Starts a scheduled run (of every item unless told otherwise) on a battery at 18 % and waits until it
    /// says that it waits.
    void startDeferred(QProcess& process, QString& out,
                       const QStringList& arguments = {QStringLiteral("--backup-all"),
                                                       QStringLiteral("--scheduled")})
    {
        m_upower.set(true, 18);
        start(process, arguments);
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(process.readAllStandardOutput()))
                                         .contains(QStringLiteral("Waiting for the power")) ||
                                     process.state() == QProcess::NotRunning,
                                 30000);
        QVERIFY2(process.state() == QProcess::Running,
                 qPrintable(out + QString::fromUtf8(process.readAllStandardError())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_upower.start(), "a private bus (dbus-daemon) is needed");
        m_upower.serveIn(&m_service);
        m_service.start();
    }

    void cleanupTestCase()
    {
        m_service.quit();
        m_service.wait();
    }

    /// Two items, Letters and Music, in a catalogue the program made itself.
    void init()
    {
        QVERIFY(m_upower.setPresent(true));
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        TestUtil::writeFile(path(QStringLiteral("Letters/a.doc")), "letter a");
        TestUtil::writeFile(path(QStringLiteral("Music/m.ogg")), "music");
        QVERIFY(QDir().mkpath(path(QStringLiteral("backup"))));
        QProcess made;
        start(made, {QStringLiteral("--list")});
        const Result listed = finish(made);
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        QCOMPARE(sql(QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, SUBS) VALUES "
                                    "('Letters', '%1/Letters/', '*.*', 0), ('Music', '%1/Music/', '*.*', 0)")
                         .arg(m_home->path())),
                 QString());
        configure(true);
    }

    /// On battery below the minimum each item is recorded once as deferred and nothing starts; once the
    /// power is back the same process backs the items up, and the deferred runs stay as a record.
    void deferredThenMadeUp_data()
    {
        QTest::addColumn<bool>("battery");
        QTest::addColumn<double>("percent");
        QTest::newRow("on mains again") << false << 18.0;
        QTest::newRow("charged to the minimum") << true << 30.0;
    }

    void deferredThenMadeUp()
    {
        QFETCH(bool, battery);
        QFETCH(double, percent);
        QProcess process;
        QString out;
        startDeferred(process, out);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(runs(), QStringLiteral("1:deferred 2:deferred"));
        QCOMPARE(sql(QStringLiteral("SELECT group_concat(REASON, '|') FROM Runs")),
                 QStringLiteral("on battery at 18 %, below 30 %|on battery at 18 %, below 30 %"));
        QVERIFY2(out.contains(QStringLiteral("I1 Letters: Deferred: on battery at 18 %, below 30 %\n")),
                 qPrintable(out));
        QVERIFY(!anyArchive());
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE DATE IS NOT NULL")),
                 QStringLiteral("0"));

        // A change that still leaves the battery low is asked about and records nothing more.
        const int asked = m_upower.device.asked;
        m_upower.change(true, 20);
        QTRY_VERIFY_WITH_TIMEOUT(m_upower.device.asked > asked, 20000);
        QVERIFY(process.state() == QProcess::Running);
        QCOMPARE(runs(), QStringLiteral("1:deferred 2:deferred"));

        m_upower.change(battery, percent);
        const Result r = finish(process, out);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(runs(), QStringLiteral("1:deferred 2:deferred 1:ok 2:ok"));
        QVERIFY2(r.out.contains(QStringLiteral("2 of 2 backed up whole")), qPrintable(r.out));
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE DATE IS NOT NULL")),
                 QStringLiteral("2"));
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-t"), path(QStringLiteral("backup/Letters.zip"))});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
    }

    /// Runs that the rule does not hold back go on at once, as before.
    void runsAtOnce_data()
    {
        QTest::addColumn<bool>("rule");
        QTest::addColumn<bool>("upower");
        QTest::addColumn<bool>("battery");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QStringList>("arguments");
        const QStringList scheduled{QStringLiteral("--backup-all"), QStringLiteral("--scheduled")};
        QTest::newRow("on battery above the minimum") << true << true << true << 80.0 << scheduled;
        QTest::newRow("on mains") << true << true << false << 5.0 << scheduled;
        QTest::newRow("rule off") << false << true << true << 5.0 << scheduled;
        QTest::newRow("no UPower") << true << false << true << 5.0 << scheduled;
        QTest::newRow("typed by a user") << true << true << true << 5.0 << QStringList{"--backup-all"};
        QTest::newRow("one item typed by a user")
            << true << true << true << 5.0 << QStringList{"--backup=I2"};
    }

    void runsAtOnce()
    {
        QFETCH(bool, rule);
        QFETCH(bool, upower);
        QFETCH(bool, battery);
        QFETCH(double, percent);
        QFETCH(QStringList, arguments);
        configure(rule);
        m_upower.set(battery, percent);
        QVERIFY(m_upower.setPresent(upower));
        QProcess process;
        start(process, arguments);
        const Result r = finish(process);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Deferred")), qPrintable(r.out));
        QCOMPARE(runs(), arguments.size() == 1 && arguments.constFirst() == QStringLiteral("--backup=I2")
                             ? QStringLiteral("2:ok")
                             : QStringLiteral("1:ok 2:ok"));
    }

    /// The backups that plugging the drive in starts are held back as the timer's are.
    void dueBackupsAreHeldBackToo()
    {
        QFile ini(path(QStringLiteral("config/Vostral/Vostral.ini")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("[Schedule]\nWhen=Daily\nTime=02:30\n");
        ini.close();
        QProcess process;
        QString out;
        startDeferred(process, out, {QStringLiteral("--backup-due"), QStringLiteral("--scheduled")});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(runs(), QStringLiteral("1:deferred 2:deferred"));
        m_upower.change(false, 18);
        const Result r = finish(process, out);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(runs(), QStringLiteral("1:deferred 2:deferred 1:ok 2:ok"));
    }

    /// A stop request while waiting ends the process; the items stay deferred and nothing was started.
    void stopWhileWaiting()
    {
        QProcess process;
        QString out;
        startDeferred(process, out);
        if (QTest::currentTestFailed())
            return;
        process.terminate();
        const Result r = finish(process, out);
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("vostral: stopped; 2 items left deferred, not backed up.\n")),
                 qPrintable(r.err));
        QCOMPARE(runs(), QStringLiteral("1:deferred 2:deferred"));
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) FROM Runs WHERE ENDED IS NULL")), QStringLiteral("0"));
        QVERIFY(!anyArchive());
    }
};

QTEST_GUILESS_MAIN(TestScheduledOnBattery)
#include "TestScheduledOnBattery.moc"
