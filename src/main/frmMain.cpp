// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/frmMain.h"

#include "about/frmAbout.h"
#include "backup/Overdue.h"
#include "browser/frmBrowser.h"
#include "catalogue/Catalogue.h"
#include "journal/RunMonitor.h"
#include "main/HistoryWindows.h"
#include "main/ItemCommands.h"
#include "main/ItemListView.h"
#include "main/MainWindowGeometry.h"
#include "main/RunStarter.h"
#include "main/StatusPanels.h"
#include "main/ToolButtonKeys.h"
#include "options/frmOptions.h"
#include "settings/WindowLayoutStore.h"
#include "ui/ErrorReport.h"
#include "ui/Twips.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The status text each handler leaves when it is done.
const QString Ready = QStringLiteral("Ready");

// One toolbar button: its key becomes the action's object name and is what tbToolBar_ButtonClick
// matches; a null key marks the separator.
struct ButtonSpec
{
    const char* key;
    const char* toolTip;
    const char* icon;
    /// The command's text in the Item menu; none for a view button.
    const char* menuText;
    const char* description;
};

// Index 1 to 9; index 5 is the separator.
const ButtonSpec Buttons[9] = {
    {"Edit Item", "Edit Item", "edit", "&Edit Item...", "Changes the selected item."},
    {"Add Item", "Add Item", "add", "&Add Item...", "Adds an item to the catalogue."},
    {"Delete Item", "Delete Item", "delete", "&Delete Item", "Deletes the selected item, after asking."},
    {"Backup Item", "Backup Item", "backup", "&Back Up Item", "Backs up the selected item now."},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ViewLarge", "Large Icon View", "view-large", nullptr, "Shows the items as large icons."},
    {"ViewSmall", "Small Icon View", "view-small", nullptr, "Shows the items as small icons."},
    {"ViewList", "List View", "view-list", nullptr, "Shows the items as a list."},
    {"ViewDetails", "Details View", "view-details", nullptr, "Shows every column of the items."},
};

/// The keys of each item command, the first of them shown in the menu.
QList<QKeySequence> commandKeys(int index)
{
    // Indexes follow Buttons from 1: Edit takes Return, Enter and F2, with Return shown in the
    // menu; Delete takes the platform's standard delete key; the separator and the view buttons
    // get none.
    switch (index) {
    case 1:
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_F2)};
    case 2:
        return {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)};
    case 3:
        return {QKeySequence(QKeySequence::Delete)};
    case 4:
        return {QKeySequence(Qt::CTRL | Qt::Key_B)};
    default:
        return {};
    }
}

} // namespace

