// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/ScriptedArchiver.h"
#include "MainWindowFixture.h"
#include "backup/Overdue.h"
#include "backup/RunLauncher.h"
#include "history/HistoryModel.h"
#include "history/frmHistory.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "main/ItemListView.h"
#include "options/frmOptions.h"
#include "platform/ProcessIdentity.h"

#include <QAction>
#include <QJsonObject>
#include <QRegularExpression>

using MainWindowFixture::Environment;

namespace {

// Tests for the result column of the main item list, the run summary text and icon shown for each
// item's last backup or verify, through a real main window over a throwaway catalogue. Runs come
// from three places: a scripted archiver started by the toolbar, rows written straight into the
// Runs table with sqlite, and a RunJournal opened on a second Catalogue over the same file. Each
// test gets a fresh Environment in init, and cleanup waits for every run to end before dropping
// it. OldStamp is the DATE|TIME that openWithItem writes, so a row still showing it proves that no
// archive was recorded.
const QString OldStamp = QStringLiteral("14/12/1999|09:41:07");

/// The result cell of a row: its text, and which picture it shows.
struct ResultCell
{
    QString text;
    qint64 icon = 0;
};

// Reads the result column's display text and the cache key of its decoration icon. Comparing cache
// keys means the row must carry the very icon runOutcomeIcon hands out, not merely one that looks
// the same.
ResultCell resultCell(const frmMain& w, int row)
{
    const QModelIndex cell = w.lvItems->model()->index(row, ItemListModel::ResultColumn);
    return {cell.data(Qt::DisplayRole).toString(), cell.data(Qt::DecorationRole).value<QIcon>().cacheKey()};
}

// Cache key of the icon the program uses for an outcome, so it can be compared with resultCell's
// icon.
qint64 iconOf(RunOutcome outcome)
{
    return runOutcomeIcon(outcome).cacheKey();
}

// Joins sub-items 3 and 4 of a row with '|', the same shape as OldStamp and as the DATE || '|' ||
// TIME queries below, so the row and the record can be compared directly.
QString rowStamp(const frmMain& w, int row)
{
    const ItemListModel::Row& texts = w.lvItems->model()->row(row);
    return texts.subItems[3] + QLatin1Char('|') + texts.subItems[4];
}

} // namespace

/// The result column of the main window: each row says how its item's last run went, at once when a run
/// starts and as soon as it ends, wherever it was started.
class TestRunResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowShowsTheOutcome_data();
    void rowShowsTheOutcome();
    void rowFollowsRunsRecordedElsewhere();
    void editWhileARunEnds();
    void outcomeIsKeptWhenTheWindowClosesMidRun();
    void newItemsShowNeverBackedUp();
    void verifyIsShownBesideTheLastBackup();
    void rowFollowsRunsAfterAnItemIsDeleted();
    void historyOpensForTheSelectedItemOrAll();
    void overdueItemsSaySo_data();
    void overdueItemsSaySo();
    void anItemBecomesOverdueWhileTheWindowIsOpen();

private:
    /// An item with an old backup stamp, in a window in details view with the item selected.
    std::unique_ptr<frmMain> openWithItem(Environment& env, qint64* id = nullptr);

    // Rebuilt in init for every test function and reset in cleanup only after no run is left
    // starting or running.
    std::unique_ptr<Environment> m_env;
};

void TestRunResults::initTestCase()
{
    // Stops the whole test case early if the temporary home or the sqlite3 command is unavailable,
    // because every test depends on both.
    QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
    // Runs launched from the window go through the supervisor program whose path the build
    // provides.
    RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
    // No notification of these runs reaches a real desktop.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TestRunResults::init()
{
    m_env = std::make_unique<Environment>();
    // Each test starts with the scripted archiver configured as the archiver and a device folder
    // inside its own environment. rowShowsTheOutcome may later point the archiver at a path that
    // does not exist.
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), QStringLiteral(VOSTRAL_SCRIPTED_ARCHIVER));
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), m_env->path(QStringLiteral("device")));
    // Written before any window opens, so every window starts in the same view mode.
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
}

