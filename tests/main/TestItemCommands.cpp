// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "item/ItemData.h"
#include "main/ItemListView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

using MainWindowFixture::Environment;
using MainWindowFixture::fillAndOk;
using MainWindowFixture::onEditor;

namespace {

// Casts whatever view the list shows now to an item view. The list can switch views (the
// double-click test runs in two modes), so the helpers ask for it on every call instead of keeping
// one. Callers use the result without a null check, so the current view must be an item view.
QAbstractItemView* currentView(const frmMain& w)
{
    return qobject_cast<QAbstractItemView*>(w.lvItems->currentView());
}

// Returns the centre of column 0 of the row, in viewport coordinates, which is what the QTest
// mouse calls take when they are given the viewport. The point is only useful if the row is laid
// out inside the visible area.
QPoint rowPoint(const frmMain& w, int row)
{
    QAbstractItemView* view = currentView(w);
    return view->visualRect(w.lvItems->model()->index(row, 0)).center();
}

/// A real click on a row, as the user selects it.
void clickRow(frmMain& w, int row)
{
    QTest::mouseClick(currentView(w)->viewport(), Qt::LeftButton, {}, rowPoint(w, row));
}

// Collects every row's key in model order. Tests compare the result with lists of ItemKey(id), so
// both the number of rows and their order are checked.
QStringList keys(const frmMain& w)
{
    QStringList result;
    for (int i = 0; i < w.lvItems->model()->rowCount(); ++i)
        result << w.lvItems->model()->row(i).key;
    return result;
}

/// A record as "APPLIC|PATH|MASK|GROUP|DATE|TIME|SUBS", with <null> for a field without value.
QString record(const Environment& env, qint64 id)
{
    // IFNULL tells NULL apart from an empty string: an empty GROUP shows as nothing between the
    // bars, a NULL one as <null>. GROUP is quoted because it is an SQL keyword. For an ID with no
    // record the result is empty, which the delete checks rely on.
    return env.sqlite(
        QStringLiteral("SELECT IFNULL(APPLIC,'<null>'), IFNULL(PATH,'<null>'), "
                       "IFNULL(MASK,'<null>'), IFNULL(\"GROUP\",'<null>'), IFNULL(DATE,'<null>'), "
                       "IFNULL(TIME,'<null>'), SUBS FROM Backups WHERE ID=%1")
            .arg(id));
}

// The values text goes into VALUES unchanged, so callers quote their strings and write NULL
// themselves. A failed insert is only logged, and the ID is then read back as MAX(ID). This
// assumes the newest record has the highest ID, and after a failure it returns the previous
// maximum.
qint64 insertRecord(const Environment& env, const QString& values)
{
    const QString error = env.sqlite(
        QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS) VALUES (%1)")
            .arg(values));
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return env.sqlite(QStringLiteral("SELECT MAX(ID) FROM Backups")).toLongLong();
}

} // namespace

/// Add, edit and delete on the main window, with the real item editor answered as the user would.
class TestItemCommands : public QObject
{
    Q_OBJECT

private slots:
    // Every test needs the fixture's temporary home and the sqlite3 command. A failure here stops
    // QtTest from running any test function.
    void initTestCase();

    void addWithOkStoresRowAndRecord();
    void itemSharingAnArchiveIsTold();
    void cancelledAddLeavesNothing_data();
    void cancelledAddLeavesNothing();
    void editWithOkRewritesTheRecordButNotItsStamp();
    void editWithCancelChangesNothing_data();
    void editWithCancelChangesNothing();
    void editOfBlankPathStoresTheBlank();
    void deleteAnsweredNoThenYes();
    void deletePromptIsARealMessageBox();
    void doubleClickEditsThatRow_data();
    void doubleClickEditsThatRow();
    void commandsWithoutSelectedRowDoNothing();
    void placeholderKeyNeverCollides();
    void changeOfItemDeletedElsewhere_data();
    void changeOfItemDeletedElsewhere();
#ifdef Q_OS_LINUX
    // The two Linux-only tests depend on file permission bits being enforced. Each test checks
    // this with PermissionBitsObeyed before it changes any permission.
    void readOnlyCatalogueRefusesChanges_data();
    void readOnlyCatalogueRefusesChanges();
    void catalogueTurnedReadOnlyKeepsWhatWasTyped_data();
    void catalogueTurnedReadOnlyKeepsWhatWasTyped();
#endif
};

void TestItemCommands::initTestCase()
{
    QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
}