frmMain::frmMain(Catalogue& catalogue, QWidget* parent)
    : QMainWindow(parent), m_catalogue(catalogue), m_geometry(std::make_unique<MainWindowGeometry>(*this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vostral v2.0.1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vostral.svg")));

    // The list fills the window between the toolbar and the status bar.
    lvItems = new ItemListView(this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    // The same picture serves both icon sizes.
    lvItems->model()->setIcons(QIcon(QStringLiteral(":/icons/item.svg")),
                               QIcon(QStringLiteral(":/icons/item.svg")));
    setCentralWidget(lvItems);
    // The order matters: the menus reuse the toolbar's actions, so buildToolBar comes first, and
    // buildBatchCommands adds to the Item menu that buildMenus makes.
    buildToolBar();
    buildMenus();
    buildBatchCommands();
    buildStatusBar();
    // A first size in twips; Form_Load later sets the stored place and size in its stead.
    resize(Twips::toPixelsX(7185), Twips::toPixelsY(4605));

    // Runs end in other processes; their outcome reaches the rows within a second.
    m_runs = new RunMonitor(m_catalogue.store(), this);
    // Both signals go straight to the model, so the rows change without passing through this
    // window.
    connect(m_runs, &RunMonitor::itemStamped, lvItems->model(), &ItemListModel::showStamp);
    connect(m_runs, &RunMonitor::itemRunsChanged, lvItems->model(), &ItemListModel::showRun);
    m_histories = std::make_unique<HistoryWindows>(m_catalogue, m_runs, this);
    // RunStarter and ItemCommands show their status through this window's status panel.
    m_starter = std::make_unique<RunStarter>(m_catalogue, *lvItems, *m_runs, this,
                                             [this](const QString& text) { setStatusText(text); });
    m_items = std::make_unique<ItemCommands>(m_catalogue, *lvItems, this,
                                             [this](const QString& text) { setStatusText(text); });

    // Each handler runs through runHandler, so what it throws goes to ErrorReport::runHandler with
    // this window as owner.
    connect(lvItems, &ItemListView::clicked, this, [this] { runHandler([this] { lvItems_Click(); }); });
    connect(lvItems, &ItemListView::doubleClicked, this,
            [this] { runHandler([this] { lvItems_DblClick(); }); });
    // Edit, Delete and Backup follow the selection, however it was made.
    connect(lvItems, &ItemListView::selectionChanged, this, &frmMain::updateItemCommands);
    // Focus given to the window goes on to the list.
    setFocusProxy(lvItems);
    // Their keys act on the row the keyboard is on, selected or not.
    QList<QKeySequence> rowKeys;
    // Edit, Delete, Backup, Restore, Verify and Item History, all built by now since buildToolBar
    // and buildMenus ran above.
    for (QAction* command :
         {toolButton(1), toolButton(3), toolButton(4), mnuItemRestore, mnuItemVerify, mnuItemHistory})
        if (command)
            rowKeys << command->shortcuts();
    lvItems->setRowCommandKeys(rowKeys);
}

frmMain::~frmMain() = default;

void frmMain::runHandler(const std::function<void()>& handler)
{
    // Every command of this window passes through here, so the errors RunStarter passes on end up
    // in ErrorReport::runHandler.
    ErrorReport::runHandler(this, handler);
}

void frmMain::buildToolBar()
{
    tbToolBar = new QToolBar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setWindowTitle(QStringLiteral("Toolbar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    tbToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    tbToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The pictures grow with the desktop's font.
    const int iconSide = std::max(16, fontMetrics().height());
    tbToolBar->setIconSize(QSize(iconSide, iconSide));
    addToolBar(Qt::TopToolBarArea, tbToolBar);
    m_viewGroup = new QActionGroup(this);
    m_viewGroup->setExclusive(true);
    // One filter, owned by the window, serves every button.
    auto* keys = new ToolButtonKeys(this);
    for (int i = 1; i <= 9; ++i) {
        // Buttons is read from 0 and m_buttons from 1, so toolButton(i) matches commandKeys(i) and
        // buttonCommand(i).
        const ButtonSpec& spec = Buttons[i - 1];
        if (!spec.key) {
            // The separator takes index 5 too, so the view buttons stay at 6 to 9.
            m_buttons[i] = tbToolBar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(spec.key);
        const QString toolTip = QString::fromLatin1(spec.toolTip);
        QAction* action =
            tbToolBar->addAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(spec.icon))),
                                 spec.menuText ? QString::fromLatin1(spec.menuText) : toolTip);
        action->setObjectName(key);
        action->setToolTip(toolTip);
        action->setStatusTip(QString::fromLatin1(spec.description));
        action->setShortcuts(commandKeys(i));
        // Buttons 6 to 9 are the view modes 0 to 3, only one pressed at a time.
        if (i >= 6) {
            action->setCheckable(true);
            m_viewGroup->addAction(action);
            // A view button acts when it becomes pressed, by a click, a key or a screen reader's toggle.
            connect(action, &QAction::toggled, this, [this, command = buttonCommand(i), i](bool pressed) {
                // Skipped when the mode is already i - 6, as when mnuListViewMode_Click or
                // Form_Load presses the button itself: button 9 pressed while in mode 3 runs
                // nothing.
                if (pressed && lvItems->viewMode() != i - 6)
                    runHandler(command);
            });
        } else {
            connect(action, &QAction::triggered, this,
                    [this, command = buttonCommand(i)] { runHandler(command); });
        }
        // The buttons take the focus, so the keyboard reaches them; a screen reader names them.
        if (QWidget* button = tbToolBar->widgetForAction(action)) {
            // TabFocus: reached by the Tab key, not taken by a click.
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(toolTip);
            button->setAccessibleDescription(QString::fromLatin1(spec.description));
            // Return and Enter then press this button before the window's shortcuts see them.
            button->installEventFilter(keys);
        }
        // The keys work with the toolbar hidden too.
        addAction(action);
        m_buttons[i] = action;
    }
}

void frmMain::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuFileClose = file->addAction(QStringLiteral("&Close"));
    mnuFileClose->setObjectName(QStringLiteral("mnuFileClose"));
    mnuFileClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(mnuFileClose);

    // The item commands: the same actions as the toolbar's buttons, with their keys.
    mnuItem = menuBar()->addMenu(QStringLiteral("&Item"));
    mnuItem->setObjectName(QStringLiteral("mnuItem"));
    // The menu orders them Add, Edit, Delete, then Backup, unlike the toolbar; mnuItem must exist
    // before buildArchiveCommands and buildHistoryCommands add to it.
    mnuItem->addAction(toolButton(2));
    mnuItem->addAction(toolButton(1));
    mnuItem->addAction(toolButton(3));
    mnuItem->addSeparator();
    mnuItem->addAction(toolButton(4));
    // Restore and Verify come after Backup.
    buildArchiveCommands();

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    mnuViewToolbar = view->addAction(QStringLiteral("&Toolbar"));
    mnuViewToolbar->setObjectName(QStringLiteral("mnuViewToolbar"));
    mnuViewStatusBar = view->addAction(QStringLiteral("Status &Bar"));
    mnuViewStatusBar->setObjectName(QStringLiteral("mnuViewStatusBar"));
    // Both start marked, as the toolbar and the status bar start shown.
    for (QAction* a : {mnuViewToolbar, mnuViewStatusBar}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    view->addSeparator()->setObjectName(QStringLiteral("mnuViewBar2"));
    // Each entry's index is the view mode it sets, 0 to 3.
    const char* modes[4] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Details"};
    auto* modeGroup = new QActionGroup(this);
    modeGroup->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        mnuListViewMode[i] = view->addAction(QString::fromLatin1(modes[i]));
        mnuListViewMode[i]->setObjectName(QStringLiteral("mnuListViewMode_%1").arg(i));
        mnuListViewMode[i]->setCheckable(true);
        modeGroup->addAction(mnuListViewMode[i]);
        // The mode changes when its item becomes marked, by the menu, a key or a screen reader; the
        // handler's own marks change nothing more.
        connect(mnuListViewMode[i], &QAction::toggled, this, [this, i](bool marked) {
            if (marked && lvItems->viewMode() != i)
                runHandler([this, i] { mnuListViewMode_Click(i); });
        });
    }
    view->addSeparator()->setObjectName(QStringLiteral("mnuViewBar3"));
    mnuViewOptions = view->addAction(QStringLiteral("&Options..."));
    mnuViewOptions->setObjectName(QStringLiteral("mnuViewOptions"));
    mnuViewBrowser = view->addAction(QStringLiteral("&Web Browser"));
    mnuViewBrowser->setObjectName(QStringLiteral("mnuViewBrowser"));
    buildHistoryCommands(view);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout = help->addAction(QStringLiteral("&About Vostral..."));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));

    connect(mnuFileClose, &QAction::triggered, this,
            [this] { runHandler([this] { mnuFileClose_Click(); }); });
    // Qt has already flipped the mark of this checkable action; it is flipped back so the handler
    // flips mark and visibility together: starting marked and shown, a click unmarks, this marks
    // again, and the handler hides the toolbar and unmarks.
    connect(mnuViewToolbar, &QAction::triggered, this, [this] {
        mnuViewToolbar->setChecked(!mnuViewToolbar->isChecked());
        runHandler([this] { mnuViewToolbar_Click(); });
    });
    // The same for the status bar.
    connect(mnuViewStatusBar, &QAction::triggered, this, [this] {
        mnuViewStatusBar->setChecked(!mnuViewStatusBar->isChecked());
        runHandler([this] { mnuViewStatusBar_Click(); });
    });
    connect(mnuViewOptions, &QAction::triggered, this,
            [this] { runHandler([this] { mnuViewOptions_Click(); }); });
    connect(mnuViewBrowser, &QAction::triggered, this,
            [this] { runHandler([this] { mnuViewBrowser_Click(); }); });
    connect(mnuHelpAbout, &QAction::triggered, this,
            [this] { runHandler([this] { mnuHelpAbout_Click(); }); });
}