void TestRunResults::cleanup()
{
    // Every run has ended before its folder goes.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_env->sqlite(QStringLiteral("SELECT count(*) FROM Runs WHERE STATE IN ('starting', 'running')")),
        QStringLiteral("0"), 30000);
    // Dropping the environment removes its folder, so this must wait until the query above reports
    // zero live runs. Otherwise a run that is still ending could write into a folder that has
    // already been deleted.
    m_env.reset();
}

std::unique_ptr<frmMain> TestRunResults::openWithItem(Environment& env, qint64* id)
{
    // The item becomes row 0 when it is the only one. historyOpensForTheSelectedItemOrAll adds
    // another item first, so there this item lands in row 1.
    const qint64 item = env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    // Gives the item the OldStamp date and time, so any later change of the stamp can be told
    // apart from the starting one.
    env.sqlite(
        QStringLiteral("UPDATE Backups SET DATE = '14/12/1999', TIME = '09:41:07' WHERE ID = %1").arg(item));
    if (id)
        *id = item;
    auto w = env.openWindow();
    // Selects row 0 so that toolbar commands act on this item.
    w->lvItems->selectRow(0);
    return w;
}

// Each row gives a scripted archiver behaviour, the Runs STATE it should leave, a regular
// expression for the row text, the expected icon, and whether the Backups stamp must move.
void TestRunResults::rowShowsTheOutcome_data()
{
    QTest::addColumn<QJsonObject>("script"); // empty: the archiver cannot be started
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text"); // a pattern of the row's text
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("stamped");

    using ScriptedArchiver::result;
    // The sizes are shifted by 20 bits: 212 << 20 bytes is shown as "212 MB" and 81 << 20 as "81
    // MB". The ",?" in "1,?204" accepts the count with or without a group separator, and "\d+\.\d
    // s" accepts any run time with one decimal.
    QTest::newRow("ok") << QJsonObject{{"exit", 0},
                                       {"result",
                                        result(0, true, false, 1204, 1204, 212ll << 20, 81ll << 20, "")}}
                        << "ok"
                        << R"(^OK · 1,?204 files · 212 MB → 81 MB · \d+\.\d s$)" << int(RunOutcome::Ok)
                        << true;
    // Two paths are reported as not stored, so the row must read "2 files not stored" and the
    // STATE must be partial. The archive was still written, so the stamp moves.
    QTest::newRow("partial") << QJsonObject{{"exit", 1},
                                            {"result", result(1, true, false, 5, 3, 1000, 500, "",
                                                              {{"/home/u/Letters/a", "Permission denied"},
                                                               {"/home/u/Letters/b", "Permission denied"}})}}
                             << "partial"
                             << "^2 files not stored$" << int(RunOutcome::Partial) << true;
    QTest::newRow("failed") << QJsonObject{{"exit", 3},
                                           {"result",
                                            result(3, false, false, 5, 0, 0, 0, "No space left on device")}}
                            << "failed"
                            << "^Failed: no space left on device$" << int(RunOutcome::Failed) << false;
    QTest::newRow("cancelled") << QJsonObject{{"exit", 3},
                                              {"result", result(3, false, true, 5, 0, 0, 0, "cancelled")}}
                               << "cancelled"
                               << "^Cancelled$" << int(RunOutcome::Cancelled) << false;
    // The script gives only an exit status and no result, so the row must fall back to the generic
    // text that names the status.
    QTest::newRow("other archiver: exit 2")
        << QJsonObject{{"exit", 2}} << "failed"
        << "^Failed: the archiver ended with exit status 2$" << int(RunOutcome::Failed) << false;
    // An empty script makes the test point the archiver setting at a path that does not exist. The
    // run is then recorded as "not started", and exactly one message box appears instead of a
    // Running row.
    QTest::newRow("archiver missing")
        << QJsonObject{} << "not started"
        << "^Archiver could not be started$" << int(RunOutcome::Failed) << false;
}