// Adds through toolbar button 2 and checks the editor's caption, owner and starting contents, then
// the new row, its record and the selection. A second add, an edit and a delete follow, each
// reaching only its own record. The keys must also survive a restart.
void TestItemCommands::addWithOkStoresRowAndRecord()
{
    Environment env;
    // The existing item's ID is kept so the test can check that new IDs are larger and that keys
    // stay in insertion order.
    const qint64 existing = env.addItem(QStringLiteral("Photos"), QStringLiteral("/home/u/Photos/"));
    auto w = env.openWindow();

    QString statusWhileOpen;
    // onEditor installs a handler that runs while the modal editor is open. The returned object
    // records what the editor showed: caption, owner, the six texts and the subfolder box. Reading
    // the status panel from inside the handler captures it while the command is still running.
    auto seen = onEditor([&](frmItem& editor) {
        statusWhileOpen = w->panelText(1);
        fillAndOk(QStringLiteral("Letters"), QStringLiteral("/home/u/Data/Letters/"), QStringLiteral("*.doc"),
                  true)(editor);
    });
    // Triggering runs the whole command, modal editor included, before it returns. That is why the
    // checks right after it already see the stored result.
    w->toolButton(2)->trigger();
    QVERIFY(seen->opened);
    QCOMPARE(seen->caption, QStringLiteral("Vostral v2.0 Add Item"));
    QCOMPARE(seen->owner, static_cast<QWidget*>(w.get()));
    // A new item opens with only a default name and the *.* mask. The six boxes follow the
    // record's fields: name, path, mask, group, date, time.
    const std::array<QString, 6> fresh = {
        QStringLiteral("New Item"), QString(), QStringLiteral("*.*"), QString(), QString(), QString()};
    QCOMPARE(seen->texts, fresh);
    QVERIFY(!seen->subFolders);
    QCOMPARE(statusWhileOpen, QStringLiteral("Add Item"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));

    ItemListModel* model = w->lvItems->model();
    QCOMPARE(model->rowCount(), 2);
    const qint64 first = env.sqlite(QStringLiteral("SELECT MAX(ID) FROM Backups")).toLongLong();
    QVERIFY(first > existing);
    QCOMPARE(model->row(1).key, ItemKey(first));
    QCOMPARE(model->row(1).text, QStringLiteral("Letters"));
    // The row's sub-items are path, mask, group, date, time and the subfolder flag as text. The
    // flag reads Yes because fillAndOk was given true.
    const std::array<QString, 6> shown = {QStringLiteral("/home/u/Data/Letters/"),
                                          QStringLiteral("*.doc"),
                                          QString(),
                                          QString(),
                                          QString(),
                                          QStringLiteral("Yes")};
    QCOMPARE(model->row(1).subItems, shown);
    // The checked subfolder box is stored as SUBS 1 and the untouched group as an empty string.
    // DATE and TIME stay NULL.
    QCOMPARE(record(env, first), QStringLiteral("Letters|/home/u/Data/Letters/|*.doc||<null>|<null>|1"));
    // The added row stays selected, ready for the commands.
    QCOMPARE(w->lvItems->selectedRow(), 1);
    // Buttons 1, 3 and 4 are enabled because the added row stays selected.
    for (int i : {1, 3, 4})
        QVERIFY(w->toolButton(i)->isEnabled());

    // A second add in the same run.
    onEditor(fillAndOk(QStringLiteral("Tax 1999"), QStringLiteral("/home/u/Tax/"), QStringLiteral("-*.tmp"),
                       false));
    w->toolButton(2)->trigger();
    QCOMPARE(model->rowCount(), 3);
    const qint64 second = env.sqlite(QStringLiteral("SELECT MAX(ID) FROM Backups")).toLongLong();
    QVERIFY(second > first);
    // The three keys come back in insertion order, each built from its own record's ID.
    QCOMPARE(keys(*w), (QStringList{ItemKey(existing), ItemKey(first), ItemKey(second)}));
    QCOMPARE(record(env, second), QStringLiteral("Tax 1999|/home/u/Tax/|-*.tmp||<null>|<null>|0"));

    // Edit and delete of the new rows reach their own records.
    clickRow(*w, 1);
    QCOMPARE(w->lvItems->selectedRow(), 1);
    onEditor([](frmItem& editor) {
        editor.Text1[0]->setText(QStringLiteral("Letters 2000"));
        editor.Command1->click();
    });
    w->toolButton(1)->trigger();
    QCOMPARE(record(env, first), QStringLiteral("Letters 2000|/home/u/Data/Letters/|*.doc||<null>|<null>|1"));
    QCOMPARE(record(env, second), QStringLiteral("Tax 1999|/home/u/Tax/|-*.tmp||<null>|<null>|0"));

    clickRow(*w, 2);
    // The scripted answer is used by the next prompt, here the delete confirmation.
    MessageBox::setNextAnswer(MessageBox::Yes);
    w->toolButton(3)->trigger();
    // record() returns an empty string once the ID is gone.
    QCOMPARE(record(env, second), QString());
    QCOMPARE(keys(*w), (QStringList{ItemKey(existing), ItemKey(first)}));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups")), QStringLiteral("2"));

    // The next start shows the added item with the same key.
    auto next = env.openWindow();
    QCOMPARE(keys(*next), (QStringList{ItemKey(existing), ItemKey(first)}));
    QCOMPARE(next->lvItems->model()->row(1).text, QStringLiteral("Letters 2000"));
    QVERIFY(env.endStatuses.isEmpty());
}

