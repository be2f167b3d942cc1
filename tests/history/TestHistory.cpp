// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/LayoutCheck.h"
#include "../common/TestUtil.h"
#include "catalogue/Catalogue.h"
#include "history/HistoryModel.h"
#include "history/ProblemListModel.h"
#include "history/frmHistory.h"
#include "journal/RunMonitor.h"
#include "journal/RunSummary.h"
#include "platform/ProcessIdentity.h"
#include "settings/SettingsStore.h"
#include "ui/ErrorReport.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

/// Runs the sqlite3 command writes, as another process would: `count` finished runs of the item, with IDs
/// growing with their start.
QString insertRuns(qint64 item, int count, const QString& state = QStringLiteral("ok"))
{
    // QString::arg fills only the numbered markers %1, %2 and %3, so strftime's own %Y, %m, %d,
    // %H, %M and %f reach sqlite3 untouched. The recursive n yields 1..count; row i starts i
    // minutes after 2026-01-01 and ends 4 seconds later, and its CHANGE is the largest CHANGE
    // before the insert plus i. For example, count 3 over a largest CHANGE of 5 gives changes 6, 7
    // and 8, starting at 00:01, 00:02 and 00:03. Every run selects 10 files and stores 9.
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, FILES_SELECTED, FILES_STORED, "
               "BYTES_READ, BYTES_WRITTEN, ARCHIVE, CHANGE) SELECT %1, 'backup', '%3', "
               "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || i || ' minutes'), "
               "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || i || ' minutes', '+4 seconds'), "
               "10, 9, 2048, 1024, '/media/usb/Item.zip', "
               "(SELECT coalesce(max(CHANGE), 0) FROM Runs) + i FROM n")
        .arg(item)
        .arg(count)
        .arg(state);
}

// Reads only the rows the model holds now (rowCount), so for a model that loads by pages it is the
// loaded part and not the whole journal.
QStringList column(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data(role).toString();
    return texts;
}

} // namespace

/// The History window and its model: every run, read a page at a time, following runs that change.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls initTestCase once, then init before and cleanup after each test function, so
    // every test starts from a fresh catalogue with the two items and no runs.
    void initTestCase();
    void init();
    void cleanup();

    void pagesThroughEveryRun_data();
    void pagesThroughEveryRun();
    void followsRunsThatStartAndEnd();
    void showsWhatTheArchiverSaid();
    void showsAndFiltersTheKindOfRun();
    void opensInsideTheScreenAtALargeFont();
    void saysWhichItemsAreOverdue();

private:
    // Goes through the sqlite3 program, a separate process, so each write reaches the catalogue
    // file as another program's would, and the windows must notice it themselves.
    QString sqlite(const QString& sql) const { return TestUtil::sqlite(m_catalogue->path(), sql); }

    // Kept in unique_ptrs so that cleanup can close the catalogue before the folder that holds its
    // file is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Catalogue> m_catalogue;
    // The IDs AppendItem returned for the two items; the SQL of the tests uses them as Runs.ITEM.
    qint64 m_letters = 0;
    qint64 m_photos = 0;
};

void TestHistory::initTestCase()
{
    // The test makes its folders under the home folder, so it refuses to run unless the
    // environment gives it a home of its own.
    QVERIFY2(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), "the test must run in its own temporary home");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
    initResources();
    // If the program's error path would end the process, the test fails with the status instead,
    // and the run goes on to the other tests.
    ErrorReport::setEndHandler([](int status) { QFAIL(qPrintable(QString::number(status))); });
}

void TestHistory::init()
{
    // QTemporaryDir replaces the XXXXXX with characters of its own, so each test gets a folder
    // that no earlier test used.
    m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("history-XXXXXX")));
    m_catalogue = std::make_unique<Catalogue>();
    m_catalogue->OpenCatalogue(m_dir->filePath(QStringLiteral("Backup.db")));
    // Letters is appended first and Photos second; the tests only rely on the IDs kept here, never
    // on their values.
    m_letters = m_catalogue->AppendItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"),
                                        QStringLiteral("*.*"), QString(), false);
    m_photos = m_catalogue->AppendItem(QStringLiteral("Photos"), QStringLiteral("/home/u/Photos/"),
                                       QStringLiteral("*.*"), QString(), false);
}

void TestHistory::cleanup()
{
    // Order matters: the catalogue lets go of Backup.db before the temporary folder and its files
    // are deleted.
    m_catalogue.reset();
    m_dir.reset();
}

