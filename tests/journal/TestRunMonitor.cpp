#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "journal/RunMonitor.h"
#include "platform/ProcessIdentity.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

/// The monitor that tells a window about runs changed by any process.
class TestRunMonitor : public QObject
{
    Q_OBJECT

private slots:
    void reportsChangesMadeElsewhere();
    void settlesRunsWhoseSupervisorIsGone();
};

void TestRunMonitor::reportsChangesMadeElsewhere()
{
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("monitor-XXXXXX")));
    Catalogue window;
    window.OpenCatalogue(dir.filePath(QStringLiteral("Backup.db")));
    const qint64 item = window.AppendItem(QStringLiteral("Letters"), QStringLiteral("/a/"),
                                          QStringLiteral("*.*"), QString(), false);
    RunMonitor monitor(window);
    QVERIFY(monitor.latestRuns().isEmpty());
    QSignalSpy changed(&monitor, &RunMonitor::runChanged);
    QSignalSpy stamped(&monitor, &RunMonitor::itemStamped);

    // Another process (here: another connection) starts and ends a run.
    Catalogue elsewhere;
    elsewhere.OpenCatalogue(window.path());
    RunJournal journal(elsewhere);
    NewRun run;
    run.itemId = item;
    run.stampDate = QStringLiteral("02/03/2026");
    run.stampTime = QStringLiteral("10:00:00");
    const qint64 id = journal.beginRun(run, ProcessIdentity::current());
    monitor.poll();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<RunRecord>().state, RunState::Starting);
    QCOMPARE(stamped.size(), 0);

    monitor.poll();
    QCOMPARE(changed.size(), 1); // nothing new

    RunEnd end;
    end.state = RunState::Ok;
    QVERIFY(journal.finishRun(id, end));
    monitor.poll();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).value<RunRecord>().state, RunState::Ok);
    QCOMPARE(stamped.size(), 1);
    QCOMPARE(stamped.at(0),
             (QList<QVariant>{item, QStringLiteral("02/03/2026"), QStringLiteral("10:00:00")}));
}

void TestRunMonitor::settlesRunsWhoseSupervisorIsGone()
{
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("monitor-XXXXXX")));
    Catalogue window;
    window.OpenCatalogue(dir.filePath(QStringLiteral("Backup.db")));
    const qint64 item = window.AppendItem(QStringLiteral("Letters"), QStringLiteral("/a/"),
                                          QStringLiteral("*.*"), QString(), false);
    NewRun run;
    run.itemId = item;
    ProcessIdentity gone = ProcessIdentity::current();
    gone.token += QStringLiteral("0");
    const qint64 id = RunJournal(window).beginRun(run, ProcessIdentity::current());
    RunMonitor monitor(window);
    QCOMPARE(monitor.latestRuns().constFirst().state, RunState::Starting);
    QSignalSpy changed(&monitor, &RunMonitor::runChanged);

    monitor.poll();
    QCOMPARE(changed.size(), 0);
    // The supervisor (here: an identity no process has) goes without an end.
    RunJournal(window).setOwner(id, gone);
    monitor.poll();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<RunRecord>().state, RunState::Interrupted);
}

QTEST_GUILESS_MAIN(TestRunMonitor)
#include "TestRunMonitor.moc"