/// The ways to leave the editor without confirming it.
static void addWaysToCancel()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestItemCommands::cancelledAddLeavesNothing_data()
{
    // The close box acts as Cancel, so an item that skipped the checks is never stored.
    addWaysToCancel();
}

void TestItemCommands::cancelledAddLeavesNothing()
{
    QFETCH(QString, how);
    Environment env;
    env.addItem(QStringLiteral("Photos"));
    auto w = env.openWindow();
    const QStringList before = keys(*w);

    // A name and path are typed before cancelling, so the test proves real input is thrown away,
    // not just an empty form.
    auto seen = onEditor([how](frmItem& editor) {
        editor.Text1[0]->setText(QStringLiteral("Letters"));
        editor.Text1[1]->setText(QStringLiteral("/home/u/Letters/"));
        if (how == QLatin1String("cancel"))
            editor.Command2->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&editor, Qt::Key_Escape);
        else
            editor.close();
    });
    w->toolButton(2)->trigger();
    QVERIFY(seen->opened);
    // The editor's global ItemCancelled flag must be set for each of the three ways out.
    QVERIFY(ItemCancelled);
    QCOMPARE(keys(*w), before);
    // Still only the one record from before the add.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups")), QStringLiteral("1"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));

    // A later add with OK still stores its item.
    onEditor(fillAndOk(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QString(), false));
    w->toolButton(2)->trigger();
    QCOMPARE(w->lvItems->model()->rowCount(), 2);
    // ORDER BY ID DESC LIMIT 1 picks the newest record.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT APPLIC, MASK FROM Backups ORDER BY ID DESC LIMIT 1")),
             QStringLiteral("Letters|*.*"));
    QVERIFY(env.endStatuses.isEmpty());
}

// The archive's name is the first word of the item's name plus .zip, so Work photos and Work notes
// share Work.zip. The editor reports this in one message. The scripted answer accepts it and the
// item is stored.
void TestItemCommands::itemSharingAnArchiveIsTold()
{
    Environment env;
    env.addItem(QStringLiteral("Work notes"), QStringLiteral("/home/u/Notes/"));
    auto w = env.openWindow();
    // A new item whose name begins with the same word: the editor says whose archive it shares.
    onEditor(fillAndOk(QStringLiteral("Work photos"), QStringLiteral("/home/u/Photos/"),
                       QStringLiteral("*.*"), false));
    w->toolButton(2)->trigger();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::shown().constFirst().prompt.startsWith(
                 QStringLiteral("Work photos backs up into Work.zip, which Work notes also uses.")),
             qPrintable(MessageBox::shown().constFirst().prompt));
    // Accepted (the scripted Yes): the item is stored.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT count(*) FROM Backups WHERE APPLIC = 'Work photos'")),
             QStringLiteral("1"));

    // An edit that keeps the archive's name asks nothing; the item is not compared with itself.
    MessageBox::clearShown();
    // Row 1 is Work photos, added after Work notes.
    clickRow(*w, 1);
    onEditor([](frmItem& editor) {
        editor.Text1[2]->setText(QStringLiteral("*.jpg"));
        editor.Command1->click();
    });
    w->toolButton(1)->trigger();
    // The message argument is built even when the check passes. value(0) returns a default entry
    // on an empty list where constFirst could not be used.
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::shown().value(0).prompt));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT MASK FROM Backups WHERE APPLIC = 'Work photos'")),
             QStringLiteral("*.jpg"));
}