void frmMain::buildHistoryCommands(QMenu* view)
{
    mnuViewHistory =
        new QAction(QIcon(QStringLiteral(":/icons/history.svg")), QStringLiteral("&History..."), this);
    mnuViewHistory->setObjectName(QStringLiteral("mnuViewHistory"));
    mnuViewHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuViewHistory->setStatusTip(QStringLiteral("Shows every run of every item."));
    // Placed above Options, so this must run after mnuViewOptions is made.
    view->insertAction(mnuViewOptions, mnuViewHistory);
    mnuItemHistory =
        new QAction(QIcon(QStringLiteral(":/icons/history.svg")), QStringLiteral("Item &History..."), this);
    mnuItemHistory->setObjectName(QStringLiteral("mnuItemHistory"));
    mnuItemHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    mnuItemHistory->setStatusTip(QStringLiteral("Shows every run of the selected item."));
    // At the end of the Item menu, after Restore and Verify.
    mnuItem->addAction(mnuItemHistory);
    // On the list's context menu too, with the other commands of the selected item.
    lvItems->addAction(mnuItemHistory);
    for (QAction* action : {mnuViewHistory, mnuItemHistory})
        addAction(action);
    connect(mnuViewHistory, &QAction::triggered, this,
            [this] { runHandler([this] { showHistory(std::nullopt); }); });
    connect(mnuItemHistory, &QAction::triggered, this, [this] {
        runHandler([this] {
            // With no selection nothing opens.
            const int row = lvItems->selectedRow();
            if (row >= 0)
                showHistory(ParseItemId(lvItems->model()->row(row).key));
        });
    });
    // Like the other item commands, it follows the selection.
    mnuItemHistory->setEnabled(false);
    connect(lvItems, &ItemListView::selectionChanged, this,
            [this] { mnuItemHistory->setEnabled(lvItems->selectedRow() >= 0); });
}

