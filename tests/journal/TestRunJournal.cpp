// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// The run journal in the catalogue file, read back with the sqlite3 command.
class TestRunJournal : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole class at once when sqlite3 is not on the path, because every check reads the
    // catalogue back through that external command rather than through the code under test.
    void initTestCase();
    void init();
    void cleanup();

    void tablesAreAddedToAnExistingCatalogue();
    void endStampsOnlyAWrittenBackup_data();
    void endStampsOnlyAWrittenBackup();
    void anEarlierRunEndingLaterKeepsTheNewerStamp();
    void anEndedRunStaysEnded();
    void deletingAnItemDeletesItsRunsInOneTransaction();
    void pagesThroughManyRuns();
    void abandonedRunsBecomeInterrupted();
    void changesAreSeen();
    void changeNumbersNeverGoBack();
    void changeCounterIsAddedToAnOlderJournal();
#ifdef Q_OS_LINUX
    void readOnlyCatalogueIsReadWithoutWriting();
#endif

private:
    // Runs SQL against this test's catalogue file through the sqlite3 command and returns its text
    // output; as the expected strings show, rows come back separated by newlines and columns by
    // '|', and a statement with no result gives an empty string.
    QString sqlite(const QString& sql) const
    {
        return TestUtil::sqlite(m_path, sql);
    }
    // Starts a run for item through a fresh RunJournal on the catalogue's store, owned by the
    // current process, and returns its ID; date and time are held on the run and only become the
    // item's stamp if the run later ends as a written backup.
    qint64 begin(qint64 item, const QString& date = QStringLiteral("02/03/2026"),
                 const QString& time = QStringLiteral("10:00:00"), const QString& kind = RunKind::Backup);
    // Builds an end in the given state, ended now in UTC, with the given problems; every other
    // field keeps its default.
    static RunEnd ended(RunState state, const QList<RunProblem>& problems = {});

    // Each test gets a new directory, so runs, triggers and files from one test never reach the
    // next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
    // The catalogue file in m_dir, which the sqlite3 checks read while m_catalogue has it open.
    QString m_path;
    // The one item made in init, stamped 14/12/1999 09:41:07, so a check can tell whether a run's
    // end restamped it.
    qint64 m_item = 0;
};

void TestRunJournal::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
}

void TestRunJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("journal-XXXXXX")));
    m_path = m_dir->filePath(QStringLiteral("Backup.db"));
    m_catalogue = std::make_unique<Catalogue>();
    m_catalogue->OpenCatalogue(m_path);
    m_item = m_catalogue->AppendItem(QStringLiteral("Letters"), QStringLiteral("/a/"), QStringLiteral("*.*"),
                                     QString(), false);
    // This old stamp is the baseline: tests that expect no restamp compare against 14/12/1999
    // 09:41:07.
    m_catalogue->StampItemById(m_item, QStringLiteral("14/12/1999"), QStringLiteral("09:41:07"));
}

void TestRunJournal::cleanup()
{
    // The catalogue is closed before the directory holding its file is removed.
    m_catalogue.reset();
    m_dir.reset();
}

qint64 TestRunJournal::begin(qint64 item, const QString& date, const QString& time, const QString& kind)
{
    NewRun run;
    run.itemId = item;
    run.kind = kind;
    run.started = QDateTime::currentDateTimeUtc();
    run.stampDate = date;
    run.stampTime = time;
    run.program = QStringLiteral("/usr/bin/vostral-zip");
    run.argumentText = QStringLiteral(" -add -max -dir=root /media/usb/Letters \"/a/*.*\"");
    run.archive = QStringLiteral("/media/usb/Letters");
    // The journal is built on m_catalogue's store, so the run is written through the same
    // connection the test's own RunJournal objects use.
    return RunJournal(m_catalogue->store()).beginRun(run, ProcessIdentity::current());
}

RunEnd TestRunJournal::ended(RunState state, const QList<RunProblem>& problems)
{
    RunEnd end;
    end.state = state;
    end.ended = QDateTime::currentDateTimeUtc();
    end.problems = problems;
    return end;
}

