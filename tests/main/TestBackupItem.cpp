// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/Recorder.h"
#include "../common/StandInVolumes.h"
#include "MainWindowFixture.h"
#include "backup/BackupBatch.h"
#include "backup/BackupDrive.h"
#include "backup/RunLauncher.h"
#include "main/ItemListView.h"
#include "platform/Platform.h"
#include "ui/ChoiceDialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>

using MainWindowFixture::Environment;
using MainWindowFixture::fillAndOk;
using MainWindowFixture::onEditor;

namespace {

// The path comes from the build. Saved as the PKZip setting, it is the program that Backup starts,
// and that program records the arguments it was given.
const QString RecorderProgram = QStringLiteral(VOSTRAL_RECORDER);

// The item list shows one of several views, depending on the view mode. Clicks and keys must go to
// the widget of the view that is current.
QAbstractItemView* currentView(const frmMain& w)
{
    return qobject_cast<QAbstractItemView*>(w.lvItems->currentView());
}

// Clicks the centre of the row's first cell with the mouse, so selection and the enabled state of
// the commands follow real input.
void clickRow(frmMain& w, int row)
{
    QAbstractItemView* view = currentView(w);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(w.lvItems->model()->index(row, 0)).center());
}

/// Every text that status panel 1 was painted with, in order.
class StatusRecorder : public QObject
{
public:
    // The panel is found by its object name. If it is missing, no filter is installed and painted
    // stays empty, so the comparisons that use it fail.
    explicit StatusRecorder(frmMain& w) : m_panel(w.findChild<QLabel*>(QStringLiteral("sbStatusBarPanel1")))
    {
        if (m_panel)
            m_panel->installEventFilter(this);
    }

    QStringList painted;

protected:
    // Texts are taken at paint time, so a text that was replaced before the next paint is never
    // recorded. A repeat of the last text is skipped. Returning false lets the label still paint.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_panel && event->type() == QEvent::Paint &&
            (painted.isEmpty() || painted.constLast() != m_panel->text()))
            painted << m_panel->text();
        return false;
    }

private:
    QLabel* m_panel;
};

} // namespace

/// The Backup button on the main window, with a recording program in the archiver's place.
class TestBackupItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void backupStampsRowAndRecordAlike();
    void defaultsAreStoredOnTheFirstBackup();
    void missingArchiverIsReportedAndNothingIsStamped();
    void missingArchiverMessageIsARealMessageBox();
    void driveNotPluggedInIsSaidAndNothingStarts();
    void secondBackupWhileTheFirstStillRuns();
    void addedItemsAreBackedUpUnderTheirOwnRecords();
    void noSelectedRowStartsNothing();
    void backupThatCannotBeRecordedIsNotStarted_data();
    void backupThatCannotBeRecordedIsNotStarted();
    void keyboardOnlyBackup();
    void batchesRunOneAfterTheOtherAndShowLive_data();
    void batchesRunOneAfterTheOtherAndShowLive();

private:
    /// Points the next started recorder at an output file of its own.
    QString expectOutput(const Environment& env, const QString& name,
                         Recorder::Run run = Recorder::Run::ToTheEnd);

    // Output files expected during the current test. cleanup() waits for the recorder of each one
    // that exists.
    QStringList m_outputs;
};

void TestBackupItem::initTestCase()
{
    QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
    QVERIFY2(QFileInfo(RecorderProgram).isExecutable(), qPrintable(RecorderProgram));
    // Runs are started through this supervisor program.
    RunLauncher::setSupervisorProgram(QStringLiteral(VOSTRAL_RUN));
}

void TestBackupItem::cleanup()
{
    // Let every recorder finish before its folder goes.
    for (const QString& file : std::as_const(m_outputs))
        if (QFile::exists(file)) {
            // A test that failed early may have left its recorder held.
            Recorder::release(file);
            // The recorder writes the file with ".done" appended when it ends. The test waits up
            // to 15 s for it.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file + QStringLiteral(".done")), 15000);
        }
    m_outputs.clear();
    // Clears the variable so it does not carry into the next test.
    qunsetenv("VOSTRAL_RECORDER_HOLD");
}

// The output file lies in the test's own folder and is remembered for cleanup(). Recorder::expect
// makes the next started recorder write there, in the given run mode.
QString TestBackupItem::expectOutput(const Environment& env, const QString& name, Recorder::Run run)
{
    const QString file = env.path(name);
    m_outputs << file;
    Recorder::expect(file, run);
    return file;
}