void TestRunResults::rowShowsTheOutcome()
{
    QFETCH(QJsonObject, script);
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(bool, stamped);

    Environment& env = *m_env;
    // The hold keeps the scripted archiver waiting until release(), so the Running state can be
    // checked before the run ends.
    ScriptedArchiver::Hold hold(env.path(QStringLiteral("hold")));
    QVERIFY(hold.isValid());
    if (script.isEmpty()) {
        SettingsStore::SaveConfig(QStringLiteral("PKZip"), env.path(QStringLiteral("no such archiver")));
    } else {
        script.insert("hold", hold.path());
        ScriptedArchiver::use(env.path(QStringLiteral("script.json")), script);
    }
    qint64 id = 0;
    auto w = openWithItem(env, &id);
    QCOMPARE(rowStamp(*w, 0), OldStamp);

    // Tool button 4 starts the run for the selected row. It is the same button that
    // outcomeIsKeptWhenTheWindowClosesMidRun uses.
    w->toolButton(4)->trigger();
    if (!script.isEmpty()) {
        // The row says at once that the item is being backed up, while the archiver is still at work.
        QCOMPARE(resultCell(*w, 0).text, QStringLiteral("Running"));
        QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Running));
        QVERIFY(hold.release());
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
    }

    // The run ends in another process, so the check polls for up to 30 seconds until the row text
    // matches the pattern.
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(text).match(resultCell(*w, 0).text).hasMatch(), 30000);
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome(outcome)));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ITEM = %1").arg(id)), state);

    // DATE and TIME change only when the archive was written; row and record agree either way.
    const QString record =
        env.sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups WHERE ID = %1").arg(id));
    // When stamped, the Backups stamp must equal the stamp recorded on the run, must differ from
    // OldStamp, and the row must catch up with it. The row is polled with QTRY because it may show
    // the new stamp a little after the result text.
    if (stamped) {
        QCOMPARE(
            record,
            env.sqlite(
                QStringLiteral("SELECT STAMP_DATE || '|' || STAMP_TIME FROM Runs WHERE ITEM = %1").arg(id)));
        QVERIFY(record != OldStamp);
        QTRY_COMPARE(rowStamp(*w, 0), record);
    } else {
        QCOMPARE(record, OldStamp);
        QCOMPARE(rowStamp(*w, 0), OldStamp);
    }
    // A screen reader hears the result with the item's name in every view.
    QVERIFY(w->lvItems->model()
                ->index(0, 0)
                .data(Qt::AccessibleDescriptionRole)
                .toString()
                .contains(QStringLiteral("Result: ") + resultCell(*w, 0).text));
    // Once the run has ended, the status panel is back to Ready and no end status was left queued.
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestRunResults::rowFollowsRunsRecordedElsewhere()
{
    Environment& env = *m_env;
    qint64 id = 0;
    auto w = openWithItem(env, &id);
    // Writing this process's own identity as owner makes the window treat the inserted run as
    // live, because its owner exists.
    const ProcessIdentity me = ProcessIdentity::current();

    // Another copy of the program starts a run: its process (here this test) watches it.
    env.sqlite(
        QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, STAMP_DATE, STAMP_TIME, "
                       "OWNER_PID, OWNER_MACHINE, OWNER_TOKEN, CHANGE) VALUES (%1, 'backup', 'running', "
                       "'2026-03-02T10:00:00.000Z', '02/03/2026', '10:00:00', %2, '%3', '%4', "
                       "(SELECT coalesce(max(CHANGE), 0) + 1 FROM Runs))")
            .arg(id)
            .arg(me.pid)
            .arg(me.machine, me.token));
    // The row was not touched by the window itself, so QTRY waits for it to pick up the run
    // written directly to the database.
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("Running"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Running));

    // It ends there, having written its archive: the row shows the end and the stamp.
    env.sqlite(
        QStringLiteral("BEGIN; UPDATE Runs SET STATE = 'ok', ENDED = '2026-03-02T10:00:04.100Z', "
                       "FILES_STORED = 3, BYTES_READ = 3072, BYTES_WRITTEN = 1024, "
                       "CHANGE = (SELECT max(CHANGE) + 1 FROM Runs); "
                       "UPDATE Backups SET DATE = '02/03/2026', TIME = '10:00:00' WHERE ID = %1; COMMIT")
            .arg(id));
    // The expected duration follows from STARTED 10:00:00.000 and ENDED 10:00:04.100, which gives
    // "4.1 s". Sizes are formatted by RunSummary::sizeText, so the text does not depend on how
    // 3072 and 1024 bytes happen to be written.
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("OK · 3 files · %1 → %2 · 4.1 s")
                                             .arg(RunSummary::sizeText(3072), RunSummary::sizeText(1024)));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Ok));
    QTRY_COMPARE(rowStamp(*w, 0), QStringLiteral("02/03/2026|10:00:00"));

    // A later run whose watcher is gone without an end (here: an identity no process has) is interrupted.
    env.sqlite(
        QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, OWNER_PID, OWNER_MACHINE, "
                       "OWNER_TOKEN, CHANGE) VALUES (%1, 'backup', 'running', '2026-03-03T10:00:00.000Z', "
                       "%2, '%3', '%4', (SELECT max(CHANGE) + 1 FROM Runs))")
            .arg(id)
            .arg(me.pid)
            .arg(me.machine, me.token + QStringLiteral("0")));
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("Interrupted"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Interrupted));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT STATE FROM Runs ORDER BY ID DESC LIMIT 1")),
             QStringLiteral("interrupted"));
    QCOMPARE(rowStamp(*w, 0), QStringLiteral("02/03/2026|10:00:00"));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups")),
             QStringLiteral("02/03/2026|10:00:00"));
}

