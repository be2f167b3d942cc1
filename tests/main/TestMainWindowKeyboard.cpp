// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "main/ItemListView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using MainWindowFixture::Environment;
using MainWindowFixture::onEditor;

namespace {

/// The widget that takes the keys, once the active window has given it the focus.
QWidget* focusWidget()
{
    [] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() && QApplication::focusWidget() &&
                                     QApplication::focusWidget()->window() == QApplication::activeWindow(),
                                 5000);
    }();
    return QApplication::focusWidget();
}

/// A key press on whatever has the focus, as the user makes it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (QWidget* focus = focusWidget())
        QTest::keyClick(focus, Qt::Key(key), modifiers);
}

/// A key press in a dialog, on the control that has the dialog's focus.
void pressIn(QWidget* dialog, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key(key), modifiers);
}

void typeIn(QWidget* dialog, const QString& text)
{
    QTest::keyClicks(dialog->focusWidget() ? dialog->focusWidget() : dialog, text);
}

/// What the window manager does once a dialog has closed: it gives the focus back to the window under it,
/// which passes it on to the control that had it.
void windowManagerActivates(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

QString record(const Environment& env, const QString& where)
{
    return env.sqlite(
        QStringLiteral("SELECT APPLIC || '|' || PATH || '|' || MASK || '|' || SUBS FROM Backups "
                       "WHERE %1")
            .arg(where));
}

QAbstractItemView* currentView(const frmMain& w)
{
    return qobject_cast<QAbstractItemView*>(w.lvItems->currentView());
}

bool commandsEnabled(const frmMain& w)
{
    return w.toolButton(1)->isEnabled() && w.toolButton(3)->isEnabled() && w.toolButton(4)->isEnabled();
}

bool commandsDisabled(const frmMain& w)
{
    return !w.toolButton(1)->isEnabled() && !w.toolButton(3)->isEnabled() && !w.toolButton(4)->isEnabled();
}

QToolButton* toolButtonOf(const frmMain& w, int index)
{
    return qobject_cast<QToolButton*>(w.tbToolBar->widgetForAction(w.toolButton(index)));
}

/// The list, the menu and the toolbar all show view mode `mode`.
QString viewModeProblem(const frmMain& w, int mode)
{
    if (w.lvItems->viewMode() != mode)
        return QStringLiteral("the list shows mode %1").arg(w.lvItems->viewMode());
    for (int i = 0; i < 4; ++i) {
        if (w.mnuListViewMode[static_cast<std::size_t>(i)]->isChecked() != (i == mode))
            return QStringLiteral("menu item %1 is marked wrongly").arg(i);
        if (w.toolButton(i + 6)->isChecked() != (i == mode))
            return QStringLiteral("button %1 is pressed wrongly").arg(i + 6);
    }
    QWidget* shown = mode == 3 ? static_cast<QWidget*>(w.lvItems->detailsView())
                               : static_cast<QWidget*>(w.lvItems->listView());
    if (w.lvItems->currentView() != shown || !shown->isVisible())
        return QStringLiteral("the wrong view is shown");
    if (mode < 3) {
        const QListView::ViewMode expected = mode == 0 ? QListView::IconMode : QListView::ListMode;
        if (w.lvItems->listView()->viewMode() != expected)
            return QStringLiteral("the list is not in its mode");
    }
    return QString();
}

} // namespace

/// The main window without a mouse: item commands by their keys and menus, selection by the arrow keys, the
/// toolbar by Tab, and the view modes by every way a user or a screen reader switches them.
class TestMainWindowKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void keyboardOnlyAddEditDelete_data();
    void keyboardOnlyAddEditDelete();
    void arrowKeysSelectAndEnableTheCommands_data();
    void arrowKeysSelectAndEnableTheCommands();
    void screenReaderSelectionEnablesTheCommands();
    void itemMenuCarriesTheCommandsAndTheirKeys();
    void toolbarIsReachedByTab();
    void everyViewModeByEveryWay_data();
    void everyViewModeByEveryWay();
    void controlQCloses();
    void listAnnouncesItsRows_data();
    void listAnnouncesItsRows();
    void largeIconNamesAreWhole();
    void detailsColumnsFitUntilTheUserSetsThem();
    void longPathsLeaveTheResultInView();
    void commandKeysActOnTheFirstRowAtStart();
};