// Builds a catalogue file by hand with only a "Backups" table and one item, then checks that
// opening it adds the nine journal objects (tables, triggers and indexes whose names start with
// "Run") and leaves "Backups" unchanged.
void TestRunJournal::tablesAreAddedToAnExistingCatalogue()
{
    // A catalogue from before the journal: only "Backups", with one item.
    const QString old = m_dir->filePath(QStringLiteral("Old.mdb"));
    TestUtil::sqlite(
        old, QStringLiteral("CREATE TABLE Backups (ID INTEGER PRIMARY KEY AUTOINCREMENT, APPLIC TEXT, "
                            "PATH TEXT, MASK TEXT, \"GROUP\" TEXT, DATE TEXT, TIME TEXT, SUBS INTEGER "
                            "NOT NULL DEFAULT 0); INSERT INTO Backups (APPLIC, PATH, MASK, DATE, TIME, "
                            "SUBS) VALUES ('Tax 1999', 'C:\\Tax\\', '*.xls', '14/12/1999', '09:41:07', 1);"));
    const QString schemaBefore = TestUtil::sqlite(old, QStringLiteral(".schema Backups"));
    const QString itemsBefore = TestUtil::sqlite(old, QStringLiteral("SELECT * FROM Backups"));

    // Opening twice shows that a second opening finds the journal already there and neither fails
    // nor adds objects again.
    for (int opening = 0; opening < 2; ++opening) {
        Catalogue catalogue;
        catalogue.OpenCatalogue(old);
    }
    // The names are sorted, so the expected list reads as one alphabetical block covering tables,
    // indexes and triggers alike.
    QCOMPARE(
        TestUtil::sqlite(
            old, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'Run%' ORDER BY name")),
        QStringLiteral("RunChanges\nRunChangesOnInsert\nRunChangesOnUpdate\nRunProblems\nRunProblemsByRun\n"
                       "Runs\nRunsByChange\nRunsByItem\nRunsOpen"));
    // "Backups" stays exactly as it was.
    QCOMPARE(TestUtil::sqlite(old, QStringLiteral(".schema Backups")), schemaBefore);
    QCOMPARE(TestUtil::sqlite(old, QStringLiteral("SELECT * FROM Backups")), itemsBefore);
    // Reads of an item's runs use the index, not a scan of every run.
    QVERIFY(TestUtil::sqlite(
                old, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM Runs WHERE ITEM = 1 ORDER BY ID DESC"))
                .contains(QStringLiteral("RunsByItem")));
}

// Only a backup that ended Ok or Partial restamps the item; a failed, cancelled or never-started
// backup, and even a verify that passed, leave the old stamp.
void TestRunJournal::endStampsOnlyAWrittenBackup_data()
{
    // The state travels as an int and is cast back with RunState(state) in the test.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stamped");

    QTest::newRow("ok") << int(RunState::Ok) << RunKind::Backup << true;
    QTest::newRow("some files not stored") << int(RunState::Partial) << RunKind::Backup << true;
    QTest::newRow("failed") << int(RunState::Failed) << RunKind::Backup << false;
    QTest::newRow("cancelled") << int(RunState::Cancelled) << RunKind::Backup << false;
    QTest::newRow("not started") << int(RunState::NotStarted) << RunKind::Backup << false;
    QTest::newRow("a verify that passed") << int(RunState::Ok) << RunKind::Verify << false;
}

void TestRunJournal::endStampsOnlyAWrittenBackup()
{
    QFETCH(int, state);
    QFETCH(QString, kind);
    QFETCH(bool, stamped);

    // Right after beginning, the run row is "starting" with no end time and already holds the
    // stamp it would give the item.
    const qint64 run = begin(m_item, QStringLiteral("02/03/2026"), QStringLiteral("10:00:00"), kind);
    QCOMPARE(
        sqlite(QStringLiteral("SELECT KIND, STATE, ITEM, STAMP_DATE, STAMP_TIME, ENDED IS NULL FROM Runs")),
        QStringLiteral("%1|starting|%2|02/03/2026|10:00:00|1").arg(kind).arg(m_item));
    RunJournal journal(m_catalogue->store());
    // markRunning records the archiver's PID, here 4711, and moves the state to running.
    QVERIFY(journal.markRunning(run, 4711));
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE, ARCHIVER_PID FROM Runs")), QStringLiteral("running|4711"));

    // Every data row ends with the same problem, exit status, file count and reason, so only state
    // and kind decide whether the item is stamped.
    RunEnd end =
        ended(RunState(state), {{QStringLiteral("/a/pipe"), QStringLiteral("it is not a regular file")}});
    end.exitStatus = 1;
    end.filesStored = 3;
    end.reason = QStringLiteral("no space left on device");
    QVERIFY(journal.finishRun(run, end));
    // FILES_NOT_STORED comes back empty because the end never set it; ENDED >= STARTED compares
    // the stored time text, which is in sortable ISO form.
    QCOMPARE(sqlite(QStringLiteral(
                 "SELECT STATE, EXIT_STATUS, FILES_STORED, FILES_NOT_STORED, REASON, ENDED >= STARTED "
                 "FROM Runs")),
             QStringLiteral("%1|1|3||no space left on device|1").arg(runStateText(RunState(state))));
    // The problem row points back to its run through RUN.
    QCOMPARE(sqlite(QStringLiteral("SELECT RUN, PATH, REASON FROM RunProblems")),
             QStringLiteral("%1|/a/pipe|it is not a regular file").arg(run));
    // Ok or Partial backup: the item takes 02/03/2026 10:00:00 from the run; otherwise it keeps
    // 14/12/1999 09:41:07.
    QCOMPARE(sqlite(QStringLiteral("SELECT DATE || ' ' || TIME FROM Backups")),
             stamped ? QStringLiteral("02/03/2026 10:00:00") : QStringLiteral("14/12/1999 09:41:07"));
}

// Two runs begun at 10:00 and 10:05; the 10:05 one ends first and stamps the item, then the 10:00
// one ends Partial, which would stamp, but the item keeps 10:05.
void TestRunJournal::anEarlierRunEndingLaterKeepsTheNewerStamp()
{
    RunJournal journal(m_catalogue->store());
    const qint64 first = begin(m_item, QStringLiteral("02/03/2026"), QStringLiteral("10:00:00"));
    const qint64 second = begin(m_item, QStringLiteral("02/03/2026"), QStringLiteral("10:05:00"));
    QVERIFY(journal.finishRun(second, ended(RunState::Ok)));
    QCOMPARE(sqlite(QStringLiteral("SELECT TIME FROM Backups")), QStringLiteral("10:05:00"));
    QVERIFY(journal.finishRun(first, ended(RunState::Partial)));
    QCOMPARE(sqlite(QStringLiteral("SELECT TIME FROM Backups")), QStringLiteral("10:05:00"));

    // A newer run that wrote nothing does not hold back an older one that wrote its archive.
    const qint64 third = begin(m_item, QStringLiteral("02/03/2026"), QStringLiteral("11:00:00"));
    // Here the newer run (11:05) fails, so when the older one (11:00) ends Ok the item takes 11:00
    // even though a later run exists.
    const qint64 fourth = begin(m_item, QStringLiteral("02/03/2026"), QStringLiteral("11:05:00"));
    QVERIFY(journal.finishRun(fourth, ended(RunState::Failed)));
    QVERIFY(journal.finishRun(third, ended(RunState::Ok)));
    QCOMPARE(sqlite(QStringLiteral("SELECT TIME FROM Backups")), QStringLiteral("11:00:00"));
}

// Once a run has ended, a second end, markRunning and setOwner all return false and change
// nothing: the state stays "failed" and the failed end left the old stamp.
void TestRunJournal::anEndedRunStaysEnded()
{
    RunJournal journal(m_catalogue->store());
    const qint64 run = begin(m_item);
    QVERIFY(journal.finishRun(run, ended(RunState::Failed)));
    QVERIFY(!journal.finishRun(run, ended(RunState::Ok)));
    QVERIFY(!journal.markRunning(run, 1));
    QVERIFY(!journal.setOwner(run, ProcessIdentity::current()));
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs")), QStringLiteral("failed"));
    QCOMPARE(sqlite(QStringLiteral("SELECT DATE FROM Backups")), QStringLiteral("14/12/1999"));
    // A run whose item has gone is gone too: its end changes nothing.
    QVERIFY(!journal.finishRun(run + 100, ended(RunState::Ok)));
}

// Three runs, two of m_item and one of "Photos", each with one problem; a trigger then makes
// deleting from "Backups" abort.
void TestRunJournal::deletingAnItemDeletesItsRunsInOneTransaction()
{
    RunJournal journal(m_catalogue->store());
    const qint64 other = m_catalogue->AppendItem(QStringLiteral("Photos"), QStringLiteral("/p/"),
                                                 QStringLiteral("*.*"), QString(), false);
    for (const qint64 item : {m_item, other, m_item}) {
        const qint64 run = begin(item);
        QVERIFY(journal.finishRun(
            run, ended(RunState::Partial, {{QStringLiteral("/x"), QStringLiteral("gone")}})));
    }

    // A deletion that fails half-way keeps the runs as well as the item.
    sqlite(QStringLiteral(
        "CREATE TRIGGER KeepBackups BEFORE DELETE ON Backups BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    // The throw and the unchanged counts of 3 runs and 3 problems show the runs are removed in the
    // same transaction as the item, so the failed deletion rolled them back too.
    QVERIFY_THROWS_EXCEPTION(VostralError, m_catalogue->DeleteItemById(m_item));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM Runs")), QStringLiteral("3"));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM RunProblems")), QStringLiteral("3"));

    // With the trigger gone the deletion goes through: only the other item's run and its single
    // problem remain, and no problem is left without its run.
    sqlite(QStringLiteral("DROP TRIGGER KeepBackups"));
    m_catalogue->DeleteItemById(m_item);
    QCOMPARE(sqlite(QStringLiteral("SELECT DISTINCT ITEM FROM Runs")), QString::number(other));
    QCOMPARE(
        sqlite(QStringLiteral("SELECT count(*) FROM RunProblems WHERE RUN NOT IN (SELECT ID FROM Runs)")),
        QStringLiteral("0"));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM RunProblems")), QStringLiteral("1"));
}

// Inserts 2,000 runs straight with sqlite3, with CHANGE = i; the rows where i % 3 = 0 go to
// "Photos", which is 666 of them, so count() gives 2000 overall and 666 for that item.
void TestRunJournal::pagesThroughManyRuns()
{
    const qint64 other = m_catalogue->AppendItem(QStringLiteral("Photos"), QStringLiteral("/p/"),
                                                 QStringLiteral("*.*"), QString(), false);
    // 2,000 runs, every third one of the second item, written by another program.
    sqlite(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) SELECT CASE WHEN i % 3 = 0 THEN %1 "
               "ELSE %2 END, 'backup', 'ok', '2026-03-02T10:00:00.000Z', i FROM n")
               .arg(other)
               .arg(m_item));
    RunJournal journal(m_catalogue->store());
    QCOMPARE(journal.count(), qint64(2000));
    QCOMPARE(journal.count(other), qint64(666));

    // Pages through all runs (nullopt) and then through one item's runs, checking the IDs seen
    // against a plain ORDER BY ID DESC query.
    for (const std::optional<qint64> item : {std::optional<qint64>(), std::optional<qint64>(other)}) {
        QStringList seen;
        std::optional<qint64> before;
        for (;;) {
            // Each page starts below the last ID of the page before; with 97 per page, 2000 runs
            // take 20 full pages plus 60, and 666 take 6 full pages plus 84, so a partial last
            // page is covered.
            const QList<RunRecord> page = journal.page(item, before, 97);
            // An empty page ends the paging.
            if (page.isEmpty())
                break;
            for (const RunRecord& run : page) {
                seen << QString::number(run.id);
                // For the all-items pass any item is accepted.
                QVERIFY(!item || run.itemId == *item);
            }
            before = page.constLast().id;
        }
        const QString where = item ? QStringLiteral("WHERE ITEM = %1 ").arg(*item) : QString();
        QCOMPARE(seen.join(QLatin1Char('\n')),
                 sqlite(QStringLiteral("SELECT ID FROM Runs %1ORDER BY ID DESC").arg(where)));
    }
    // The item's name comes with each run.
    QCOMPARE(journal.page(other, std::nullopt, 1).constFirst().itemName, QStringLiteral("Photos"));
    // One record per item with runs, and each must be that item's highest run ID.
    const QList<RunRecord> latest = journal.latestRunPerItem();
    QCOMPARE(latest.size(), 2);
    for (const RunRecord& run : latest)
        QCOMPARE(QString::number(run.id),
                 sqlite(QStringLiteral("SELECT max(ID) FROM Runs WHERE ITEM = %1").arg(run.itemId)));
}