void TestBackupItem::backupStampsRowAndRecordAlike()
{
    Environment env;
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    env.addItem(QStringLiteral("Photos"));
    // Row 1 has subfolders on, which is what adds "-rec" to the arguments below. In
    // keyboardOnlyBackup, the same item without subfolders gives no "-rec".
    const qint64 id = env.addItem(QStringLiteral("Letters 1999"), QStringLiteral("/home/u/Data/Letters/"),
                                  QStringLiteral("*.doc"), true);
    auto w = env.openWindow();
    clickRow(*w, 1);
    // The recorder is installed after the window has loaded, so only the texts painted by the
    // Backup command are seen.
    StatusRecorder status(*w);
    const QString output = expectOutput(env, QStringLiteral("letters.json"));

    // Tool button 4 is Backup Item: noSelectedRowStartsNothing reaches the same command by that
    // name.
    w->toolButton(4)->trigger();
    // The archive goes into the device folder under the item's name as shown: "Letters 1999" gives
    // device/Letters. The source is the path joined with the mask.
    QCOMPARE(Recorder::recordedArguments(output),
             (QStringList{"-add", "-max", "-dir=root", "-rec", env.path(QStringLiteral("device/Letters")),
                          "/home/u/Data/Letters/*.doc"}));
    // The panel is painted once with the busy text and once with Ready, and no other text is
    // painted.
    QCOMPARE(status.painted, (QStringList{"Backing-up Item", "Ready"}));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));

    // The row shows the stamp once the run has written its archive, as the record holds it.
    const ItemListModel::Row& row = w->lvItems->model()->row(1);
    // Columns 3 and 4 of the row hold the stamp's date and time. They fill only after the run
    // ends, so the test waits up to 15 s.
    QTRY_VERIFY_WITH_TIMEOUT(!row.subItems[3].trimmed().isEmpty(), 15000);
    QVERIFY(!row.subItems[4].trimmed().isEmpty());
    QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || '|' || TIME FROM Backups WHERE ID=%1").arg(id)),
             row.subItems[3] + QLatin1Char('|') + row.subItems[4]);
    // The other item is untouched.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE DATE IS NULL")),
             QStringLiteral("1"));
    // An unstamped row shows a single space, not an empty text.
    QCOMPARE(w->lvItems->model()->row(0).subItems[3], QStringLiteral(" "));
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(env.endStatuses.isEmpty());
}

void TestBackupItem::defaultsAreStoredOnTheFirstBackup()
{
    Environment env;
    const QString defaultProgram = TestUtil::defaultArchiverBesideThisProgram();
    // The archiver is not installed beside the tests, so the default program cannot be started.
    QVERIFY(!QFileInfo(defaultProgram).isFile());
    env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QStringLiteral("*.doc"));
    auto w = env.openWindow();
    clickRow(*w, 0);

    // With neither setting stored, Backup stores both defaults. Starting the default program then
    // fails with one message that names it.
    w->toolButton(4)->trigger();
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("PKZip")), defaultProgram);
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), Platform::defaultBackupDevice());
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().constFirst().prompt.contains(QDir::toNativeSeparators(defaultProgram)));
    // The failed start leaves the row unstamped.
    QCOMPARE(w->lvItems->model()->row(0).subItems[3], QStringLiteral(" "));

    // With the archiver set, the stored device is read back and used.
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    const QString output = expectOutput(env, QStringLiteral("letters.json"));
    w->toolButton(4)->trigger();
    // Without "-rec", index 3 is the archive path: "-add", "-max", "-dir=root", then the path on
    // the stored default device.
    QCOMPARE(Recorder::recordedArguments(output).at(3),
             Platform::defaultBackupDevice() + QStringLiteral("/Letters"));
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), Platform::defaultBackupDevice());
    // The message count stays at 1, so this successful start adds no message.
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(env.endStatuses.isEmpty());
}