void TestMainWindowKeyboard::initTestCase()
{
    QVERIFY2(MainWindowFixture::prepareApplication(), "needs a temporary home and the sqlite3 command");
}

void TestMainWindowKeyboard::keyboardOnlyAddEditDelete_data()
{
    QTest::addColumn<QKeySequence>("addKey");
    QTest::addColumn<QKeySequence>("editKey");
    QTest::newRow("Insert, Return") << QKeySequence(Qt::Key_Insert) << QKeySequence(Qt::Key_Return);
    QTest::newRow("Ctrl+N, F2") << QKeySequence(Qt::CTRL | Qt::Key_N) << QKeySequence(Qt::Key_F2);
    QTest::newRow("Insert, keypad Enter") << QKeySequence(Qt::Key_Insert) << QKeySequence(Qt::Key_Enter);
}

void TestMainWindowKeyboard::keyboardOnlyAddEditDelete()
{
    QFETCH(QKeySequence, addKey);
    QFETCH(QKeySequence, editKey);
    Environment env;
    env.addItem(QStringLiteral("Photos"), QStringLiteral("/home/u/Photos/"));
    const QString folder = env.path(QStringLiteral("Letters"));
    QVERIFY(QDir().mkpath(folder));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The window opens with the list in the focus.
    QCOMPARE(focusWidget(), w->lvItems->currentView());

    // Add: the key opens the editor on the name; the rest is typed.
    auto added = onEditor([&](frmItem& editor) {
        typeIn(&editor, QStringLiteral("Letters"));
        pressIn(&editor, Qt::Key_Tab);
        typeIn(&editor, folder);
        pressIn(&editor, Qt::Key_Tab); // the "..." button
        pressIn(&editor, Qt::Key_Tab);
        pressIn(&editor, Qt::Key_A, Qt::ControlModifier); // over the "*.*" of a new item
        typeIn(&editor, QStringLiteral("*.doc"));
        pressIn(&editor, Qt::Key_Tab); // the group
        pressIn(&editor, Qt::Key_Tab);
        pressIn(&editor, Qt::Key_Space); // sub-folders
        pressIn(&editor, Qt::Key_Return);
    });
    press(addKey[0].key(), addKey[0].keyboardModifiers());
    QVERIFY(added->opened);
    QCOMPARE(added->caption, QStringLiteral("Vostral v2.0 Add Item"));
    QCOMPARE(w->lvItems->model()->rowCount(), 2);
    QCOMPARE(record(env, QStringLiteral("APPLIC='Letters'")),
             QStringLiteral("Letters|%1/|*.doc|1").arg(folder));
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    // The new row is selected, and the list keeps the window's focus.
    QCOMPARE(w->lvItems->selectedRow(), 1);
    QCOMPARE(w->focusWidget(), w->lvItems->currentView());

    // Edit the first row, reached with the keys.
    windowManagerActivates(w.get());
    press(Qt::Key_Home);
    QCOMPARE(w->lvItems->selectedRow(), 0);
    auto edited = onEditor([&](frmItem& editor) {
        typeIn(&editor, QStringLiteral("Holiday photos"));
        pressIn(&editor, Qt::Key_Return);
    });
    press(editKey[0].key(), editKey[0].keyboardModifiers());
    QVERIFY(edited->opened);
    QCOMPARE(edited->caption, QStringLiteral("Vostral v2.0 Edit Item"));
    QCOMPARE(edited->texts[0], QStringLiteral("Photos"));
    QCOMPARE(w->lvItems->model()->row(0).text, QStringLiteral("Holiday photos"));
    QCOMPARE(record(env, QStringLiteral("PATH='/home/u/Photos/'")),
             QStringLiteral("Holiday photos|/home/u/Photos/|*.*|0"));
    windowManagerActivates(w.get());

    // Delete it, after the question.
    MessageBox::setNextAnswer(MessageBox::Yes);
    press(Qt::Key_Delete);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().prompt,
             QStringLiteral("Delete Holiday photos - are you sure?"));
    QCOMPARE(w->lvItems->model()->rowCount(), 1);
    QCOMPARE(env.sqlite(QStringLiteral("SELECT GROUP_CONCAT(APPLIC) FROM Backups")),
             QStringLiteral("Letters"));
    QVERIFY(commandsDisabled(*w));
    QVERIFY(env.endStatuses.isEmpty());
}