// Four runs, each given an owner whose state differs; only the ended process and the same PID
// under another token are settled, as interrupted, while this live process and the other machine's
// owner keep "starting".
void TestRunJournal::abandonedRunsBecomeInterrupted()
{
    // Owners: this process (alive), an ended process, this process's ID under another start (a reused ID
    // or a restart), and another machine's process (which this machine cannot judge).
    QProcess child;
    // Running "true" to its end gives a process ID that no longer belongs to a live child.
    child.start(QStringLiteral("true"));
    QVERIFY(child.waitForFinished(10000));
    const ProcessIdentity self = ProcessIdentity::current();
    // The owners below are told apart by the token, so the check needs one to be present.
    QVERIFY(!self.token.isEmpty());
    const QList<ProcessIdentity> owners{self,
                                        {child.processId(), self.machine, self.token},
                                        {self.pid, self.machine, self.token + QStringLiteral("0")},
                                        {self.pid, QStringLiteral("another machine"), self.token}};
    RunJournal journal(m_catalogue->store());
    QList<qint64> runs;
    for (const ProcessIdentity& owner : owners) {
        const qint64 run = begin(m_item);
        QVERIFY(journal.setOwner(run, owner));
        runs << run;
    }
    // The ended process's run is marked running first, so a running run is settled as well as a
    // starting one.
    QVERIFY(journal.markRunning(runs.at(1), 1));

    // Settling returns just the IDs it changed, in this case the second and third runs.
    QCOMPARE(journal.settleAbandonedRuns(), (QList<qint64>{runs.at(1), runs.at(2)}));
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs ORDER BY ID")),
             QStringLiteral("starting\ninterrupted\ninterrupted\nstarting"));
    // Settling sets the state but no end time, and does not stamp the item.
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM Runs WHERE ENDED IS NOT NULL")),
             QStringLiteral("0"));
    QCOMPARE(sqlite(QStringLiteral("SELECT DATE FROM Backups")), QStringLiteral("14/12/1999"));
    // A second call finds nothing, because interrupted runs are not settled again.
    QVERIFY(journal.settleAbandonedRuns().isEmpty());

    // A supervisor that does report an end after all has the last word.
    QVERIFY(journal.finishRun(runs.at(1), ended(RunState::Ok)));
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(runs.at(1))),
             QStringLiteral("ok"));
}