frmHistory* frmMain::showHistory(std::optional<qint64> itemId)
{
    // When raise gives a window, that one is returned and no second one opens.
    if (frmHistory* open = m_histories->raise(itemId))
        return open;
    // The name stays empty for the history of every item and for an id that no row has.
    QString name;
    if (itemId)
        if (const int row = lvItems->model()->indexOfKey(ItemKey(*itemId)); row >= 0)
            name = lvItems->model()->row(row).text;
    return m_histories->open(itemId, name);
}

void frmMain::buildStatusBar()
{
    sbStatusBar = statusBar();
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setSizeGripEnabled(true);
    m_panels = new StatusPanels(sbStatusBar);
}

QAction* frmMain::toolButton(int index) const
{
    // m_buttons is used from index 1; an index past its end makes at() throw.
    return m_buttons.at(static_cast<std::size_t>(index));
}

QString frmMain::panelText(int index) const
{
    return m_panels->text(index);
}

void frmMain::setStatusText(const QString& text)
{
    m_panels->setStatus(text);
}

QRectF frmMain::outerTwips() const
{
    return m_geometry->outerTwips();
}

void frmMain::setOuterTwips(double left, double top, double width, double height)
{
    m_geometry->setOuterTwips(left, top, width, height);
}

void frmMain::Form_Load()
{
    m_geometry->restore();

    // The stored mode indexes both the toolbar button (mode + 6) and the menu entry, so it must be
    // 0 to 3; setViewMode comes first so that both toggled handlers find the mode already set and
    // run nothing.
    const int mode = WindowLayoutStore::storedViewMode();
    lvItems->setViewMode(mode);
    toolButton(mode + 6)->setChecked(true);
    mnuListViewMode[mode]->setChecked(true);

    // Edit, Delete and Backup: disabled, since no row is selected yet.
    updateItemCommands();

    setStatusText(QStringLiteral("Initializing"));
    // The rows come first, then their latest runs, last written backups and overdue limit; the
    // monitor starts only then, so its signals reach rows already loaded.
    lvItems->model()->appendItems(m_catalogue);
    lvItems->model()->showLatestRuns(m_runs->latestItemRuns());
    lvItems->model()->showLastWritten(m_runs->lastWrittenBackups());
    lvItems->model()->setOverdueLimit(Overdue::limitDays());
    m_runs->start();
    // The keyboard starts in the list, on its first row.
    lvItems->setCurrentRow(0);
    lvItems->setFocus();
    setStatusText(Ready);
}