// The record is inserted with a group and a backup stamp. The edit changes the name and mask,
// types a new date and time and checks the subfolder box. The name, mask and SUBS change, but the
// stamp stays in both the row and the record.
void TestItemCommands::editWithOkRewritesTheRecordButNotItsStamp()
{
    Environment env;
    env.addItem(QStringLiteral("Photos"));
    // Inserted directly because addItem gives no way to set group, date or time.
    const qint64 id = insertRecord(
        env, QStringLiteral("'Letters', '/home/u/Letters/', '*.doc', 'Office', '14/12/1999', '09:41:07', 0"));
    auto w = env.openWindow();
    clickRow(*w, 1);

    QString statusWhileOpen;
    auto seen = onEditor([&](frmItem& editor) {
        statusWhileOpen = w->panelText(1);
        editor.Text1[0]->setText(QStringLiteral("Letters 2000"));
        editor.Text1[2]->setText(QStringLiteral("*.txt"));
        editor.Text1[4]->setText(QStringLiteral("01/01/2000"));
        editor.Text1[5]->setText(QStringLiteral("10:00:00"));
        editor.Check1->setChecked(true);
        editor.Command1->click();
    });
    w->toolButton(1)->trigger();
    QCOMPARE(seen->caption, QStringLiteral("Vostral v2.0 Edit Item"));
    QCOMPARE(seen->owner, static_cast<QWidget*>(w.get()));
    // The editor loads every field of the record into the six boxes, in record order.
    const std::array<QString, 6> loaded = {QStringLiteral("Letters"),    QStringLiteral("/home/u/Letters/"),
                                           QStringLiteral("*.doc"),      QStringLiteral("Office"),
                                           QStringLiteral("14/12/1999"), QStringLiteral("09:41:07")};
    QCOMPARE(seen->texts, loaded);
    QVERIFY(!seen->subFolders);
    QCOMPARE(statusWhileOpen, QStringLiteral("Edit Item"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));

    const ItemListModel::Row& row = w->lvItems->model()->row(1);
    QCOMPARE(row.text, QStringLiteral("Letters 2000"));
    // The date and time boxes take no typing; whatever they hold, the row keeps the stamp it has, as the
    // record does: only a backup writes them.
    const std::array<QString, 6> shown = {QStringLiteral("/home/u/Letters/"), QStringLiteral("*.txt"),
                                          QStringLiteral("Office"),           QStringLiteral("14/12/1999"),
                                          QStringLiteral("09:41:07"),         QStringLiteral("Yes")};
    QCOMPARE(row.subItems, shown);
    // SUBS becomes 1 from the checked box, while DATE and TIME keep their earlier values.
    QCOMPARE(record(env, id),
             QStringLiteral("Letters 2000|/home/u/Letters/|*.txt|Office|14/12/1999|09:41:07|1"));
    // A fresh window reads the stamp back from the catalogue, showing it was never overwritten.
    auto next = env.openWindow();
    QCOMPARE(next->lvItems->model()->row(1).subItems[3], QStringLiteral("14/12/1999"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestItemCommands::editWithCancelChangesNothing_data()
{
    addWaysToCancel();
}

// The handler changes the name, the date box and the subfolder box before leaving. After any of
// the three ways out, the row and the record must equal their earlier state.
void TestItemCommands::editWithCancelChangesNothing()
{
    QFETCH(QString, how);
    Environment env;
    const qint64 id = insertRecord(
        env, QStringLiteral("'Letters', '/home/u/Letters/', '*.doc', NULL, '14/12/1999', '09:41:07', 1"));
    auto w = env.openWindow();
    // A copy, not a reference, so the comparison does not depend on the model keeping the same row
    // object.
    const ItemListModel::Row before = w->lvItems->model()->row(0);
    const QString stored = record(env, id);
    clickRow(*w, 0);

    onEditor([how](frmItem& editor) {
        editor.Text1[0]->setText(QStringLiteral("Changed"));
        editor.Text1[4]->setText(QStringLiteral("01/01/2000"));
        editor.Check1->setChecked(false);
        if (how == QLatin1String("cancel"))
            editor.Command2->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&editor, Qt::Key_Escape);
        else
            editor.close();
    });
    w->toolButton(1)->trigger();
    const ItemListModel::Row& after = w->lvItems->model()->row(0);
    QCOMPARE(after.key, before.key);
    QCOMPARE(after.text, before.text);
    QCOMPARE(after.subItems, before.subItems);
    // The whole record text is compared, including the NULL group and the stamp.
    QCOMPARE(record(env, id), stored);
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

// A record with NULL path and group lists those cells as a single space. The editor shows the path
// the same way. An OK with no changes writes the spaces back into PATH and GROUP and raises no
// message. DATE and TIME remain NULL.
void TestItemCommands::editOfBlankPathStoresTheBlank()
{
    Environment env;
    const qint64 id = insertRecord(env, QStringLiteral("'Letters', NULL, '*.doc', NULL, NULL, NULL, 0"));
    auto w = env.openWindow();
    QCOMPARE(w->lvItems->model()->row(0).subItems[0], QStringLiteral(" "));
    clickRow(*w, 0);
    auto seen = onEditor([](frmItem& editor) { editor.Command1->click(); });
    w->toolButton(1)->trigger();
    QCOMPARE(seen->texts[1], QStringLiteral(" "));
    QVERIFY(MessageBox::shown().isEmpty());
    // The row's blanks go to the record; date and time stay without value.
    QCOMPARE(record(env, id), QStringLiteral("Letters| |*.doc| |<null>|<null>|0"));
}

// Deleting the middle row: No keeps everything and Yes removes only that row and its record. Shown
// prompts add up across commands, hence the counts 1 and then 2.
void TestItemCommands::deleteAnsweredNoThenYes()
{
    Environment env;
    const qint64 letters = env.addItem(QStringLiteral("Letters"));
    const qint64 tax = env.addItem(QStringLiteral("Tax 1999"));
    const qint64 photos = env.addItem(QStringLiteral("Photos"));
    auto w = env.openWindow();
    clickRow(*w, 1);

    MessageBox::setNextAnswer(MessageBox::No);
    w->toolButton(3)->trigger();
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown prompt = MessageBox::shown().constFirst();
    // The prompt names the item by the row's text.
    QCOMPARE(prompt.prompt, QStringLiteral("Delete Tax 1999 - are you sure?"));
    QCOMPARE(prompt.title, QStringLiteral("Confirm Deletion"));
    QCOMPARE(prompt.buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(prompt.icon, MessageBox::Icon::Critical);
    QCOMPARE(keys(*w), (QStringList{ItemKey(letters), ItemKey(tax), ItemKey(photos)}));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups")), QStringLiteral("3"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));

    MessageBox::setNextAnswer(MessageBox::Yes);
    w->toolButton(3)->trigger();
    QCOMPARE(MessageBox::shown().size(), 2);
    QCOMPARE(keys(*w), (QStringList{ItemKey(letters), ItemKey(photos)}));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT GROUP_CONCAT(APPLIC) FROM Backups ORDER BY ID")),
             QStringLiteral("Letters,Photos"));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    // The selected row is gone, and with it the commands that need one.
    QCOMPARE(w->lvItems->selectedRow(), -1);
    for (int i : {1, 3, 4})
        QVERIFY(!w->toolButton(i)->isEnabled());
    QVERIFY(env.endStatuses.isEmpty());
}

// Unscripted, the delete prompt is a real QMessageBox. The single-shot timer runs inside the modal
// box's event loop, reads the box's text, title, icon, buttons, default and status, then clicks
// No. If no message box is active the values stay at their initial state and the checks fail.
void TestItemCommands::deletePromptIsARealMessageBox()
{
    Environment env;
    env.addItem(QStringLiteral("Tax 1999"));
    auto w = env.openWindow();
    clickRow(*w, 0);
    MessageBox::setScripted(false);

    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString statusWhileOpen;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        defaultButton = box->standardButton(box->defaultButton());
        statusWhileOpen = w->panelText(1);
        box->button(QMessageBox::No)->click();
    });
    w->toolButton(3)->trigger();
    // Scripting is turned back on before any check, so a failing check cannot leave the following
    // tests with real prompts.
    MessageBox::setScripted(true);
    QCOMPARE(text, QStringLiteral("Delete Tax 1999 - are you sure?"));
    QCOMPARE(title, QStringLiteral("Confirm Deletion"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes is the default button, so Enter would confirm the deletion.
    QCOMPARE(defaultButton, QMessageBox::Yes);
    QCOMPARE(statusWhileOpen, QStringLiteral("Delete Item"));
    QCOMPARE(w->lvItems->model()->rowCount(), 1);
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups")), QStringLiteral("1"));
}

// Two view modes, written as the ViewMode setting. The double-click must reach the right row in
// both layouts.
void TestItemCommands::doubleClickEditsThatRow_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("large icons") << 0;
    QTest::newRow("details") << 3;
}

void TestItemCommands::doubleClickEditsThatRow()
{
    QFETCH(int, mode);
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    const qint64 tax = env.addItem(QStringLiteral("Tax 1999"), QStringLiteral("/home/u/Tax/"));
    env.addItem(QStringLiteral("Photos"));
    // Written before openWindow, so the window starts in this view.
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                QString::number(mode));
    auto w = env.openWindow();
    // The row must stand in the visible part of the list.
    QVERIFY(currentView(*w)->viewport()->rect().contains(rowPoint(*w, 1)));

    auto seen = onEditor([](frmItem& editor) {
        editor.Text1[0]->setText(QStringLiteral("Tax 2000"));
        editor.Command1->click();
    });
    // The double-click goes to the viewport at row 1's centre. QTRY_ keeps processing events until
    // the editor has run, in case the edit starts after the click event returns.
    QTest::mouseDClick(currentView(*w)->viewport(), Qt::LeftButton, {}, rowPoint(*w, 1));
    QTRY_VERIFY(seen->opened);
    QCOMPARE(seen->caption, QStringLiteral("Vostral v2.0 Edit Item"));
    QCOMPARE(seen->texts[0], QStringLiteral("Tax 1999"));
    QTRY_COMPARE(w->lvItems->model()->row(1).text, QStringLiteral("Tax 2000"));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT APPLIC FROM Backups WHERE ID=%1").arg(tax)),
             QStringLiteral("Tax 2000"));
    // Only the clicked row's record changes. The others keep their names and order.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT GROUP_CONCAT(APPLIC) FROM Backups ORDER BY ID")),
             QStringLiteral("Letters,Tax 2000,Photos"));
    for (int i : {1, 3, 4})
        QVERIFY(w->toolButton(i)->isEnabled());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());
}