// A fresh journal reports change 0; beginning a run gives a higher number, and markRunning is then
// the only change after it, so changedSince returns that one run in state Running.
void TestRunJournal::changesAreSeen()
{
    RunJournal journal(m_catalogue->store());
    QCOMPARE(journal.lastChange(), qint64(0));
    const qint64 run = begin(m_item);
    const qint64 afterBegin = journal.lastChange();
    QVERIFY(journal.markRunning(run, 1));
    QList<RunRecord> changed = journal.changedSince(afterBegin);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.constFirst().end.state, RunState::Running);
    // Nothing is newer than lastChange, so asking since it returns nothing.
    QVERIFY(journal.changedSince(journal.lastChange()).isEmpty());

    // Another connection's commit moves the data version; reading does not.
    const qint64 version = journal.dataVersion();
    QCOMPARE(journal.dataVersion(), version);
    // The external UPDATE also raises CHANGE by one, so the run shows up when asking since its
    // previous change number.
    QCOMPARE(sqlite(QStringLiteral("UPDATE Runs SET STATE = 'ok', CHANGE = CHANGE + 1")), QString());
    QVERIFY(journal.dataVersion() != version);
    QCOMPARE(journal.changedSince(changed.constFirst().change).constFirst().end.state, RunState::Ok);
}