void TestMainWindowKeyboard::arrowKeysSelectAndEnableTheCommands_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("key");
    QTest::newRow("large icons, Right") << 0 << int(Qt::Key_Right);
    QTest::newRow("small icons, Right") << 1 << int(Qt::Key_Right);
    QTest::newRow("list, Down") << 2 << int(Qt::Key_Down);
    QTest::newRow("details, Down") << 3 << int(Qt::Key_Down);
    QTest::newRow("details, End") << 3 << int(Qt::Key_End);
}

void TestMainWindowKeyboard::arrowKeysSelectAndEnableTheCommands()
{
    QFETCH(int, mode);
    QFETCH(int, key);
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    env.addItem(QStringLiteral("Tax 1999"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                QString::number(mode));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QVERIFY(commandsDisabled(*w));

    press(key);
    QVERIFY(w->lvItems->selectedRow() >= 0);
    QVERIFY(commandsEnabled(*w));
    press(key);
    QCOMPARE(w->lvItems->selectedRow(), 1);
    QVERIFY(commandsEnabled(*w));

    // Ctrl+Space takes the selection off the row: the commands go with it.
    press(Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(w->lvItems->selectedRow(), -1);
    QVERIFY(commandsDisabled(*w));
    // Space selects the row that has the focus again.
    press(Qt::Key_Space);
    QCOMPARE(w->lvItems->selectedRow(), 1);
    QVERIFY(commandsEnabled(*w));
}

void TestMainWindowKeyboard::screenReaderSelectionEnablesTheCommands()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    env.addItem(QStringLiteral("Tax 1999"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    auto w = env.openWindow();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->lvItems->detailsView());
    QVERIFY(list && list->tableInterface());

    QVERIFY(commandsDisabled(*w));
    QVERIFY(list->tableInterface()->selectRow(1));
    QCOMPARE(w->lvItems->selectedRow(), 1);
    QVERIFY(commandsEnabled(*w));
    QVERIFY(list->tableInterface()->selectRow(0));
    QCOMPARE(w->lvItems->selectedRow(), 0);
    QVERIFY(commandsEnabled(*w));
    // The row goes, its selection with it, and so do the commands.
    w->lvItems->model()->removeRow(0);
    QCOMPARE(w->lvItems->selectedRow(), -1);
    QVERIFY(commandsDisabled(*w));
}

void TestMainWindowKeyboard::itemMenuCarriesTheCommandsAndTheirKeys()
{
    Environment env;
    auto w = env.openWindow();
    QVERIFY(w->mnuItem);
    QCOMPARE(w->mnuItem->title(), QStringLiteral("&Item"));
    QStringList texts;
    for (QAction* action : w->mnuItem->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("&Add Item..."), QStringLiteral("&Edit Item..."),
                                 QStringLiteral("&Delete Item"), QStringLiteral("&Back Up Item"),
                                 QStringLiteral("&Restore..."), QStringLiteral("&Verify"),
                                 QStringLiteral("Item &History..."), QStringLiteral("Back Up &Group..."),
                                 QStringLiteral("Back Up A&ll")}));
    // One action per command: the toolbar's button, the menu's item and the keys are the same.
    const QList<QAction*> items = w->mnuItem->actions();
    QVERIFY(items.contains(w->toolButton(1)) && items.contains(w->toolButton(2)) &&
            items.contains(w->toolButton(3)) && items.contains(w->toolButton(4)));
    QVERIFY(w->toolButton(2)->shortcuts().contains(QKeySequence(Qt::Key_Insert)));
    QVERIFY(w->toolButton(2)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_N)));
    QVERIFY(w->toolButton(1)->shortcuts().contains(QKeySequence(Qt::Key_Return)));
    QVERIFY(w->toolButton(1)->shortcuts().contains(QKeySequence(Qt::Key_F2)));
    QVERIFY(w->toolButton(3)->shortcuts().contains(QKeySequence(Qt::Key_Delete)));
    QCOMPARE(w->toolButton(4)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    // The toolbar keeps its tips.
    QCOMPARE(w->toolButton(4)->toolTip(), QStringLiteral("Backup Item"));
    QCOMPARE(w->toolButton(1)->objectName(), QStringLiteral("Edit Item"));

    // With the toolbar hidden, the menu and the keys still add items.
    w->mnuViewToolbar->trigger();
    QVERIFY(!w->tbToolBar->isVisible());
    auto seen = onEditor([](frmItem& editor) { editor.Command2->click(); });
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    press(Qt::Key_Insert);
    QVERIFY(seen->opened);
}