void TestRunResults::editWhileARunEnds()
{
    Environment& env = *m_env;
    qint64 id = 0;
    auto w = openWithItem(env, &id);
    const ProcessIdentity me = ProcessIdentity::current();
    bool stampSeen = false;
    // Runs while the editor opened by "Edit Item" is still up. It records an ended run together
    // with a new Backups stamp, waits up to 5 seconds for the row to show that stamp, and only
    // then closes the editor through Command1.
    MainWindowFixture::onEditor([&](frmItem& editor) {
        env.sqlite(QStringLiteral(
                       "BEGIN; INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, STAMP_DATE, STAMP_TIME, "
                       "OWNER_PID, OWNER_MACHINE, OWNER_TOKEN, CHANGE) VALUES (%1, 'backup', 'ok', "
                       "'2026-03-02T10:00:00.000Z', '2026-03-02T10:00:04.100Z', '02/03/2026', '10:00:00', "
                       "%2, '%3', '%4', "
                       "(SELECT coalesce(max(CHANGE), 0) + 1 FROM Runs)); "
                       "UPDATE Backups SET DATE = '02/03/2026', TIME = '10:00:00' WHERE ID = %1; COMMIT")
                       .arg(id)
                       .arg(me.pid)
                       .arg(me.machine, me.token));
        stampSeen =
            QTest::qWaitFor([&] { return rowStamp(*w, 0) == QStringLiteral("02/03/2026|10:00:00"); }, 5000);
        editor.Command1->click();
    });
    w->tbToolBar_ButtonClick(QStringLiteral("Edit Item"));
    // The stamp reached the row while the editor was open, and saving the edit afterwards left the
    // new stamp in place, both in the record and in the row.
    QVERIFY(stampSeen);
    QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups")),
             QStringLiteral("02/03/2026|10:00:00"));
    QCOMPARE(rowStamp(*w, 0), QStringLiteral("02/03/2026|10:00:00"));
}

void TestRunResults::outcomeIsKeptWhenTheWindowClosesMidRun()
{
    Environment& env = *m_env;
    ScriptedArchiver::Hold hold(env.path(QStringLiteral("hold")));
    QVERIFY(hold.isValid());
    ScriptedArchiver::use(
        env.path(QStringLiteral("script.json")),
        QJsonObject{{"exit", 0},
                    {"hold", hold.path()},
                    {"result", ScriptedArchiver::result(0, true, false, 2, 2, 2048, 1024, "")}});
    qint64 id = 0;
    auto w = openWithItem(env, &id);
    // The archiver is held, so the run is still in progress when the window closes and is
    // destroyed.
    w->toolButton(4)->trigger();
    QCOMPARE(resultCell(*w, 0).text, QStringLiteral("Running"));
    w->close();
    w.reset();

    // The run goes on without the window, and its end is kept.
    QVERIFY(hold.release());
    QTRY_COMPARE_WITH_TIMEOUT(env.sqlite(QStringLiteral("SELECT STATE || '|' || FILES_STORED FROM Runs")),
                              QStringLiteral("ok|2"), 30000);
    QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups WHERE ID = %1").arg(id)),
             env.sqlite(QStringLiteral("SELECT STAMP_DATE || '|' || STAMP_TIME FROM Runs")));

    // The next start shows it.
    w = env.openWindow();
    QVERIFY(resultCell(*w, 0).text.startsWith(QStringLiteral("OK · 2 files")));
    QCOMPARE(rowStamp(*w, 0),
             env.sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups WHERE ID = %1").arg(id)));
}