// Two rows, a click on empty space, then Edit and Delete called directly by caption. Without a
// selected row no editor or prompt appears and nothing changes. The same holds after a deletion
// has cleared the selection.
void TestItemCommands::commandsWithoutSelectedRowDoNothing()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    env.addItem(QStringLiteral("Tax 1999"));
    auto w = env.openWindow();
    // A click on the empty area selects nothing, so the commands stay disabled; run anyway, they do
    // nothing.
    QAbstractItemView* view = currentView(*w);
    // The point 5 pixels inside the bottom-right corner lies below the two rows, so it selects
    // nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(view->viewport()->width() - 5, view->viewport()->height() - 5));
    QVERIFY(!w->toolButton(1)->isEnabled());
    QCOMPARE(w->lvItems->selectedRow(), -1);

    auto seen = onEditor([](frmItem& editor) { editor.Command2->click(); });
    // Called by caption to get past the disabled buttons.
    w->tbToolBar_ButtonClick(QStringLiteral("Edit Item"));
    w->tbToolBar_ButtonClick(QStringLiteral("Delete Item"));
    // An editor would have been shown, modally, before the command returned.
    QVERIFY(!seen->opened);
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QCOMPARE(w->lvItems->model()->rowCount(), 2);
    QCOMPARE(env.sqlite(QStringLiteral("SELECT COUNT(*) FROM Backups")), QStringLiteral("2"));

    // After a deletion no row is selected any more: a second Delete asks nothing.
    clickRow(*w, 0);
    w->toolButton(3)->trigger();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(w->lvItems->model()->rowCount(), 1);
    QCOMPARE(w->lvItems->selectedRow(), -1);
    w->tbToolBar_ButtonClick(QStringLiteral("Delete Item"));
    w->tbToolBar_ButtonClick(QStringLiteral("Edit Item"));
    QVERIFY(!seen->opened);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(w->lvItems->model()->rowCount(), 1);
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());
}