void frmMain::Form_Unload()
{
    // A second call, from a second close, stores nothing again.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_geometry->store();
    WindowLayoutStore::storeViewMode(lvItems->viewMode());
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // With the window shown, the geometry can set its pending place again now that the frame may
    // be known.
    m_geometry->windowShown();
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A move can be the moment a window manager adds the frame.
    m_geometry->windowMoved();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The History windows go with the main window: the program ends with it.
    m_histories->closeAll();
    // Stores the place and the view mode.
    runHandler([this] { Form_Unload(); });
    event->accept();
}

void frmMain::lvItems_Click()
{
    updateItemCommands();
}

void frmMain::updateItemCommands()
{
    const bool selected = lvItems->selectedRow() >= 0;
    // Edit, Delete and Backup; Add stays enabled, and Item History follows the selection through
    // its own connection.
    for (int i : {1, 3, 4})
        toolButton(i)->setEnabled(selected);
    for (QAction* command : {mnuItemRestore, mnuItemVerify})
        if (command)
            command->setEnabled(selected);
}

void frmMain::lvItems_DblClick()
{
    // The commands are brought up to date before Edit Item acts on the selection.
    lvItems_Click();
    EditItem();
}

void frmMain::tbToolBar_ButtonClick(const QString& key)
{
    // The key is matched against Buttons: "ViewDetails" is index 9 and sets mode 3; the
    // separator's null key is skipped and an unknown key does nothing. The command runs directly,
    // not through runHandler.
    for (int i = 1; i <= 9; ++i) {
        const char* buttonKey = Buttons[i - 1].key;
        if (buttonKey && key == QLatin1String(buttonKey)) {
            buttonCommand(i)();
            return;
        }
    }
}

std::function<void()> frmMain::buttonCommand(int index)
{
    // Index 5 and any index outside 1 to 9 give a command that does nothing.
    switch (index) {
    case 1:
        return [this] { EditItem(); };
    case 2:
        return [this] { AddItem(); };
    case 3:
        return [this] { DeleteItem(); };
    case 4:
        return [this] { BackupItem(); };
    case 6:
    case 7:
    case 8:
    case 9:
        return [this, index] { mnuListViewMode_Click(index - 6); };
    default:
        return [] {};
    }
}

void frmMain::mnuListViewMode_Click(int index)
{
    // The entry of the mode being left is unmarked, the mode set, then the new entry and button
    // marked; since the mode is already set, their toggled handlers run nothing.
    mnuListViewMode[lvItems->viewMode()]->setChecked(false);
    lvItems->setViewMode(index);
    mnuListViewMode[index]->setChecked(true);
    toolButton(index + 6)->setChecked(true);
}

void frmMain::mnuViewToolbar_Click()
{
    const bool marked = mnuViewToolbar->isChecked();
    // The mark still holds its state from before the click (see the triggered connection): marked
    // means shown, so the toolbar hides.
    tbToolBar->setVisible(!marked);
    mnuViewToolbar->setChecked(!marked);
}

void frmMain::mnuViewStatusBar_Click()
{
    const bool marked = mnuViewStatusBar->isChecked();
    sbStatusBar->setVisible(!marked);
    mnuViewStatusBar->setChecked(!marked);
}