void TestHistory::pagesThroughEveryRun_data()
{
    // The same paging test runs for the window of every item and for the window of Letters alone.
    QTest::addColumn<bool>("oneItem");
    QTest::newRow("all items") << false;
    QTest::newRow("one item") << true;
}

void TestHistory::pagesThroughEveryRun()
{
    QFETCH(bool, oneItem);
    // Interleaved runs of two items, more than a few pages of them.
    for (int round = 0; round < 3; ++round) {
        sqlite(insertRuns(m_letters, 190));
        sqlite(insertRuns(m_photos, 170));
    }
    const QString where = oneItem ? QStringLiteral("WHERE ITEM = %1").arg(m_letters) : QString();
    const int total = sqlite(QStringLiteral("SELECT count(*) FROM Runs ") + where).toInt();
    // Keeps the test meaningful should PageSize grow: the journal must hold more than two pages
    // for the scrolling below to fetch more than once.
    QVERIFY(total > 2 * HistoryModel::PageSize);

    // An item ID makes the window show only that item's runs; without one it shows every item's.
    frmHistory window(*m_catalogue, oneItem ? std::optional<qint64>(m_letters) : std::nullopt,
                      QStringLiteral("Letters"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HistoryModel& model = *window.model();
    // Opening reads what shows, not the whole journal.
    QVERIFY2(model.rowCount() >= HistoryModel::PageSize && model.rowCount() < total,
             qPrintable(QString::number(model.rowCount())));
    QCOMPARE(window.windowTitle(),
             oneItem ? QStringLiteral("History of Letters") : QStringLiteral("History"));

    // Scrolled to the end, page after page, the rows are the journal's runs newest first, each once.
    while (model.canFetchMore(QModelIndex())) {
        const int before = model.rowCount();
        window.tvRuns->scrollToBottom();
        QTRY_VERIFY(model.rowCount() > before || !model.canFetchMore(QModelIndex()));
    }
    QCOMPARE(model.rowCount(), total);
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << QString::number(model.run(row).id);
    // Joined with newlines to match sqlite3's one-line-per-row output; a run shown twice or
    // skipped changes the text, so this checks both the order and that each run appears once.
    QCOMPARE(ids.join(QLatin1Char('\n')),
             sqlite(QStringLiteral("SELECT ID FROM Runs %1 ORDER BY ID DESC").arg(where)));
    // The Item column must name each run's item as Backups.APPLIC does, in the same newest-first
    // order.
    QCOMPARE(column(model, HistoryModel::Item).join(QLatin1Char('\n')),
             sqlite(QStringLiteral("SELECT b.APPLIC FROM Runs r JOIN Backups b ON b.ID = r.ITEM %1 "
                                   "ORDER BY r.ID DESC")
                        .arg(oneItem ? QStringLiteral("WHERE r.ITEM = %1").arg(m_letters) : QString())));
    // Row 0 is the newest run from insertRuns: 9 of 10 files stored, and 4 seconds between start
    // and end, hence 4000 ms.
    QCOMPARE(model.index(0, HistoryModel::Files).data().toString(), QStringLiteral("9 of 10"));
    QCOMPARE(model.index(0, HistoryModel::Duration).data().toString(), RunSummary::durationText(4000));
    QCOMPARE(model.index(0, HistoryModel::Archive).data().toString(), QStringLiteral("/media/usb/Item.zip"));
}

void TestHistory::followsRunsThatStartAndEnd()
{
    sqlite(insertRuns(m_letters, 3));
    // One monitor serves all three windows, so a single change in the file has to reach each of
    // them.
    RunMonitor monitor(m_catalogue->store());
    monitor.latestRuns();
    monitor.start(50);
    frmHistory all(*m_catalogue, std::nullopt, QString(), &monitor);
    frmHistory letters(*m_catalogue, m_letters, QStringLiteral("Letters"), &monitor);
    frmHistory photos(*m_catalogue, m_photos, QStringLiteral("Photos"), &monitor);
    QCOMPARE(all.model()->rowCount(), 3);
    QCOMPARE(photos.model()->rowCount(), 0);

    // A run starts elsewhere: it comes first in the windows that show its item.
    sqlite(QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, OWNER_PID, OWNER_MACHINE, "
                          "OWNER_TOKEN, CHANGE) VALUES (%1, 'backup', 'running', '2026-02-01T10:00:00.000Z', "
                          "%2, '%3', '%4', (SELECT max(CHANGE) + 1 FROM Runs))")
               .arg(m_letters)
               .arg(ProcessIdentity::current().pid)
               .arg(ProcessIdentity::current().machine, ProcessIdentity::current().token));
    const qint64 id = sqlite(QStringLiteral("SELECT max(ID) FROM Runs")).toLongLong();
    // QTRY waits for the monitor to notice the write; the Photos window must stay empty because
    // the run belongs to Letters.
    QTRY_COMPARE(all.model()->rowCount(), 4);
    QCOMPARE(all.model()->run(0).id, id);
    QCOMPARE(all.model()->index(0, HistoryModel::Outcome).data().toString(), QStringLiteral("Running"));
    QCOMPARE(letters.model()->rowCount(), 4);
    QCOMPARE(photos.model()->rowCount(), 0);

    // The selected run's details follow its end too.
    letters.tvRuns->setCurrentIndex(letters.model()->index(0, 0));
    QCOMPARE(letters.txtOutcome->text(), QStringLiteral("Running"));
    // The run ends with a CHANGE above all before it. It started at 10:00:00 and ends at 10:00:02,
    // which makes a duration of 2000 ms.
    sqlite(QStringLiteral("UPDATE Runs SET STATE = 'failed', ENDED = '2026-02-01T10:00:02.000Z', "
                          "REASON = 'no space left on device', EXIT_STATUS = 3, "
                          "CHANGE = (SELECT max(CHANGE) + 1 FROM Runs) WHERE ID = %1")
               .arg(id));
    QTRY_COMPARE(all.model()->index(0, HistoryModel::Outcome).data().toString(),
                 QStringLiteral("Failed: no space left on device"));
    // An update replaces the run's row in place; the count stays at 4 and no fifth row appears.
    QCOMPARE(all.model()->rowCount(), 4);
    QTRY_COMPARE(letters.txtOutcome->text(), QStringLiteral("Failed: no space left on device"));
    QCOMPARE(letters.txtExitStatus->text(), QStringLiteral("3"));
    QCOMPARE(letters.model()->index(0, HistoryModel::Duration).data().toString(),
             RunSummary::durationText(2000));
}

void TestHistory::showsWhatTheArchiverSaid()
{
    sqlite(insertRuns(m_letters, 2));
    // A partial run: 5 files selected, 3 stored, 2 not stored. Its ARGUMENTS begin with a space,
    // so the command line is the program followed directly by them, and char(10) puts the two
    // lines of output on separate lines.
    sqlite(
        QStringLiteral(
            "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, PROGRAM, ARGUMENTS, ARCHIVE, EXIT_STATUS, "
            "FILES_SELECTED, FILES_STORED, FILES_NOT_STORED, OUTPUT, CHANGE) VALUES (%1, 'backup', "
            "'partial', '2026-02-01T10:00:00.000Z', '2026-02-01T10:00:01.500Z', '/usr/bin/vostral-zip', "
            "' -add -max /media/usb/Letters /home/u/Letters/*.*', '/media/usb/Letters.zip', 1, 5, 3, 2, "
            "'vostral-zip: cannot read zeta.doc' || char(10) || 'vostral-zip: cannot read alpha.doc', "
            "(SELECT max(CHANGE) + 1 FROM Runs))")
            .arg(m_letters));
    const qint64 id = sqlite(QStringLiteral("SELECT max(ID) FROM Runs")).toLongLong();
    // In the archiver's order, not the alphabet's.
    sqlite(QStringLiteral("INSERT INTO RunProblems (RUN, PATH, REASON) VALUES "
                          "(%1, '/home/u/Letters/zeta.doc', 'Permission denied'), "
                          "(%1, '/home/u/Letters/alpha.doc', 'Input/output error')")
               .arg(id));

    frmHistory window(*m_catalogue, std::nullopt, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The newest run is selected and shown.
    QCOMPARE(window.model()->run(window.tvRuns->currentIndex().row()).id, id);
    QCOMPARE(window.txtOutcome->text(), QStringLiteral("2 files not stored"));
    QCOMPARE(window.txtArchive->text(), QDir::toNativeSeparators(QStringLiteral("/media/usb/Letters.zip")));
    QCOMPARE(window.txtCommand->text(),
             QDir::toNativeSeparators(QStringLiteral("/usr/bin/vostral-zip")) +
                 QStringLiteral(" -add -max /media/usb/Letters /home/u/Letters/*.*"));
    // The & marks F as the tab's access key, which the Alt+F press below uses; the count in
    // parentheses is the number of problems.
    QCOMPARE(window.tabRun->tabText(1), QStringLiteral("&Files not stored (2)"));
    const QAbstractItemModel& problems = *window.tvProblems->model();
    // Both columns are compared with RunProblems in rowid order, so the list must keep zeta before
    // alpha, the order in which they were inserted.
    QCOMPARE(
        column(problems, 0).join(QLatin1Char('|')) + QLatin1Char('\n') +
            column(problems, 1).join(QLatin1Char('|')),
        sqlite(
            QStringLiteral("SELECT group_concat(PATH, '|') FROM (SELECT PATH FROM RunProblems WHERE RUN = %1 "
                           "ORDER BY rowid)")
                .arg(id)) +
            QLatin1Char('\n') +
            sqlite(QStringLiteral("SELECT group_concat(REASON, '|') FROM (SELECT REASON FROM RunProblems "
                                  "WHERE RUN = %1 ORDER BY rowid)")
                       .arg(id)));
    QCOMPARE(window.txtOutput->toPlainText(),
             QStringLiteral("vostral-zip: cannot read zeta.doc\nvostral-zip: cannot read alpha.doc"));

    // With the keyboard alone: the next run down shows its own details, without problems or output.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.tvRuns->setFocus();
    QTest::keyClick(window.tvRuns, Qt::Key_Down);
    // The run below is the newer of the two that insertRuns made.
    QCOMPARE(window.model()->run(window.tvRuns->currentIndex().row()).id, id - 1);
    QVERIFY(window.txtOutcome->text().startsWith(QStringLiteral("OK · 9 files")));
    QCOMPARE(problems.rowCount(), 0);
    QCOMPARE(window.tabRun->tabText(1), QStringLiteral("&Files not stored"));
    QCOMPARE(window.txtOutput->toPlainText(), QString());
    // Alt+F goes to the files not stored, Escape closes the window.
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(window.tabRun->currentIndex(), 1);
    QTest::keyClick(window.tvRuns, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestHistory::showsAndFiltersTheKindOfRun()
{
    // An old verify that found two damaged entries, below more than a page of backups.
    sqlite(QStringLiteral(
               "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, ARCHIVE, REASON, CHANGE) VALUES (%1, "
               "'verify', 'failed', '2025-12-01T10:00:00.000Z', '2025-12-01T10:00:02.000Z', "
               "'/media/usb/Letters.zip', '2 damaged entries', 1)")
               .arg(m_letters));
    const qint64 verify = sqlite(QStringLiteral("SELECT max(ID) FROM Runs")).toLongLong();
    sqlite(QStringLiteral("INSERT INTO RunProblems (RUN, PATH, REASON) VALUES "
                          "(%1, 'home/u/Letters/a very long name of a letter to the tax office.doc', "
                          "'CRC error'), (%1, 'home/u/Letters/b.doc', 'CRC error')")
               .arg(verify));
    sqlite(insertRuns(m_letters, HistoryModel::PageSize + 20));

    frmHistory window(*m_catalogue, std::nullopt, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HistoryModel& model = *window.model();
    QCOMPARE(model.headerData(HistoryModel::Kind, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Kind"));
    QCOMPARE(model.index(0, HistoryModel::Kind).data().toString(), QStringLiteral("Backup"));

    // Only the verifies: the one verify, found below the pages of backups.
    QCOMPARE(window.cboKind->itemText(2), QStringLiteral("Verifies"));
    // In cboKind, entry 0 shows every run, 1 only the backups and 2 only the verifies. Filtering
    // to verifies finds the single verify and selects it.
    window.cboKind->setCurrentIndex(2);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.run(0).id, verify);
    QCOMPARE(model.index(0, HistoryModel::Kind).data().toString(), QStringLiteral("Verify"));
    QCOMPARE(window.tvRuns->currentIndex().row(), 0);
    // What a verify found is damaged entries of the archive, not files that were not stored.
    QCOMPARE(window.tabRun->tabText(1), QStringLiteral("&Damaged entries (2)"));
    QCOMPARE(window.tvProblems->accessibleName(), QStringLiteral("Damaged entries"));
    QCOMPARE(window.problemModel()->rowCount(), 2);
    // The file's column takes the room the reason does not need.
    window.tabRun->setCurrentIndex(1);
    QHeaderView* header = window.tvProblems->header();
    // The two columns must fill the viewport exactly; QTRY waits for the header's sizes to settle
    // after the tab is shown.
    QTRY_COMPARE(header->sectionSize(0) + header->sectionSize(1), window.tvProblems->viewport()->width());
    QVERIFY(header->sectionSize(0) > header->sectionSize(1));

    // Only the backups: every one, page by page, none of the verify.
    window.cboKind->setCurrentIndex(1);
    // fetchMore is called directly, without scrolling, until the model has loaded every page.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QCOMPARE(QString::number(model.rowCount()),
             sqlite(QStringLiteral("SELECT count(*) FROM Runs WHERE KIND = 'backup'")));
    QVERIFY(!column(model, HistoryModel::Kind).contains(QStringLiteral("Verify")));
    QCOMPARE(window.tabRun->tabText(1), QStringLiteral("&Files not stored"));

    // Every run again.
    window.cboKind->setCurrentIndex(0);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QCOMPARE(QString::number(model.rowCount()), sqlite(QStringLiteral("SELECT count(*) FROM Runs")));
    // The verify is the oldest run, so it ends up in the last row once every page is loaded.
    QCOMPARE(model.run(model.rowCount() - 1).id, verify);
}

void TestHistory::opensInsideTheScreenAtALargeFont()
{
    sqlite(insertRuns(m_letters, 3));
    // The 15-point font holds for the rest of this function and is put back when font goes out of
    // scope.
    const LayoutCheck::FontSize font(15);
    // The main window stands at the top of the screen; the History window opens over it.
    QWidget owner;
    const QRect available = owner.screen()->availableGeometry();
    // A small owner window 20 pixels in from the top left of the available area, standing for the
    // main window.
    owner.setGeometry(QRect(available.topLeft() + QPoint(20, 20), QSize(300, 200)));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    frmHistory window(*m_catalogue, std::nullopt, QString(), nullptr, &owner);
    // Placed with its top above the screen, as a window too tall for where it was centred would be.
    window.move(available.x() + 10, available.y() - window.height() / 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // frameGeometry includes the title bar and frame, so the window's whole frame has to fit the
    // screen's available area; the message gives both rectangles when it does not.
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5,%6 %7x%8")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())
                            .arg(available.x())
                            .arg(available.y())
                            .arg(available.width())
                            .arg(available.height())));
}

/// The line above the runs names the items not backed up for a while (of one item's window, that item
/// only), judged at the time given, and is hidden when none is.
void TestHistory::saysWhichItemsAreOverdue()
{
    // A fixed time is passed to showOverdue, so the result does not depend on the clock.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    const auto backedUp = [this](qint64 item, const QDateTime& at, qint64 change) {
        sqlite(QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, ENDED, CHANGE) VALUES "
                              "(%1, 'backup', 'ok', '%2', '%2', %3)")
                   .arg(item)
                   .arg(at.toString(Qt::ISODateWithMs))
                   .arg(change));
    };
    // Letters was last backed up 9 days and an hour before now, which is past the 7 overdue days
    // and shows as "9 days". Photos has no backup at all, which shows as "never".
    backedUp(m_letters, now.addDays(-9).addSecs(-3600), 1);
    SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("7"));

    frmHistory all(*m_catalogue, std::nullopt, QString());
    frmHistory letters(*m_catalogue, m_letters, QStringLiteral("Letters"));
    frmHistory photos(*m_catalogue, m_photos, QStringLiteral("Photos"));
    const auto shown = [&now](frmHistory& window) {
        window.showOverdue(now);
        return window.lblOverdue->isVisibleTo(&window) ? window.lblOverdue->text() : QString();
    };
    QCOMPARE(shown(all), QStringLiteral("Not backed up for a while: Letters (9 days), Photos (never)"));
    QCOMPARE(shown(letters), QStringLiteral("Not backed up for a while: Letters (9 days)"));
    QCOMPARE(shown(photos), QStringLiteral("Not backed up for a while: Photos (never)"));

    // An hour-old backup takes Photos off the list, and its window's line is hidden.
    backedUp(m_photos, now.addSecs(-3600), 2);
    QCOMPARE(shown(all), QStringLiteral("Not backed up for a while: Letters (9 days)"));
    QCOMPARE(shown(photos), QString());
    QVERIFY(photos.lblOverdue->isHidden());

    // At 0 overdue days nothing is named. At 10 days Letters, at 9 days, is not yet overdue.
    SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("0"));
    QCOMPARE(shown(all), QString());
    SettingsStore::SaveConfig(QStringLiteral("OverdueDays"), QStringLiteral("10"));
    QCOMPARE(shown(letters), QString());
}

// QTEST_MAIN creates the application the windows need and runs the slots; the moc file is included
// because TestHistory declares Q_OBJECT in this .cpp.
QTEST_MAIN(TestHistory)
#include "TestHistory.moc"