// A record with ID 999 is listed as I999. While the add's editor is open, the list holds a second,
// temporary row whose key must differ from every real key. Cancelling removes it. An OK stores the
// record with the next ID, 1000, listed as I1000.
void TestItemCommands::placeholderKeyNeverCollides()
{
    Environment env;
    // env.sqlite returns an empty string when the statement succeeds.
    QCOMPARE(env.sqlite(QStringLiteral("INSERT INTO Backups (ID, APPLIC, PATH, MASK, SUBS) "
                                       "VALUES (999, 'Old', '/home/u/Old/', '*.*', 0)")),
             QString());
    auto w = env.openWindow();
    QCOMPARE(keys(*w), QStringList{QStringLiteral("I999")});

    QStringList keysWhileOpen;
    onEditor([&](frmItem& editor) {
        keysWhileOpen = keys(*w);
        editor.Command2->click();
    });
    w->toolButton(2)->trigger();
    // The temporary row for the new item exists only while the editor is open.
    QCOMPARE(keysWhileOpen.size(), 2);
    QCOMPARE(keysWhileOpen.at(0), QStringLiteral("I999"));
    QVERIFY(keysWhileOpen.at(1) != QLatin1String("I999"));
    QCOMPARE(keys(*w), QStringList{QStringLiteral("I999")});
    QCOMPARE(w->lvItems->model()->row(0).text, QStringLiteral("Old"));

    onEditor(fillAndOk(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QStringLiteral("*.*"),
                       false));
    w->toolButton(2)->trigger();
    QCOMPARE(keys(*w), (QStringList{QStringLiteral("I999"), QStringLiteral("I1000")}));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT ID, APPLIC FROM Backups ORDER BY ID")),
             QStringLiteral("999|Old\n1000|Letters"));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestItemCommands::changeOfItemDeletedElsewhere_data()
{
    // Three cases: an edit the user re-adds after learning the record is gone, an edit given up,
    // and a delete. records is the APPLIC and DATE output joined by bars and lines.
    QTest::addColumn<int>("button");      // 1 edit, 3 delete
    QTest::addColumn<int>("answer");      // to the window's question once the record is found gone
    QTest::addColumn<QString>("records"); // what the catalogue holds afterwards
    QTest::addColumn<QStringList>("names");
    QTest::newRow("edit, added again") << 1 << int(MessageBox::Yes) << "Photos|<null>\nLetters 2|<null>"
                                       << QStringList{"Photos", "Letters 2"};
    QTest::newRow("edit, given up") << 1 << int(MessageBox::No) << "Photos|<null>" << QStringList{"Photos"};
    QTest::newRow("delete") << 3 << int(MessageBox::Ok) << "Photos|<null>" << QStringList{"Photos"};
}