void TestRunResults::newItemsShowNeverBackedUp()
{
    Environment& env = *m_env;
    // "Fresh" is given no date at all. "Old" gets a date below but no run, and its result cell
    // must then be empty, with a null icon.
    env.addItem(QStringLiteral("Fresh"));
    env.addItem(QStringLiteral("Old"));
    // Backed up before runs were kept: a date, but no run that tells how it went.
    env.sqlite(
        QStringLiteral("UPDATE Backups SET DATE = '14/12/1999', TIME = '09:41:07' WHERE APPLIC = 'Old'"));
    auto w = env.openWindow();
    QCOMPARE(resultCell(*w, 0).text, QStringLiteral("Never backed up"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::NeverBackedUp));
    QCOMPARE(resultCell(*w, 1).text, QString());
    QCOMPARE(resultCell(*w, 1).icon, QIcon().cacheKey());

    MainWindowFixture::onEditor(MainWindowFixture::fillAndOk(QStringLiteral("Added"), QStringLiteral("/a/"),
                                                             QStringLiteral("*.*"), false));
    // Tool button 2 opens the item editor, which the fixture fills in and confirms. The new third
    // row starts as "Never backed up".
    w->toolButton(2)->trigger();
    QCOMPARE(w->lvItems->model()->rowCount(), 3);
    QCOMPARE(resultCell(*w, 2).text, QStringLiteral("Never backed up"));
}

void TestRunResults::verifyIsShownBesideTheLastBackup()
{
    Environment& env = *m_env;
    qint64 id = 0;
    auto w = openWithItem(env, &id);
    // Runs recorded by other copies of the program, ended.
    const auto record = [&](const QString& kind, const QString& state, const QString& more) {
        env.sqlite(QStringLiteral(
                       "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, FILES_NOT_STORED, REASON, "
                       "CHANGE) VALUES (%1, '%2', '%3', '2026-03-02T10:00:00.000Z', "
                       "'2026-03-02T10:00:01.000Z', %4, "
                       "(SELECT max(LAST, coalesce((SELECT max(CHANGE) FROM Runs), 0)) + 1 FROM RunChanges))")
                       .arg(id)
                       .arg(kind, state, more));
    };
    const auto tip = [&] {
        return w->lvItems->model()->index(0, ItemListModel::ResultColumn).data(Qt::ToolTipRole).toString();
    };

    // A partial backup with 3 files not stored, followed by a clean verify, gives a combined text.
    // The icon stays the backup's Partial, and the tooltip lists the backup line first and the
    // verify line after it.
    record(QStringLiteral("backup"), QStringLiteral("partial"), QStringLiteral("3, NULL"));
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("3 files not stored"));
    record(QStringLiteral("verify"), QStringLiteral("ok"), QStringLiteral("NULL, NULL"));
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("3 files not stored; verified OK"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Partial));
    QVERIFY2(tip().startsWith(QStringLiteral("Last backup, ")) &&
                 tip().contains(QStringLiteral("\nLast verify, ")),
             qPrintable(tip()));

    // A damaged archive is a problem through a backup that wrote nothing, until one writes it afresh.
    record(QStringLiteral("verify"), QStringLiteral("partial"), QStringLiteral("1, NULL"));
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("3 files not stored; verify: 1 entry damaged"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Partial));
    // A failed backup wrote nothing, so the damaged-entry report from the last verify stays beside
    // it. The icon follows the backup and becomes Failed.
    record(QStringLiteral("backup"), QStringLiteral("failed"),
           QStringLiteral("NULL, 'no space left on device'"));
    QTRY_COMPARE(resultCell(*w, 0).text,
                 QStringLiteral("Failed: no space left on device; verify: 1 entry damaged"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Failed));
    QVERIFY(
        w->lvItems->model()
            ->index(0, 0)
            .data(Qt::AccessibleDescriptionRole)
            .toString()
            .contains(QStringLiteral("Result: Failed: no space left on device; verify: 1 entry damaged")));
    // Reopening the window must rebuild the same combined text from the stored runs alone.
    w.reset();
    w = env.openWindow();
    QCOMPARE(resultCell(*w, 0).text,
             QStringLiteral("Failed: no space left on device; verify: 1 entry damaged"));

    // An ok backup rewrites the archive, so all mention of the earlier verify drops from the row.
    record(QStringLiteral("backup"), QStringLiteral("ok"), QStringLiteral("NULL, NULL"));
    QTRY_VERIFY(resultCell(*w, 0).text.startsWith(QStringLiteral("OK")));
    QVERIFY2(!resultCell(*w, 0).text.contains(QStringLiteral("verif")), qPrintable(resultCell(*w, 0).text));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Ok));
    // A verify that finds nothing wrong never turns a backup's outcome green.
    record(QStringLiteral("backup"), QStringLiteral("failed"), QStringLiteral("NULL, 'the disk is full'"));
    record(QStringLiteral("verify"), QStringLiteral("ok"), QStringLiteral("NULL, NULL"));
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("Failed: the disk is full; verified OK"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Failed));
}

