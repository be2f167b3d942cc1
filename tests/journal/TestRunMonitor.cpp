// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Runs written through a second connection reach a monitor on the window's store when it
    // polls: one runChanged per changed run and one itemStamped when an ending restamps the item.
    void reportsChangesMadeElsewhere();
    // A run whose owner can no longer be found is settled as interrupted and reported, while one
    // owned by a live process is left alone.
    void settlesRunsWhoseSupervisorIsGone();
    // After deleting the item that held the newest run, later runs of the remaining item still
    // reach the monitor.
    void seesRunsAfterAnItemIsDeleted();
    // Each item's state is reported as the latest backup beside the latest verify, with a verify
    // dropped once a newer backup writes the archive.
    void reportsHowAnItemStands();
};

void TestRunMonitor::reportsChangesMadeElsewhere()
{
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("monitor-XXXXXX")));
    Catalogue window;
    window.OpenCatalogue(dir.filePath(QStringLiteral("Backup.db")));
    const qint64 item = window.AppendItem(QStringLiteral("Letters"), QStringLiteral("/a/"),
                                          QStringLiteral("*.*"), QString(), false);
    RunMonitor monitor(window.store());
    // With no runs yet the monitor's latest runs are empty.
    QVERIFY(monitor.latestRuns().isEmpty());
    QSignalSpy changed(&monitor, &RunMonitor::runChanged);
    QSignalSpy stamped(&monitor, &RunMonitor::itemStamped);

    // Another process (here: another connection) starts and ends a run.
    Catalogue elsewhere;
    elsewhere.OpenCatalogue(window.path());
    RunJournal journal(elsewhere.store());
    NewRun run;
    run.itemId = item;
    run.stampDate = QStringLiteral("02/03/2026");
    run.stampTime = QStringLiteral("10:00:00");
    const qint64 id = journal.beginRun(run, ProcessIdentity::current());
    // Polling is done by hand, and the spies count what each call emits: here one runChanged in
    // state Starting and no stamp, since a run that has only begun restamps nothing.
    monitor.poll();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<RunRecord>().end.state, RunState::Starting);
    QCOMPARE(stamped.size(), 0);

    monitor.poll();
    QCOMPARE(changed.size(), 1); // nothing new

    RunEnd end;
    end.state = RunState::Ok;
    // Ending the run Ok restamps the item, so this poll emits the second runChanged and
    // itemStamped with the item's ID, date and time.
    QVERIFY(journal.finishRun(id, end));
    monitor.poll();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).value<RunRecord>().end.state, RunState::Ok);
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
    // The identity with a changed token is only given to the run later, through setOwner.
    ProcessIdentity gone = ProcessIdentity::current();
    gone.token += QStringLiteral("0");
    // The run is begun under the live identity, so the first poll has nothing to settle and emits
    // nothing.
    const qint64 id = RunJournal(window.store()).beginRun(run, ProcessIdentity::current());
    RunMonitor monitor(window.store());
    QCOMPARE(monitor.latestRuns().constFirst().end.state, RunState::Starting);
    QSignalSpy changed(&monitor, &RunMonitor::runChanged);

    monitor.poll();
    QCOMPARE(changed.size(), 0);
    // The supervisor (here: an identity no process has) goes without an end.
    RunJournal(window.store()).setOwner(id, gone);
    // Once owned by an identity no process has, the run is settled on this poll and reported once
    // as Interrupted.
    monitor.poll();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<RunRecord>().end.state, RunState::Interrupted);
}