// Deleting the item that held the newest run leaves max(CHANGE) below a number already handed out;
// lastChange must still report that number so readers never see the count go back.
void TestRunJournal::changeNumbersNeverGoBack()
{
    // Back up A, back up B, delete B: the highest CHANGE left in "Runs" is lower than one already given.
    RunJournal journal(m_catalogue->store());
    const qint64 other = m_catalogue->AppendItem(QStringLiteral("Photos"), QStringLiteral("/p/"),
                                                 QStringLiteral("*.*"), QString(), false);
    QVERIFY(journal.finishRun(begin(m_item), ended(RunState::Ok)));
    QVERIFY(journal.finishRun(begin(other), ended(RunState::Ok)));
    const qint64 seen = journal.lastChange();
    // After two begins and two ends, the counter equals the highest CHANGE still in "Runs".
    QCOMPARE(QString::number(seen), sqlite(QStringLiteral("SELECT max(CHANGE) FROM Runs")));
    m_catalogue->DeleteItemById(other);
    // Deleting "Photos" removed its run, so the highest CHANGE left is lower than seen, yet
    // lastChange still gives seen.
    QVERIFY(sqlite(QStringLiteral("SELECT max(CHANGE) FROM Runs")).toLongLong() < seen);
    QCOMPARE(journal.lastChange(), seen);

    // A reader that has seen `seen` sees every change of the next run of A.
    const qint64 run = begin(m_item);
    // The next run of m_item gets a number above seen, so a reader asking since seen finds it.
    QList<RunRecord> changed = journal.changedSince(seen);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.constFirst().id, run);
    QVERIFY(journal.finishRun(run, ended(RunState::Failed)));
    changed = journal.changedSince(changed.constFirst().change);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.constFirst().end.state, RunState::Failed);
    // The counter row in RunChanges tracks the highest CHANGE written.
    QCOMPARE(sqlite(QStringLiteral("SELECT LAST FROM RunChanges")),
             sqlite(QStringLiteral("SELECT max(CHANGE) FROM Runs")));

    // Another program that writes a change number itself moves the counter too, and it survives deletion.
    sqlite(QStringLiteral("UPDATE Runs SET CHANGE = 1000 WHERE ID = %1").arg(run));
    sqlite(QStringLiteral("DELETE FROM Runs WHERE ID = %1").arg(run));
    QCOMPARE(journal.lastChange(), qint64(1000));
    QCOMPARE(journal.run(begin(m_item))->change, qint64(1001));
}