void TestMainWindowKeyboard::toolbarIsReachedByTab()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Tab goes round the toolbar's buttons and the list.
    QList<QWidget*> reached;
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        if (!reached.contains(QApplication::focusWidget()))
            reached << QApplication::focusWidget();
    }
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9}) {
        QWidget* button = toolButtonOf(*w, i);
        QVERIFY2(reached.contains(button) || !button->isEnabled(),
                 qPrintable(w->toolButton(i)->objectName()));
    }
    QVERIFY(reached.contains(w->lvItems->currentView()));

    // Return on the focused Add button adds, as a click does.
    toolButtonOf(*w, 2)->setFocus();
    auto seen = onEditor([](frmItem& editor) { editor.Command2->click(); });
    press(Qt::Key_Return);
    QVERIFY(seen->opened);
    QCOMPARE(seen->caption, QStringLiteral("Vostral v2.0 Add Item"));
}

void TestMainWindowKeyboard::everyViewModeByEveryWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("mode");
    for (const char* way :
         {"toolbar click", "toolbar action", "toolbar key", "screen reader toggle", "menu", "menu key"})
        for (int mode = 0; mode < 4; ++mode)
            QTest::addRow("%s, mode %d", way, mode) << QString::fromLatin1(way) << mode;
}

void TestMainWindowKeyboard::everyViewModeByEveryWay()
{
    QFETCH(QString, way);
    QFETCH(int, mode);
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    // Start from another mode.
    const int start = (mode + 2) % 4;
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                QString::number(start));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(viewModeProblem(*w, start), QString());

    QToolButton* button = toolButtonOf(*w, mode + 6);
    QVERIFY(button);
    if (way == QLatin1String("toolbar click")) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (way == QLatin1String("toolbar action")) {
        w->toolButton(mode + 6)->trigger();
    } else if (way == QLatin1String("toolbar key")) {
        button->setFocus();
        press(Qt::Key_Space);
    } else if (way == QLatin1String("screen reader toggle")) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else if (way == QLatin1String("menu")) {
        w->mnuListViewMode[static_cast<std::size_t>(mode)]->trigger();
    } else {
        // Alt+V opens the View menu; the underlined letter picks the mode.
        press(Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        const Qt::Key letters[4] = {Qt::Key_G, Qt::Key_M, Qt::Key_L, Qt::Key_D};
        QTest::keyClick(QApplication::activePopupWidget(), letters[mode]);
    }
    QTRY_COMPARE(viewModeProblem(*w, mode), QString());
    QCOMPARE(w->panelText(1), QStringLiteral("Ready"));
    QVERIFY(env.endStatuses.isEmpty());

    // The same way again on the active mode changes nothing.
    if (way == QLatin1String("toolbar click"))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        w->mnuListViewMode[static_cast<std::size_t>(mode)]->trigger();
    QCOMPARE(viewModeProblem(*w, mode), QString());
}

void TestMainWindowKeyboard::controlQCloses()
{
    Environment env;
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->toolButton(9)->trigger();
    press(Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(SettingsStore::ReadSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QString()),
             QStringLiteral("3"));
    QCOMPARE(w->mnuFileClose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TestMainWindowKeyboard::listAnnouncesItsRows_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = 0; mode < 4; ++mode)
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << mode;
}