void TestRunResults::rowFollowsRunsAfterAnItemIsDeleted()
{
    // Back up A, back up B, delete B, back up A (all in another copy of the program): A's row follows.
    Environment& env = *m_env;
    qint64 a = 0;
    auto w = openWithItem(env, &a);
    // A second catalogue over the same file stands in for another copy of the program. Everything
    // recorded through `journal` reaches the window only through the shared database.
    Catalogue elsewhere;
    elsewhere.OpenCatalogue(env.catalogue->path());
    const qint64 b = elsewhere.AppendItem(QStringLiteral("Photos"), QStringLiteral("/p/"),
                                          QStringLiteral("*.*"), QString(), false);
    RunJournal journal(elsewhere.store());
    // Begins a backup run for an item and returns its run id, which finishRun and the final query
    // take.
    const auto begin = [&](qint64 item) {
        NewRun run;
        run.itemId = item;
        run.stampDate = QStringLiteral("02/03/2026");
        run.stampTime = QStringLiteral("10:00:00");
        return journal.beginRun(run, ProcessIdentity::current());
    };
    RunEnd ok;
    ok.state = RunState::Ok;
    QVERIFY(journal.finishRun(begin(a), ok));
    QVERIFY(journal.finishRun(begin(b), ok));
    QTRY_COMPARE(rowStamp(*w, 0), QStringLiteral("02/03/2026|10:00:00"));
    // Deleting B removes runs and changes that A's row must not depend on. The next run of A below
    // must still reach A's row, first as Running and then as failed.
    elsewhere.DeleteItemById(b);

    const qint64 again = begin(a);
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("Running"));
    RunEnd failed;
    failed.state = RunState::Failed;
    failed.reason = QStringLiteral("no space left on device");
    QVERIFY(journal.finishRun(again, failed));
    QTRY_COMPARE(resultCell(*w, 0).text, QStringLiteral("Failed: no space left on device"));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT STATE FROM Runs WHERE ID = %1").arg(again)),
             QStringLiteral("failed"));
}