void TestRunMonitor::seesRunsAfterAnItemIsDeleted()
{
    // Back up A, back up B, delete B, back up A: the last run must reach a window that saw the first two.
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("monitor-XXXXXX")));
    Catalogue window;
    window.OpenCatalogue(dir.filePath(QStringLiteral("Backup.db")));
    const qint64 a = window.AppendItem(QStringLiteral("A"), QStringLiteral("/a/"), QStringLiteral("*.*"),
                                       QString(), false);
    const qint64 b = window.AppendItem(QStringLiteral("B"), QStringLiteral("/b/"), QStringLiteral("*.*"),
                                       QString(), false);
    RunMonitor monitor(window.store());
    // Called once before the spies are made, so only what changes afterwards is counted.
    monitor.latestRuns();
    QSignalSpy changed(&monitor, &RunMonitor::runChanged);
    QSignalSpy items(&monitor, &RunMonitor::itemRunsChanged);

    Catalogue elsewhere;
    elsewhere.OpenCatalogue(window.path());
    RunJournal journal(elsewhere.store());
    RunEnd ok;
    ok.state = RunState::Ok;
    for (const qint64 item : {a, b}) {
        NewRun run;
        run.itemId = item;
        QVERIFY(journal.finishRun(journal.beginRun(run, ProcessIdentity::current()), ok));
    }
    // Two runs begun and ended between polls give one runChanged each and one itemRunsChanged
    // each, not one per begin or end.
    monitor.poll();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(items.size(), 2);
    // Deleting B removes its run, so the highest CHANGE left in "Runs" falls below one the monitor
    // has already seen.
    window.DeleteItemById(b);

    NewRun run;
    run.itemId = a;
    const qint64 again = journal.beginRun(run, ProcessIdentity::current());
    // The new run of A must still be reported, both as the third runChanged and as A's latest
    // backup.
    monitor.poll();
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.at(2).at(0).value<RunRecord>().id, again);
    QCOMPARE(changed.at(2).at(0).value<RunRecord>().end.state, RunState::Starting);
    QCOMPARE(items.constLast().at(0).value<ItemRuns>().backup->id, again);
    RunEnd failed;
    failed.state = RunState::Failed;
    // Its ending is reported as a fourth change, in state Failed.
    QVERIFY(journal.finishRun(again, failed));
    monitor.poll();
    QCOMPARE(changed.size(), 4);
    QCOMPARE(changed.at(3).at(0).value<RunRecord>().end.state, RunState::Failed);
}

void TestRunMonitor::reportsHowAnItemStands()
{
    // A verify after a backup that stored only part is reported beside that backup, not in its place.
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("monitor-XXXXXX")));
    Catalogue window;
    window.OpenCatalogue(dir.filePath(QStringLiteral("Backup.db")));
    const qint64 item = window.AppendItem(QStringLiteral("Letters"), QStringLiteral("/a/"),
                                          QStringLiteral("*.*"), QString(), false);
    RunJournal journal(window.store());
    // Begins and ends a run of the given kind and state for the item through the window's own
    // journal; finishRun's result is not checked.
    auto runOf = [&](const QString& kind, RunState state) {
        NewRun run;
        run.itemId = item;
        run.kind = kind;
        RunEnd end;
        end.state = state;
        const qint64 id = journal.beginRun(run, ProcessIdentity::current());
        journal.finishRun(id, end);
        return id;
    };
    // A Partial backup followed by an Ok verify: the item shows both, the verify beside the
    // backup, not in its place.
    const qint64 partial = runOf(RunKind::Backup, RunState::Partial);
    const qint64 verified = runOf(RunKind::Verify, RunState::Ok);
    RunMonitor monitor(window.store());
    QList<ItemRuns> runs = monitor.latestItemRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.constFirst().backup->id, partial);
    QCOMPARE(runs.constFirst().verify->id, verified);

    // A damaged archive stays in view through a backup that wrote nothing, until one writes it afresh.
    QSignalSpy items(&monitor, &RunMonitor::itemRunsChanged);
    // A verify ending Partial, then a backup that failed: one itemRunsChanged shows the failed
    // backup but keeps the Partial verify.
    const qint64 damaged = runOf(RunKind::Verify, RunState::Partial);
    const qint64 failed = runOf(RunKind::Backup, RunState::Failed);
    monitor.poll(true);
    QCOMPARE(items.size(), 1);
    ItemRuns now = items.constLast().at(0).value<ItemRuns>();
    QCOMPARE(now.backup->id, failed);
    QCOMPARE(now.verify->id, damaged);
    // An Ok backup writes the archive afresh, so the item's report has no verify any more.
    const qint64 written = runOf(RunKind::Backup, RunState::Ok);
    monitor.poll(true);
    now = items.constLast().at(0).value<ItemRuns>();
    QCOMPARE(now.backup->id, written);
    QVERIFY(!now.verify);
}

// Runs the test class with a non-GUI application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRunMonitor)
#include "TestRunMonitor.moc"