void frmMain::mnuViewOptions_Click()
{
    setStatusText(QStringLiteral("Edit Options"));
    {
        // The dialog is offered the list's groups; the block ends it before the overdue limit is
        // read again.
        frmOptions options(this, lvItems->model()->groups());
        options.exec();
    }
    // The overdue limit may have changed: the rows warn by the new one at once.
    lvItems->model()->setOverdueLimit(Overdue::limitDays());
    setStatusText(Ready);
}

void frmMain::mnuViewBrowser_Click()
{
    setStatusText(QStringLiteral("Web Access"));
    {
        // The browser is shut and destroyed at the block's end, before the status goes back to
        // Ready.
        frmBrowser browser;
        browser.StartingAddress = frmBrowser::productPageAddress();
        browser.showModal();
    }
    setStatusText(Ready);
}

void frmMain::mnuHelpAbout_Click()
{
    frmAbout about(this);
    about.exec();
}

void frmMain::mnuFileClose_Click()
{
    // close() leads to closeEvent, which closes the History windows and stores the place and view
    // mode.
    close();
}

void frmMain::AddItem()
{
    // Item commands live in ItemCommands and runs in RunStarter; these methods only pass the call
    // on.
    m_items->addItem();
}

void frmMain::EditItem()
{
    m_items->editItem();
}

void frmMain::DeleteItem()
{
    m_items->deleteItem();
}

void frmMain::BackupItem()
{
    m_starter->backupItem();
}

void frmMain::BackupGroup()
{
    m_starter->backupGroup();
}

void frmMain::BackupAll()
{
    m_starter->backupAll();
}

void frmMain::VerifyItem()
{
    m_starter->verifyItem();
}

void frmMain::RestoreItem()
{
    m_starter->restoreItem();
}

void frmMain::buildArchiveCommands()
{
    // Restore and Verify get no keys; updateItemCommands enables them with the selection.
    mnuItemRestore = mnuItem->addAction(QStringLiteral("&Restore..."));
    mnuItemRestore->setObjectName(QStringLiteral("mnuItemRestore"));
    mnuItemRestore->setStatusTip(QStringLiteral("Restores files of the selected item from its archive."));
    mnuItemVerify = mnuItem->addAction(QStringLiteral("&Verify"));
    mnuItemVerify->setObjectName(QStringLiteral("mnuItemVerify"));
    mnuItemVerify->setStatusTip(
        QStringLiteral("Reads the selected item's archive whole and checks every file in it."));
    connect(mnuItemRestore, &QAction::triggered, this, [this] { runHandler([this] { RestoreItem(); }); });
    connect(mnuItemVerify, &QAction::triggered, this, [this] { runHandler([this] { VerifyItem(); }); });
    // The same commands on the list's context menu.
    lvItems->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Edit, Backup, Restore and Verify, the commands that need a selected row.
    lvItems->addActions({toolButton(1), toolButton(4), mnuItemRestore, mnuItemVerify});
}

void frmMain::buildBatchCommands()
{
    // Group and All need no selection; updateItemCommands never touches them.
    mnuItem->addSeparator();
    mnuItemBackupGroup = mnuItem->addAction(QStringLiteral("Back Up &Group..."));
    mnuItemBackupGroup->setObjectName(QStringLiteral("mnuItemBackupGroup"));
    mnuItemBackupGroup->setStatusTip(
        QStringLiteral("Backs up every item of a group, one after the other, without waiting for them."));
    mnuItemBackupAll = mnuItem->addAction(QStringLiteral("Back Up A&ll"));
    mnuItemBackupAll->setObjectName(QStringLiteral("mnuItemBackupAll"));
    mnuItemBackupAll->setStatusTip(
        QStringLiteral("Backs up every item, one after the other, without waiting for them."));
    connect(mnuItemBackupGroup, &QAction::triggered, this, [this] { runHandler([this] { BackupGroup(); }); });
    connect(mnuItemBackupAll, &QAction::triggered, this, [this] { runHandler([this] { BackupAll(); }); });
}