void TestMainWindowKeyboard::listAnnouncesItsRows()
{
    QFETCH(int, mode);
    Environment env;
    env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"), QStringLiteral("*.doc"), true);
    env.addItem(QStringLiteral("Tax 1999"), QStringLiteral("/home/u/Tax/"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"),
                                QString::number(mode));
    auto w = env.openWindow();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(currentView(*w));
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Backup items"));
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);

    QAccessibleInterface* name = table->cellAt(1, 0);
    QVERIFY(name);
    QCOMPARE(name->text(QAccessible::Name), QStringLiteral("Tax 1999"));
    // Where only the names show, the rest of the row comes with the name.
    QAccessibleInterface* first = table->cellAt(0, 0);
    const QString description = first->text(QAccessible::Description);
    QVERIFY2(description.contains(QStringLiteral("Path: /home/u/Letters/")) &&
                 description.contains(QStringLiteral("Mask: *.doc")) &&
                 description.contains(QStringLiteral("SubFolders: Yes")),
             qPrintable(description));
    if (mode == 3) {
        QCOMPARE(table->columnCount(), ItemListModel::ColumnCount);
        QCOMPARE(table->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("/home/u/Letters/"));
        // A field without a value is said to have none, not read as a blank.
        QCOMPARE(table->cellAt(0, 4)->text(QAccessible::Name), QStringLiteral("none"));
        QCOMPARE(table->columnDescription(1), QStringLiteral("Path"));
    }
}

void TestMainWindowKeyboard::largeIconNamesAreWhole()
{
    Environment env;
    const QStringList names = {QStringLiteral("Letters"),
                               QStringLiteral("Letters and invoices of the year 1999 from the office"),
                               QStringLiteral("Averyveryverylongnamewithoutanyblankinitatall")};
    for (const QString& name : names)
        env.addItem(name);
    auto w = env.openWindow();
    QListView* list = w->lvItems->listView();
    QCOMPARE(list->viewMode(), QListView::IconMode);

    // Below the icon, each name has room for all the lines it wraps into at the width of its cell.
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < names.size(); ++row) {
        const QRect cell = list->visualRect(w->lvItems->model()->index(row, 0));
        const int width = cell.width() - 8;
        QTextLayout layout(names.at(row), list->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        int lines = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        QVERIFY2(cell.height() >= list->iconSize().height() + lines * metrics.lineSpacing(),
                 qPrintable(QStringLiteral("%1: %2 lines in %3 pixels")
                                .arg(names.at(row))
                                .arg(lines)
                                .arg(cell.height())));
        // The cells do not overlap their neighbours.
        if (row > 0)
            QVERIFY(!cell.intersects(list->visualRect(w->lvItems->model()->index(row - 1, 0))));
    }

    // A name that grows later gets its room too, and its neighbour moves out of the way.
    const QString longer = names.at(1) + QStringLiteral(" and from the house, all of it together");
    w->lvItems->model()->setText(0, longer);
    auto cell = [&](int row) { return list->visualRect(w->lvItems->model()->index(row, 0)); };
    QTRY_VERIFY(cell(0).height() > list->iconSize().height() + 4 * metrics.lineSpacing());
    QVERIFY(!cell(0).intersects(cell(1)));
}