// Letters gets a stamp so the test can show that a re-added record does not inherit it.
void TestItemCommands::changeOfItemDeletedElsewhere()
{
    QFETCH(int, button);
    QFETCH(int, answer);
    QFETCH(QString, records);
    QFETCH(QStringList, names);
    Environment env;
    env.addItem(QStringLiteral("Photos"));
    const qint64 id = env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    env.sqlite(
        QStringLiteral("UPDATE Backups SET DATE = '14/12/1999', TIME = '09:41:07' WHERE ID = %1").arg(id));
    auto w = env.openWindow();
    clickRow(*w, 1);
    // Another copy of the program deletes the item while this one still lists it.
    env.sqlite(QStringLiteral("DELETE FROM Backups WHERE ID = %1").arg(id));

    // The edit case needs the editor filled and confirmed. The delete case first answers Yes to
    // "are you sure?".
    if (button == 1) {
        onEditor(fillAndOk(QStringLiteral("Letters 2"), QStringLiteral("/home/u/L2/"),
                           QStringLiteral("*.txt"), true));
    } else {
        MessageBox::setNextAnswer(MessageBox::Yes); // "are you sure?"
    }
    // Queued after any earlier answer, so this answer goes to the prompt about the missing record.
    MessageBox::setNextAnswer(answer);
    w->toolButton(button)->trigger();

    QVERIFY(env.endStatuses.isEmpty());
    QVERIFY(!MessageBox::shown().isEmpty());
    // The last prompt is the one about the missing record, naming the item.
    const MessageBox::Shown said = MessageBox::shown().constLast();
    QVERIFY2(said.prompt.contains(QStringLiteral("Letters")) &&
                 said.prompt.contains(QStringLiteral("no longer in the catalogue")),
             qPrintable(said.prompt));
    // In the re-added case the new record's DATE is NULL: the old stamp is not carried over.
    QCOMPARE(env.sqlite(QStringLiteral("SELECT APPLIC, IFNULL(DATE, '<null>') FROM Backups ORDER BY ID")),
             records);
    // The list holds exactly the records of the catalogue.
    QStringList listed;
    for (int i = 0; i < w->lvItems->model()->rowCount(); ++i)
        listed << w->lvItems->model()->row(i).text;
    QCOMPARE(listed, names);
    // Only the "edit, added again" case lists two items.
    if (names.size() == 2) {
        const qint64 added = env.sqlite(QStringLiteral("SELECT MAX(ID) FROM Backups")).toLongLong();
        // The re-added record gets a new ID, not the deleted one.
        QVERIFY(added != id);
        QCOMPARE(record(env, added), QStringLiteral("Letters 2|/home/u/L2/|*.txt||<null>|<null>|1"));
        const ItemListModel::Row& row = w->lvItems->model()->row(1);
        QCOMPARE(row.key, ItemKey(added));
        // Its row shows what its record holds: no backup yet.
        QCOMPARE(row.subItems[3], QStringLiteral(" "));
        QCOMPARE(row.subItems[4], QStringLiteral(" "));
    }
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}

#ifdef Q_OS_LINUX
void TestItemCommands::readOnlyCatalogueRefusesChanges_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("edit") << 1;
    QTest::newRow("add") << 2;
    QTest::newRow("delete") << 3;
}