void TestBackupItem::missingArchiverIsReportedAndNothingIsStamped()
{
    Environment env;
    const QString program = env.path(QStringLiteral("no such folder/pkzip25"));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), program);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    // The row is inserted with a stamp already set, so the test can see that a failed start leaves
    // it as it was.
    env.sqlite(
        QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, DATE, TIME, SUBS) "
                       "VALUES ('Letters', '/home/u/Letters/', '*.doc', '14/12/1999', '09:41:07', 0)"));
    auto w = env.openWindow();
    clickRow(*w, 0);

    w->toolButton(4)->trigger();
    // One message is shown. It is critical, offers only OK, and names both the program and the
    // system's error text.
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown message = MessageBox::shown().constFirst();
    QCOMPARE(message.icon, MessageBox::Icon::Critical);
    QCOMPARE(message.buttons, MessageBox::Buttons::Ok);
    QVERIFY2(message.prompt.contains(QDir::toNativeSeparators(program)), qPrintable(message.prompt));
    QVERIFY2(message.prompt.contains(QStringLiteral("No such file or directory")),
             qPrintable(message.prompt));

    // The stamp is unchanged both in the row and in the catalogue.
    QCOMPARE(w->lvItems->model()->row(0).subItems[3], QStringLiteral("14/12/1999"));
    QCOMPARE(w->lvItems->model()->row(0).subItems[4], QStringLiteral("09:41:07"));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || ' ' || TIME FROM Backups")),
             QStringLiteral("14/12/1999 09:41:07"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    // The program goes on.
    QVERIFY(env.endStatuses.isEmpty());
    QVERIFY(w->isVisible());
}

void TestBackupItem::driveNotPluggedInIsSaidAndNothingStarts()
{
    Environment env;
    const QString mountPoint = env.path(QStringLiteral("media/ann/STICK"));
    const QString device = mountPoint + QStringLiteral("/backups");
    QVERIFY(QDir().mkpath(device));
    // The scope guard removes the installed volumes when the test ends, even on failure, so later
    // tests see none.
    const auto volumes = StandInVolumes::installFresh();
    const auto uninstall = qScopeGuard([] { VolumeIdentity::install(nullptr); });
    // The mount point gets an identity and the label STICK. remember() then ties the backup device
    // to that drive.
    volumes->give(mountPoint, QStringLiteral("1234-ABCD"), QStringLiteral("STICK"));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), device);
    BackupDrive::remember(device, *volumes);
    // Removing the mount point makes the remembered drive look unplugged.
    QVERIFY(QDir(mountPoint).removeRecursively());
    const QString file = expectOutput(env, QStringLiteral("args.json"));
    env.sqlite(
        QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, DATE, TIME, SUBS) "
                       "VALUES ('Letters', '/home/u/Letters/', '*.doc', '14/12/1999', '09:41:07', 0)"));
    auto w = env.openWindow();
    clickRow(*w, 0);

    w->toolButton(4)->trigger();
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown message = MessageBox::shown().constFirst();
    // A missing drive is told with an information icon, not a critical one. The prompt names the
    // drive by label and identity, and names its mount point.
    QCOMPARE(message.icon, MessageBox::Icon::Information);
    QCOMPARE(message.prompt,
             QStringLiteral("Letters was not backed up: the drive STICK (1234-ABCD) that holds "
                            "%1 is not plugged in.")
                 .arg(QDir::toNativeSeparators(mountPoint)));
    // A run is still recorded in Runs, with the state "drive missing" and no archiver process id.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT STATE || '|' || (ARCHIVER_PID IS NULL) FROM Runs")),
             QStringLiteral("drive missing|1"));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || ' ' || TIME FROM Backups")),
             QStringLiteral("14/12/1999 09:41:07"));
    QCOMPARE(w->lvItems->model()->row(0).subItems[3], QStringLiteral("14/12/1999"));
    // The recorder never started, so its output file was never written.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    // Nothing was started, so cleanup() has no recorder to wait for.
    m_outputs.clear();
}