void TestRunResults::historyOpensForTheSelectedItemOrAll()
{
    Environment& env = *m_env;
    // Photos is added before openWithItem adds Letters, so Letters is row 1 and the test selects
    // that row explicitly.
    const qint64 photos = env.addItem(QStringLiteral("Photos"));
    qint64 letters = 0;
    auto w = openWithItem(env, &letters);
    // One run per item, with CHANGE values 1 and 2 given explicitly: an ok run for Photos and a
    // failed run for Letters.
    env.sqlite(QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) VALUES "
                              "(%1, 'backup', 'ok', '2026-01-01T10:00:00.000Z', 1), "
                              "(%2, 'backup', 'failed', '2026-01-02T10:00:00.000Z', 2)")
                   .arg(photos)
                   .arg(letters));
    w->lvItems->selectRow(1);
    QVERIFY(w->mnuItemHistory->isEnabled());
    QCOMPARE(w->lvItems->model()->row(1).text, QStringLiteral("Letters"));

    // The item history window is a child of the main window. It is limited to the selected item,
    // so its model holds only Letters' single run.
    w->mnuItemHistory->trigger();
    auto* one = w->findChild<frmHistory*>();
    QVERIFY(one);
    QCOMPARE(one->itemId(), std::optional<qint64>(letters));
    QCOMPARE(one->windowTitle(), QStringLiteral("History of Letters"));
    QCOMPARE(one->model()->rowCount(), 1);
    QVERIFY(one->isVisible());
    // The same command again brings the same window forward.
    w->mnuItemHistory->trigger();
    QCOMPARE(w->findChildren<frmHistory*>().size(), 1);

    // Ctrl+H opens a second history window with no item, which lists both runs.
    QTest::keyClick(w.get(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(w->findChildren<frmHistory*>().size(), 2);
    frmHistory* all = w->findChildren<frmHistory*>().constLast();
    QCOMPARE(all->itemId(), std::nullopt);
    QCOMPARE(all->model()->rowCount(), 2);

    // Without a selected row there is no item to show.
    w->lvItems->selectRow(-1);
    QVERIFY(!w->mnuItemHistory->isEnabled());
    // The windows close with the main window, so that the program ends with it.
    w->close();
    QVERIFY(!one->isVisible());
    QVERIFY(!all->isVisible());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestRunResults::overdueItemsSaySo_data()
{
    // The clock stands at 2026-12-17 12:00 UTC; runs are recorded at the times given.
    QTest::addColumn<QString>("runs");  // VALUES rows of (KIND, STATE, STARTED, REASON) for the item
    QTest::addColumn<QString>("stamp"); // the record's DATE|TIME
    QTest::addColumn<QString>("text");  // the row's text, exactly
    QTest::addColumn<int>("outcome");

    // With a 7-day limit and the fixed clock, a run 2 days old shows just "OK". The one from
    // 2026-12-08 11:00 is 9 days and 1 hour old, giving "No backup for 9 days" first and the
    // Overdue icon.
    QTest::newRow("backed up lately") << "('backup', 'ok', '2026-12-15T12:00:00.000Z', NULL)"
                                      << "15/12/2026|12:00:00"
                                      << "OK" << int(RunOutcome::Ok);
    QTest::newRow("last written nine days ago") << "('backup', 'ok', '2026-12-08T11:00:00.000Z', NULL)"
                                                << "08/12/2026|11:00:00"
                                                << "No backup for 9 days; OK" << int(RunOutcome::Overdue);
    // Failed and partial runs keep their own icon and text first, with the overdue warning after
    // them. Ok and cancelled runs put the warning first and take the Overdue icon.
    QTest::newRow("failed since")
        << "('backup', 'ok', '2026-12-08T11:00:00.000Z', NULL), "
           "('backup', 'failed', '2026-12-17T02:00:00.000Z', 'No space left on device')"
        << "08/12/2026|11:00:00"
        << "Failed: No space left on device; No backup for 9 days" << int(RunOutcome::Failed);
    QTest::newRow("cancelled since") << "('backup', 'ok', '2026-12-08T11:00:00.000Z', NULL), "
                                        "('backup', 'cancelled', '2026-12-17T02:00:00.000Z', NULL)"
                                     << "08/12/2026|11:00:00"
                                     << "No backup for 9 days; Cancelled" << int(RunOutcome::Overdue);
    // 2026-11-17 12:00 to 2026-12-17 12:00 is exactly 30 days.
    QTest::newRow("files not stored, long ago")
        << "('backup', 'partial', '2026-11-17T12:00:00.000Z', NULL)"
        << "17/11/2026|12:00:00"
        << "Some files not stored; No backup for 30 days" << int(RunOutcome::Partial);
    // With no runs, the Backups stamp alone gives the age. From 1999-12-14 to 2026-12-14 is 27 ×
    // 365 + 7 leap days = 9862 days, plus 3 days gives 9865.
    QTest::newRow("backed up before runs were kept") << ""
                                                     << "14/12/1999|09:41:07"
                                                     << "No backup for 9865 days" << int(RunOutcome::Overdue);
    // Splitting " | " writes a single space into both DATE and TIME. The row must still read
    // "Never backed up".
    QTest::newRow("never backed up") << ""
                                     << " | "
                                     << "Never backed up" << int(RunOutcome::NeverBackedUp);
}

void TestRunResults::overdueItemsSaySo()
{
    QFETCH(QString, runs);
    QFETCH(QString, stamp);
    QFETCH(QString, text);
    QFETCH(int, outcome);

    Environment& env = *m_env;
    Overdue::setLimitDays(7);
    const qint64 id = env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    // stamp holds DATE and TIME separated by '|'. Every row in the data has exactly one '|', so
    // both parts exist.
    const QStringList dateTime = stamp.split(QLatin1Char('|'));
    env.sqlite(QStringLiteral("UPDATE Backups SET DATE = '%1', TIME = '%2' WHERE ID = %3")
                   .arg(dateTime.at(0), dateTime.at(1))
                   .arg(id));
    // VALUES without column names gives SQLite's default names column1 to column4, which the
    // SELECT maps onto KIND, STATE, STARTED and REASON. Every row gets CHANGE 1.
    if (!runs.isEmpty())
        env.sqlite(QStringLiteral(
                       "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, REASON, CHANGE) SELECT %1, column1, "
                       "column2, column3, column4, 1 FROM (VALUES %2)")
                       .arg(id)
                       .arg(runs));
    // The window is built here instead of through env.openWindow, so the clock can be fixed before
    // Form_Load fills the rows.
    auto w = std::make_unique<frmMain>(*env.catalogue);
    w->lvItems->model()->setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC); });
    w->Form_Load();

    const ResultCell cell = resultCell(*w, 0);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.icon, iconOf(RunOutcome(outcome)));
    // The name's tip and the screen reader's description say it too.
    const QModelIndex name = w->lvItems->model()->index(0, 0);
    // The tip ends with the warning, on a line of its own after the last backup's.
    const QRegularExpressionMatch warning =
        QRegularExpression(QStringLiteral("No backup for \\d+ days")).match(text);
    const QString tip = name.data(Qt::ToolTipRole).toString();
    // If the expected text carries a warning, the name's tooltip must end with it on a line of its
    // own. Otherwise the tooltip must not mention a missing backup at all.
    QVERIFY2(warning.hasMatch() ? tip.endsWith(QLatin1Char('\n') + warning.captured())
                                : !tip.contains("No backup"),
             qPrintable(tip));
    QVERIFY2(name.data(Qt::AccessibleDescriptionRole).toString().contains(text),
             qPrintable(name.data(Qt::AccessibleDescriptionRole).toString()));

    // With the warning off, the row says only how the last run went.
    w->lvItems->model()->setOverdueLimit(0);
    QCOMPARE(resultCell(*w, 0).text, QString(text).remove(QRegularExpression(QStringLiteral(
                                         "^No backup for \\d+ days(; )?|; No backup for \\d+ days$"))));
}