// Makes a full catalogue, then drops the counter table and its two triggers and inserts runs with
// CHANGE 41 and 42 and one problem, as an older journal would look.
void TestRunJournal::changeCounterIsAddedToAnOlderJournal()
{
    // A journal from before the counter: its runs and problems stay, and counting goes on above them.
    const QString old = m_dir->filePath(QStringLiteral("Older.mdb"));
    {
        Catalogue made;
        made.OpenCatalogue(old);
        made.AppendItem(QStringLiteral("Tax"), QStringLiteral("/t/"), QStringLiteral("*.*"), QString(),
                        false);
    }
    TestUtil::sqlite(old,
                     QStringLiteral("DROP TRIGGER RunChangesOnInsert; DROP TRIGGER RunChangesOnUpdate; "
                                    "DROP TABLE RunChanges; INSERT INTO Runs (ITEM, KIND, STATE, STARTED, "
                                    "CHANGE) VALUES (1, 'backup', 'ok', '2026-01-01T10:00:00.000Z', 41), "
                                    "(1, 'backup', 'partial', '2026-01-02T10:00:00.000Z', 42); "
                                    "INSERT INTO RunProblems VALUES (2, '/t/a', 'gone')"));
    const QString runsBefore = TestUtil::sqlite(old, QStringLiteral("SELECT * FROM Runs"));
    // Each opening reports 42, the highest CHANGE present; the second opening must not alter that
    // or the data.
    for (int opening = 0; opening < 2; ++opening) {
        Catalogue catalogue;
        catalogue.OpenCatalogue(old);
        QCOMPARE(RunJournal(catalogue.store()).lastChange(), qint64(42));
    }
    QCOMPARE(TestUtil::sqlite(old, QStringLiteral("SELECT LAST FROM RunChanges")), QStringLiteral("42"));
    QCOMPARE(TestUtil::sqlite(old, QStringLiteral("SELECT * FROM Runs")), runsBefore);
    QCOMPARE(TestUtil::sqlite(old, QStringLiteral("SELECT * FROM RunProblems")),
             QStringLiteral("2|/t/a|gone"));
    // With the counter now stored, deleting the run with CHANGE 42 and opening again still gives
    // 42, not the 41 left in "Runs".
    TestUtil::sqlite(old, QStringLiteral("DELETE FROM Runs WHERE CHANGE = 42"));
    Catalogue catalogue;
    catalogue.OpenCatalogue(old);
    QCOMPARE(RunJournal(catalogue.store()).lastChange(), qint64(42));
}