void TestBackupItem::missingArchiverMessageIsARealMessageBox()
{
    Environment env;
    const QString program = env.path(QStringLiteral("no such folder/pkzip25"));
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), program);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();
    clickRow(*w, 0);
    // With scripting off, Backup opens a real QMessageBox that runs its own modal loop.
    MessageBox::setScripted(false);

    QString text, statusWhileOpen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    // The zero-delay timer fires inside that modal loop while trigger() is still running. It reads
    // the box and accepts it. If no box is open, nothing is captured, and the checks below fail.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        icon = box->icon();
        owner = box->parentWidget();
        // The status is read while the box is open, before Backup sets it back to Ready.
        statusWhileOpen = w->panelText(1);
        box->accept();
    });
    w->toolButton(4)->trigger();
    // Scripting is restored before the checks, so a failed check does not leave real boxes for the
    // rest of the test.
    MessageBox::setScripted(true);
    QVERIFY2(text.contains(QDir::toNativeSeparators(program)), qPrintable(text));
    QCOMPARE(icon, QMessageBox::Critical);
    // The box's parent is the main window.
    QCOMPARE(owner, static_cast<QWidget*>(w.get()));
    QCOMPARE(statusWhileOpen, QStringLiteral("Backing-up Item"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestBackupItem::secondBackupWhileTheFirstStillRuns()
{
    Environment env;
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    const qint64 letters = env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    const qint64 photos = env.addItem(QStringLiteral("Photos"), QStringLiteral("/home/u/Photos/"));
    auto w = env.openWindow();

    clickRow(*w, 0);
    // UntilReleased keeps the first recorder running, so the second Backup starts while the first
    // run is still going.
    const QString first = expectOutput(env, QStringLiteral("first.json"), Recorder::Run::UntilReleased);
    w->toolButton(4)->trigger();
    QVERIFY(!Recorder::recordedArguments(first).isEmpty());

    clickRow(*w, 1);
    const QString second = expectOutput(env, QStringLiteral("second.json"));
    w->toolButton(4)->trigger();
    // The second run records its own archive path, device/Photos.
    QCOMPARE(Recorder::recordedArguments(second).at(3), env.path(QStringLiteral("device/Photos")));
    // The first recorder is still running: it ends only when released.
    QVERIFY(!QFile::exists(first + QStringLiteral(".done")));
    // Once released, the first recorder can end, and both runs can stamp their items.
    Recorder::release(first);

    // Each item is stamped when its own run has written its archive.
    QTRY_COMPARE_WITH_TIMEOUT(
        env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE DATE IS NOT NULL AND ID IN (%1, %2)")
                       .arg(letters)
                       .arg(photos)),
        QStringLiteral("2"), 15000);
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestBackupItem::addedItemsAreBackedUpUnderTheirOwnRecords()
{
    Environment env;
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    env.addItem(QStringLiteral("Photos"));
    auto w = env.openWindow();
    // The editor opens modally, so its answer must be queued before the Add command (tool button
    // 2) is triggered.
    onEditor(fillAndOk(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QStringLiteral("*.doc"),
                       false));
    w->toolButton(2)->trigger();
    onEditor(
        fillAndOk(QStringLiteral("Tax 1999"), QStringLiteral("/home/u/Tax/"), QStringLiteral("*.*"), false));
    w->toolButton(2)->trigger();
    // Both added items appear next to Photos, which was added directly.
    QCOMPARE(w->lvItems->model()->rowCount(), 3);

    clickRow(*w, 1);
    const QString output = expectOutput(env, QStringLiteral("letters.json"));
    w->toolButton(4)->trigger();
    QCOMPARE(Recorder::recordedArguments(output).at(3), env.path(QStringLiteral("device/Letters")));
    const ItemListModel::Row& row = w->lvItems->model()->row(1);
    QTRY_VERIFY_WITH_TIMEOUT(!row.subItems[3].trimmed().isEmpty(), 15000);
    // Only Letters is stamped, and the catalogue's stamp matches the row's.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT APPLIC || '|' || DATE || '|' || TIME FROM Backups "
                                       "WHERE DATE IS NOT NULL")),
             QStringLiteral("Letters|") + row.subItems[3] + QLatin1Char('|') + row.subItems[4]);
    // The row's key is the catalogue ID of the record that was stamped, so the new row is tied to
    // its own record.
    QCOMPARE(
        ItemKey(env.sqlite(QStringLiteral("SELECT ID FROM Backups WHERE DATE IS NOT NULL")).toLongLong()),
        row.key);
    QVERIFY(env.endStatuses.isEmpty());
}