void TestRunResults::anItemBecomesOverdueWhileTheWindowIsOpen()
{
    Environment& env = *m_env;
    Overdue::setLimitDays(7);
    const qint64 id = env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    // No Backups stamp is set here, and the age is taken from this ok run started at 2026-12-10
    // 12:00.
    env.sqlite(
        QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) VALUES (%1, 'backup', 'ok', "
                       "'2026-12-10T12:00:00.000Z', 1)")
            .arg(id));
    QDateTime now(QDate(2026, 12, 17), QTime(11, 0), Qt::UTC);
    auto w = std::make_unique<frmMain>(*env.catalogue);
    // The clock reads `now` by reference, so moving `now` later changes the time the model sees.
    w->lvItems->model()->setClock([&now] { return now; });
    w->Form_Load();
    QCOMPARE(resultCell(*w, 0).text, QStringLiteral("OK"));

    // The hourly look again, with the clock a day on.
    now = now.addDays(1);
    w->lvItems->model()->refreshOverdue();
    QCOMPARE(resultCell(*w, 0).text, QStringLiteral("No backup for 7 days; OK"));
    QCOMPARE(resultCell(*w, 0).icon, iconOf(RunOutcome::Overdue));

    // A longer limit set in Options is taken at once.
    Overdue::setLimitDays(10);
    // Options opens modally, so a zero-delay timer rejects it once its event loop runs. Without
    // it, mnuViewOptions_Click would never return.
    QTimer::singleShot(0, this, [] {
        if (auto* options = qobject_cast<frmOptions*>(QApplication::activeModalWidget()))
            options->reject();
    });
    w->mnuViewOptions_Click();
    // After Options closes, the 10-day limit is in force, and 7 whole days is under it, so the row
    // says "OK" again.
    QCOMPARE(resultCell(*w, 0).text, QStringLiteral("OK"));
}

QTEST_MAIN(TestRunResults)
#include "TestRunResults.moc"