void TestMainWindowKeyboard::detailsColumnsFitUntilTheUserSetsThem()
{
    Environment env;
    // Paths short enough never to be cut (longer ones are cut in the middle: see
    // longPathsLeaveTheResultInView).
    env.addItem(QStringLiteral("Letters"), QStringLiteral("/home/u/Letters/"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    auto w = env.openWindow();
    QTreeView* details = w->lvItems->detailsView();
    QHeaderView* header = details->header();
    auto fits = [&](int column, int row) {
        return header->sectionSize(column) > details->fontMetrics().horizontalAdvance(
                                                 details->model()->index(row, column).data().toString());
    };
    QVERIFY(fits(1, 0));

    // A longer path added later still fits.
    w->lvItems->model()->addRow({QStringLiteral("I77"),
                                 QStringLiteral("Photos"),
                                 {QStringLiteral("/home/u/Photos 2000/"), QStringLiteral("*.jpg"), QString(),
                                  QString(), QString(), QStringLiteral("No")}});
    QVERIFY(fits(1, 1));

    // The user narrows the path column with the mouse: it keeps that width from then on.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge - 120, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 120, y));
    const int narrowed = header->sectionSize(1);
    QVERIFY2(narrowed <
                 details->fontMetrics().horizontalAdvance(details->model()->index(1, 1).data().toString()),
             qPrintable(QString::number(narrowed)));
    QVERIFY(w->lvItems->userSetColumnWidths());
    w->lvItems->model()->setSubItem(0, 1,
                                    QStringLiteral("/home/u/the longest folder name of them all, by far/"));
    QCOMPARE(header->sectionSize(1), narrowed);
}

void TestMainWindowKeyboard::longPathsLeaveTheResultInView()
{
    Environment env;
    const QString longPath = QStringLiteral(
        "/home/ann/Documents/Correspondence with the tax office and the bank/1999 and the years before/");
    env.addItem(QStringLiteral("Letters"), longPath);
    env.addItem(QStringLiteral("Photos"), QStringLiteral("/home/ann/Pictures/"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    // The size a user gives the window for the details view: room for every column but not a long path.
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MainWidth"),
                                QStringLiteral("12000"));
    auto w = env.openWindow();
    ItemListModel* model = w->lvItems->model();
    const QString failure = QStringLiteral("Failed: no space left on device");
    model->setResult(0, RunOutcome::Failed, failure);
    QTreeView* details = w->lvItems->detailsView();
    QHeaderView* header = details->header();
    // The result column lies wholly inside the list, wide enough for the failure's text.
    QTRY_VERIFY2(header->sectionViewportPosition(ItemListModel::ResultColumn) +
                         header->sectionSize(ItemListModel::ResultColumn) <=
                     details->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(header->sectionViewportPosition(ItemListModel::ResultColumn))
                                .arg(header->sectionSize(ItemListModel::ResultColumn))
                                .arg(details->viewport()->width())));
    QVERIFY(header->sectionSize(ItemListModel::ResultColumn) >
            details->fontMetrics().horizontalAdvance(failure) + details->iconSize().width());
    // The long path is cut in the middle: its start and its last folder show; the tip has it whole.
    QVERIFY(header->sectionSize(1) < details->fontMetrics().horizontalAdvance(longPath));
    const QModelIndex path = model->index(0, 1);
    QCOMPARE(path.data(Qt::ToolTipRole).toString(), longPath);
    QCOMPARE(model->index(0, ItemListModel::ResultColumn).data(Qt::ToolTipRole).toString(), failure);
    QStyleOptionViewItem option;
    option.initFrom(details);
    option.textElideMode = details->textElideMode();
    option.rect = details->visualRect(path);
    class Peek : public QStyledItemDelegate
    {
    public:
        using QStyledItemDelegate::initStyleOption;
    };
    static_cast<Peek*>(static_cast<QStyledItemDelegate*>(details->itemDelegate()))
        ->initStyleOption(&option, path);
    QCOMPARE(option.textElideMode, Qt::ElideMiddle);
}

void TestMainWindowKeyboard::commandKeysActOnTheFirstRowAtStart()
{
    Environment env;
    env.addItem(QStringLiteral("Letters"));
    env.addItem(QStringLiteral("Tax 1999"));
    SettingsStore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("ViewMode"), QStringLiteral("3"));
    auto w = env.openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The keyboard starts on the first row; nothing is selected yet.
    QCOMPARE(currentView(*w)->currentIndex().row(), 0);
    QCOMPARE(w->lvItems->selectedRow(), -1);
    QVERIFY(commandsDisabled(*w));

    // Return edits the row the keyboard is on, without an arrow key first.
    const auto seen = MainWindowFixture::onEditor([](frmItem& editor) { editor.Command2->click(); });
    press(Qt::Key_Return);
    QTRY_VERIFY(seen->opened);
    QCOMPARE(seen->texts[0], QStringLiteral("Letters"));
    QCOMPARE(w->lvItems->selectedRow(), 0);

    // Ctrl+B likewise backs up the row the keyboard is on.
    windowManagerActivates(w.get());
    currentView(*w)->selectionModel()->clearSelection();
    QCOMPARE(w->lvItems->selectedRow(), -1);
    // An archiver that is not there: the backup ends at once, with a message.
    SettingsStore::SaveConfig(QStringLiteral("PKZip"), env.path(QStringLiteral("no-such-archiver")));
    QSignalSpy backUp(w->toolButton(4), &QAction::triggered);
    press(Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(backUp.count(), 1);
    QCOMPARE(w->lvItems->selectedRow(), 0);
}

QTEST_MAIN(TestMainWindowKeyboard)
#include "TestMainWindowKeyboard.moc"