#ifdef Q_OS_LINUX
// Both a pre-journal file and a journal holding an abandoned run are opened read-only, and neither
// file may change by a single byte.
void TestRunJournal::readOnlyCatalogueIsReadWithoutWriting()
{
    // A catalogue from before the journal, and one whose run lost its supervisor: both read-only.
    const QString old = m_dir->filePath(QStringLiteral("Old.mdb"));
    TestUtil::sqlite(
        old, QStringLiteral("CREATE TABLE Backups (ID INTEGER PRIMARY KEY AUTOINCREMENT, APPLIC TEXT, "
                            "PATH TEXT, MASK TEXT, \"GROUP\" TEXT, DATE TEXT, TIME TEXT, SUBS INTEGER "
                            "NOT NULL DEFAULT 0); INSERT INTO Backups (APPLIC, PATH, MASK, DATE, TIME, "
                            "SUBS) VALUES ('Tax 1999', '/tax/', '*.xls', '14/12/1999', '09:41:07', 1);"));
    const ProcessIdentity self = ProcessIdentity::current();
    // The run's owner gets this PID with a changed token, so settling treats its supervisor as
    // gone.
    const qint64 abandoned = begin(m_item);
    QVERIFY(RunJournal(m_catalogue->store())
                .setOwner(abandoned, {self.pid, self.machine, self.token + QStringLiteral("0")}));
    // Closing the catalogue here lets the file be made read-only and hashed with no open
    // connection from this test.
    m_catalogue.reset();

    // The test requires obeyed.ok(), so the read-only permission set below takes effect.
    TestUtil::PermissionBitsObeyed obeyed;
    QVERIFY(obeyed.ok());
    for (const QString& path : {old, m_path})
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    // Hashes taken after the files are read-only are compared after both openings.
    const QByteArray oldBefore = TestUtil::fileHash(old);
    const QByteArray before = TestUtil::fileHash(m_path);
    {
        Catalogue catalogue;
        // The old file opens read-only without the journal being added: its item still counts as 1
        // and the journal reads as empty with change 0.
        catalogue.OpenCatalogue(old);
        QVERIFY(catalogue.isReadOnly());
        QCOMPARE(catalogue.itemCount(), qint64(1));
        RunJournal journal(catalogue.store());
        QCOMPARE(journal.count(), qint64(0));
        QVERIFY(journal.latestRunPerItem().isEmpty());
        QVERIFY(journal.settleAbandonedRuns().isEmpty());
        QCOMPARE(journal.lastChange(), qint64(0));
    }
    {
        Catalogue catalogue;
        catalogue.OpenCatalogue(m_path);
        QVERIFY(catalogue.isReadOnly());
        RunJournal journal(catalogue.store());
        // The abandoned run is reported once and reads as interrupted with a reason mentioning
        // "never reported", yet the checks after the block show nothing was written to the file.
        QCOMPARE(journal.settleAbandonedRuns(), QList<qint64>{abandoned});
        QVERIFY(journal.settleAbandonedRuns().isEmpty());
        QCOMPARE(journal.run(abandoned)->end.state, RunState::Interrupted);
        QVERIFY(journal.run(abandoned)->end.reason.contains(QStringLiteral("never reported")));
        QCOMPARE(journal.latestRunPerItem().constFirst().end.state, RunState::Interrupted);
    }
    QCOMPARE(TestUtil::fileHash(old), oldBefore);
    QCOMPARE(TestUtil::fileHash(m_path), before);
    // On disk the run is still "starting", as sqlite3 shows.
    QCOMPARE(sqlite(QStringLiteral("SELECT STATE FROM Runs")), QStringLiteral("starting"));
    // The old file holds only "Backups" and the sqlite_sequence table that SQLite makes for
    // AUTOINCREMENT, so no journal objects were added.
    QCOMPARE(TestUtil::sqlite(old, QStringLiteral("SELECT count(*) FROM sqlite_master")),
             QStringLiteral("2"));
    // No other file, hidden or not, was left beside the two catalogues.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("Backup.db"), QStringLiteral("Old.mdb")}));
    // Gives the owner write permission back on both files.
    for (const QString& path : {old, m_path})
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}
#endif

// Runs the test class with a non-GUI application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRunJournal)
#include "TestRunJournal.moc"