// The catalogue file is made readable only and reopened. Add, Edit and Delete must all refuse
// before any editor or confirmation appears, with one message naming the file's native path. The
// file's hash must not change.
void TestItemCommands::readOnlyCatalogueRefusesChanges()
{
    QFETCH(int, button);
    Environment env;
    const qint64 id = env.addItem(QStringLiteral("Letters"));
    const QString file = env.catalogue->path();
    TestUtil::PermissionBitsObeyed obeyed;
    QVERIFY(obeyed.ok());
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    // Reopening makes the program see the file's new permissions.
    env.reopenCatalogue();
    // The hash is taken before the window opens. Comparing it afterwards shows nothing was written
    // to the file, not even on opening.
    const QByteArray before = TestUtil::fileHash(file);
    auto w = env.openWindow();
    clickRow(*w, 0);

    // The handler would fill and confirm, but seen->opened shows the editor never appeared.
    auto seen =
        onEditor(fillAndOk(QStringLiteral("Changed"), QStringLiteral("/x/"), QStringLiteral("*.*"), true));
    w->toolButton(button)->trigger();

    QVERIFY(!seen->opened);
    QCOMPARE(MessageBox::shown().size(), 1);
    const QString said = MessageBox::shown().constFirst().prompt;
    QVERIFY2(said.contains(QStringLiteral("can only be read")) &&
                 said.contains(QStringLiteral("read-only")) && said.contains(QDir::toNativeSeparators(file)),
             qPrintable(said));
    QCOMPARE(keys(*w), QStringList{ItemKey(id)});
    QCOMPARE(w->lvItems->model()->row(0).text, QStringLiteral("Letters"));
    QCOMPARE(TestUtil::fileHash(file), before);
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void TestItemCommands::catalogueTurnedReadOnlyKeepsWhatWasTyped_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("retry"); // the user makes the folder writable and tries again
    QTest::addColumn<QString>("records");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("add, stored on retry") << 2 << true << "Letters\nTyped" << QStringList{"Letters", "Typed"};
    QTest::newRow("add, given up") << 2 << false << "Letters" << QStringList{"Letters"};
    QTest::newRow("edit, stored on retry") << 1 << true << "Typed" << QStringList{"Typed"};
    QTest::newRow("edit, given up") << 1 << false << "Letters" << QStringList{"Letters"};
}

// The folder, not the file, becomes read-only after the window opens. The refusal therefore comes
// only when the change is written, after the editor was confirmed. One prompt offers Try again.
// Yes with the folder writable again stores the typed values. No leaves the catalogue and the list
// as they were.
void TestItemCommands::catalogueTurnedReadOnlyKeepsWhatWasTyped()
{
    QFETCH(int, button);
    QFETCH(bool, retry);
    QFETCH(QString, records);
    QFETCH(QStringList, names);
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();
    clickRow(*w, 0);

    // The catalogue's folder becomes read-only while the program runs.
    TestUtil::PermissionBitsObeyed obeyed;
    QVERIFY(obeyed.ok());
    // The folder's permissions are saved so they can be restored.
    const QFileDevice::Permissions writable = QFile::permissions(env.folder());
    // Without the write bit the folder can still be listed and entered, but no file can be created
    // in it.
    QVERIFY(QFile::setPermissions(env.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QStringList asked;
    if (retry) {
        // The first answer is Yes after the user has made the folder writable again.
        MessageBox::setAnswerer([&](const MessageBox::Shown& shown) {
            asked << shown.prompt;
            QFile::setPermissions(env.folder(), writable);
            return int(MessageBox::Yes);
        });
    } else {
        MessageBox::setAnswerer([&](const MessageBox::Shown& shown) {
            asked << shown.prompt;
            return int(MessageBox::No);
        });
    }
    onEditor(fillAndOk(QStringLiteral("Typed"), QStringLiteral("/t/"), QStringLiteral("*.t"), true));
    w->toolButton(button)->trigger();
    // Restored before any check, so a failing check does not leave the folder read-only.
    QVERIFY(QFile::setPermissions(env.folder(), writable));

    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.constFirst().contains(QStringLiteral("read-only")) &&
                 asked.constFirst().contains(QStringLiteral("Try again")),
             qPrintable(asked.constFirst()));
    QCOMPARE(env.sqlite(QStringLiteral("SELECT APPLIC FROM Backups ORDER BY ID")), records);
    QStringList listed;
    for (int i = 0; i < w->lvItems->model()->rowCount(); ++i)
        listed << w->lvItems->model()->row(i).text;
    QCOMPARE(listed, names);
    // After a retry, the last row's key matches the ID of the record named Typed. If the user
    // gives up, row 0 still shows the path it had before, not the typed /t/.
    if (retry)
        QCOMPARE(
            w->lvItems->model()->row(names.size() - 1).key,
            ItemKey(
                env.sqlite(QStringLiteral("SELECT ID FROM Backups WHERE APPLIC = 'Typed'")).toLongLong()));
    else
        QCOMPARE(w->lvItems->model()->row(0).subItems[0], QStringLiteral("/home/u/Data/"));
    QVERIFY(env.endStatuses.isEmpty());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
}
#endif

// QTEST_MAIN creates the application and runs the private slots in declaration order, each _data
// function feeding the slot of the same name. The .moc include is needed because a Q_OBJECT class
// is defined in this .cpp file.
QTEST_MAIN(TestItemCommands)
#include "TestItemCommands.moc"