void TestBackupItem::noSelectedRowStartsNothing()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();
    QAbstractItemView* view = currentView(*w);
    // A click in the view's bottom-right corner hits no row and leaves the selection empty.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(view->viewport()->width() - 5, view->viewport()->height() - 5));
    QVERIFY(!w->toolButton(4)->isEnabled());
    QCOMPARE(w->lvItems->selectedRow(), -1);

    // The slot is called directly with the button's key, past the disabled button, to check that
    // the slot itself refuses to act without a row.
    w->tbToolBar_ButtonClick(QStringLiteral("Backup Item"));
    // Nothing read, stored, started or stamped.
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("PKZip")), SettingsStore::Sentinel);
    QCOMPARE(SettingsStore::GetConfig(QStringLiteral("BackupDevice")), SettingsStore::Sentinel);
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups WHERE DATE IS NULL")),
             QStringLiteral("1"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestBackupItem::backupThatCannotBeRecordedIsNotStarted_data()
{
    QTest::addColumn<bool>("deleted"); // deleted by another copy, or the catalogue read-only
    QTest::newRow("item deleted elsewhere") << true;
#ifdef Q_OS_LINUX
    // The read-only row depends on file permission bits, so it runs only on Linux.
    QTest::newRow("read-only catalogue") << false;
#endif
}

void TestBackupItem::backupThatCannotBeRecordedIsNotStarted()
{
    QFETCH(bool, deleted);
    Environment env;
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    const qint64 id = env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    // The item gets a stamp, so the test can see that a refused backup leaves it untouched.
    env.sqlite(
        QStringLiteral("UPDATE Backups SET DATE = '14/12/1999', TIME = '09:41:07' WHERE ID = %1").arg(id));
#ifdef Q_OS_LINUX
    TestUtil::PermissionBitsObeyed obeyed;
    // The read-only case is meaningful only if this process obeys permission bits, so ok() is
    // checked first.
    QVERIFY(obeyed.ok());
    if (!deleted) {
        QVERIFY(QFile::setPermissions(env.catalogue->path(), QFileDevice::ReadOwner));
        // The catalogue is reopened over the now read-only file, as the next start would open it.
        env.reopenCatalogue();
    }
#endif
    auto w = env.openWindow();
    clickRow(*w, 0);
    // The record is deleted after the window has loaded its row, so the row is still shown when
    // Backup is pressed.
    if (deleted)
        env.sqlite(QStringLiteral("DELETE FROM Backups WHERE ID = %1").arg(id));
    // Only messages raised by the Backup command are counted.
    MessageBox::clearShown();
    const QString output = expectOutput(env, QStringLiteral("letters.json"));

    w->toolButton(4)->trigger();

    // No archiver runs whose outcome could not be kept; the window says why.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Runs")), QStringLiteral("0"));
    QVERIFY(!QFile::exists(output));
    QCOMPARE(MessageBox::shown().size(), 1);
    const QString said = MessageBox::shown().constFirst().prompt;
    QVERIFY2(said.contains(QStringLiteral("Letters")) && said.contains(QStringLiteral("not backed up")) &&
                 said.contains(deleted ? QStringLiteral("no longer in the catalogue")
                                       : QStringLiteral("read-only")),
             qPrintable(said));
    if (deleted) {
        // For the deleted item, the row also leaves the list.
        QCOMPARE(w->lvItems->model()->rowCount(), 0);
    } else {
        QCOMPARE(w->lvItems->model()->row(0).subItems[3], QStringLiteral("14/12/1999"));
        QCOMPARE(w->lvItems->model()->row(0).subItems[4], QStringLiteral("09:41:07"));
        QCOMPARE(env.sqlite(QStringLiteral("SELECT DATE || ' ' || TIME FROM Backups")),
                 QStringLiteral("14/12/1999 09:41:07"));
        // Write permission is given back, so the test's folder and catalogue can be removed
        // afterwards.
        QVERIFY(
            QFile::setPermissions(env.catalogue->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QVERIFY(env.endStatuses.isEmpty());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

void TestBackupItem::keyboardOnlyBackup()
{
    Environment env;
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    env.addItem(QStringLiteral("Photos"));
    env.addItem(QStringLiteral("Letters 1999"), QStringLiteral("/home/u/Data/Letters/"),
                QStringLiteral("*.doc"));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The list's current view takes the keyboard focus when the window opens.
    QTRY_COMPARE(QApplication::focusWidget(), currentView(*w));

    // No row is selected at first, so Backup starts disabled.
    QVERIFY(!w->toolButton(4)->isEnabled());

    // The last row, reached with the keys, then Ctrl+B.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(w->lvItems->selectedRow(), 1);
    QVERIFY(w->toolButton(4)->isEnabled());
    const QString output = expectOutput(env, QStringLiteral("letters.json"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    // This item does not include subfolders, so "-rec" is absent.
    QCOMPARE(Recorder::recordedArguments(output),
             (QStringList{"-add", "-max", "-dir=root", env.path(QStringLiteral("device/Letters")),
                          "/home/u/Data/Letters/*.doc"}));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(env.endStatuses.isEmpty());
}

void TestBackupItem::batchesRunOneAfterTheOtherAndShowLive_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("groupsOffered");
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QString>("status");
    // runs lists "item:state" in the order the runs were recorded. Choosing Office backs up items
    // 1 and 3 and leaves Photos (Home) alone.
    QTest::newRow("group") << "mnuItemBackupGroup" << QStringList{"Home", "Office"} << "1:ok 3:ok"
                           << "Backing-up Group";
    QTest::newRow("all") << "mnuItemBackupAll" << QStringList{} << "1:ok 2:ok 3:ok 4:ok"
                         << "Backing-up All Items";
}

/// Back Up Group and Back Up All start the program's own command line, which runs the items one after the
/// other; the window shows each end as it comes.
void TestBackupItem::batchesRunOneAfterTheOtherAndShowLive()
{
    QFETCH(QString, command);
    QFETCH(QStringList, groupsOffered);
    QFETCH(QString, runs);
    QFETCH(QString, status);
    Environment env;
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), RecorderProgram);
    SettingsStore::SaveConfig(QStringLiteral("BackupDevice"), env.path(QStringLiteral("device")));
    env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QStringLiteral("*.*"), false,
                QStringLiteral("Office"));
    env.addItem(QStringLiteral("Photos"), QStringLiteral("/home/u/Photos/"), QStringLiteral("*.*"), false,
                QStringLiteral("Home"));
    env.addItem(QStringLiteral("Accounts"), QStringLiteral("/home/u/Accounts/"), QStringLiteral("*.*"), false,
                QStringLiteral("Office"));
    env.addItem(QStringLiteral("Music"));
    auto w = env.openWindow();
    StatusRecorder painted(*w);
    expectOutput(env, QStringLiteral("batch.json"));
    // Batches start the program's own command line, which then starts the recorder for each item.
    BackupBatch::setProgram(QStringLiteral(VOSTRAL_PROGRAM));
    ChoiceDialog::setScripted(true);
    ChoiceDialog::clearRequests();
    // The choice dialog is scripted to answer Office. Only the group command asks.
    ChoiceDialog::setNextAnswer(QStringLiteral("Office"));

    w->findChild<QAction*>(command)->trigger();
    // By the time trigger() returns, the panel has shown the batch's busy text and then Ready. The
    // runs' ends are awaited below.
    QCOMPARE(painted.painted, (QStringList{status, "Ready"}));
    if (!groupsOffered.isEmpty())
        QCOMPARE(ChoiceDialog::requests().value(0).choices, groupsOffered);
    QCOMPARE(ChoiceDialog::requests().isEmpty(), groupsOffered.isEmpty());

    // Each item's row shows its stamp once its run has ended; the others stay as they were.
    ItemListModel* model = w->lvItems->model();
    for (const QString& run : runs.split(QLatin1Char(' '))) {
        // The number before the colon serves both as the item's ID in Runs and, less one, as its
        // row. The items were added in row order into a new catalogue.
        const int row = run.section(QLatin1Char(':'), 0, 0).toInt() - 1;
        // Each run is awaited up to 30 s, because the items run one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(!model->row(row).subItems[3].trimmed().isEmpty(), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        env.sqlite(QStringLiteral("SELECT group_concat(ITEM || ':' || STATE, ' ') FROM Runs")), runs, 30000);
    // In the group run, Photos in row 1 stays unstamped.
    if (groupsOffered.contains(QStringLiteral("Home")))
        QCOMPARE(model->row(1).subItems[3], QStringLiteral(" "));
    // The self-join pairs each run with the next one by ID. A count of 0 means no run started
    // before the one before it had ended.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Runs a JOIN Runs b ON b.ID = a.ID + 1 "
                                       "WHERE b.STARTED < a.ENDED")),
             QStringLiteral("0"));
    // The batch program and the dialog's scripting are reset, so later tests start the default
    // batch program and see real choice dialogs.
    BackupBatch::setProgram(QString());
    ChoiceDialog::setScripted(false);
}

QTEST_MAIN(TestBackupItem)
#include "TestBackupItem.moc"
