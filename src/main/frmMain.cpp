// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/frmMain.h"

#include "about/frmAbout.h"
#include "backup/BackupBatch.h"
#include "backup/BackupRowTexts.h"
#include "backup/BackupRunner.h"
#include "backup/VerifyRunner.h"
#include "browser/frmBrowser.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ItemSelection.h"
#include "history/frmHistory.h"
#include "item/ItemData.h"
#include "item/frmItem.h"
#include "journal/RunMonitor.h"
#include "journal/RunSummary.h"
#include "main/ItemListView.h"
#include "options/frmOptions.h"
#include "platform/VostralError.h"
#include "restore/RestoreWindow.h"
#include "settings/SettingsStore.h"
#include "ui/ChoiceDialog.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cmath>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString Ready = QStringLiteral("Ready");
const QString Space = QStringLiteral(" ");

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

/// Return and Enter press the toolbar button that has the focus, as Space does.
class ToolButtonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool override = event->type() == QEvent::ShortcutOverride;
        if (override || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                key->modifiers() == Qt::NoModifier) {
                event->accept();
                if (!override)
                    static_cast<QAbstractButton*>(watched)->click();
                return true;
            }
        }
        return false;
    }
};

/// The number a text begins with, as the old settings were read: leading blanks skipped, nothing
/// when the text does not begin with a number.
std::optional<double> leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?))"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

/// A stored geometry value; a text that is not a number gives the default.
double geometryValue(const QString& key, double defaultValue)
{
    const QString text = SettingsStore::ReadSetting(SettingsSection, key, defaultValue);
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // A value no screen could show is as unusable as one that is not a number.
    return ok && std::isfinite(value) && std::fabs(value) <= 1e7 ? value : defaultValue;
}

/// A stored width or height in twips, or the default when no screen could show a window of that size:
/// smaller than the window can be made, or larger than all screens together.
double storedExtent(const QString& key, double defaultValue, double smallest, double largest)
{
    const double value = geometryValue(key, defaultValue);
    return value >= smallest && value <= largest ? value : defaultValue;
}

/// The stored view mode, rounded half to even; anything outside 0 to 3 gives 0.
int storedViewMode()
{
    const QString text =
        SettingsStore::ReadSetting(SettingsSection, QStringLiteral("ViewMode"), QStringLiteral("0"));
    const double value = leadingNumber(text).value_or(0.0);
    const double rounded = std::nearbyint(value); // the default rounding mode goes to the even neighbour
    return rounded >= 0 && rounded <= 3 ? static_cast<int>(rounded) : 0;
}

QString twipsText(double twips)
{
    return QString::number(static_cast<qint64>(std::llround(twips)));
}

/// Puts the texts of a row back as they were (the key stays).
void restoreRow(ItemListModel* model, int index, const ItemListModel::Row& texts)
{
    model->setText(index, texts.text);
    for (int i = 1; i <= 6; ++i)
        model->setSubItem(index, i, texts.subItems[static_cast<std::size_t>(i - 1)]);
}

} // namespace

frmMain::frmMain(Catalogue& catalogue, QWidget* parent) : QMainWindow(parent), m_catalogue(catalogue)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vostral v2.0.1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vostral.svg")));

    // The list fills the window between the toolbar and the status bar.
    lvItems = new ItemListView(this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->model()->setIcons(QIcon(QStringLiteral(":/icons/item.svg")),
                               QIcon(QStringLiteral(":/icons/item.svg")));
    setCentralWidget(lvItems);
    buildToolBar();
    buildMenus();
    buildBatchCommands();
    buildStatusBar();
    resize(Twips::toPixelsX(7185), Twips::toPixelsY(4605));

    // Runs end in other processes; their outcome reaches the rows within a second.
    m_runs = new RunMonitor(m_catalogue.store(), this);
    connect(m_runs, &RunMonitor::itemStamped, this, &frmMain::showItemStamp);
    connect(m_runs, &RunMonitor::itemRunsChanged, this, &frmMain::showRun);

    connect(lvItems, &ItemListView::clicked, this, [this] { runHandler([this] { lvItems_Click(); }); });
    connect(lvItems, &ItemListView::doubleClicked, this,
            [this] { runHandler([this] { lvItems_DblClick(); }); });
    // Edit, Delete and Backup follow the selection, however it was made.
    connect(lvItems, &ItemListView::selectionChanged, this, &frmMain::updateItemCommands);
    setFocusProxy(lvItems);
    // Their keys act on the row the keyboard is on, selected or not.
    QList<QKeySequence> rowKeys;
    for (QAction* command :
         {toolButton(1), toolButton(3), toolButton(4), mnuItemRestore, mnuItemVerify, mnuItemHistory})
        if (command)
            rowKeys << command->shortcuts();
    lvItems->setRowCommandKeys(rowKeys);
}

frmMain::~frmMain() = default;

void frmMain::runHandler(const std::function<void()>& handler)
{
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
    auto* keys = new ToolButtonKeys(this);
    for (int i = 1; i <= 9; ++i) {
        const ButtonSpec& spec = Buttons[i - 1];
        if (!spec.key) {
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
        if (i >= 6) {
            action->setCheckable(true);
            m_viewGroup->addAction(action);
            // A view button acts when it becomes pressed, by a click, a key or a screen reader's toggle.
            connect(action, &QAction::toggled, this, [this, command = buttonCommand(i), i](bool pressed) {
                if (pressed && lvItems->viewMode() != i - 6)
                    runHandler(command);
            });
        } else {
            connect(action, &QAction::triggered, this,
                    [this, command = buttonCommand(i)] { runHandler(command); });
        }
        // The buttons take the focus, so the keyboard reaches them; a screen reader names them.
        if (QWidget* button = tbToolBar->widgetForAction(action)) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(toolTip);
            button->setAccessibleDescription(QString::fromLatin1(spec.description));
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
    mnuItem->addAction(toolButton(2));
    mnuItem->addAction(toolButton(1));
    mnuItem->addAction(toolButton(3));
    mnuItem->addSeparator();
    mnuItem->addAction(toolButton(4));
    buildArchiveCommands();

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    mnuViewToolbar = view->addAction(QStringLiteral("&Toolbar"));
    mnuViewToolbar->setObjectName(QStringLiteral("mnuViewToolbar"));
    mnuViewStatusBar = view->addAction(QStringLiteral("Status &Bar"));
    mnuViewStatusBar->setObjectName(QStringLiteral("mnuViewStatusBar"));
    for (QAction* a : {mnuViewToolbar, mnuViewStatusBar}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    view->addSeparator()->setObjectName(QStringLiteral("mnuViewBar2"));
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
    connect(mnuViewToolbar, &QAction::triggered, this, [this] {
        mnuViewToolbar->setChecked(!mnuViewToolbar->isChecked());
        runHandler([this] { mnuViewToolbar_Click(); });
    });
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
    view->insertAction(mnuViewOptions, mnuViewHistory);
    mnuItemHistory =
        new QAction(QIcon(QStringLiteral(":/icons/history.svg")), QStringLiteral("Item &History..."), this);
    mnuItemHistory->setObjectName(QStringLiteral("mnuItemHistory"));
    mnuItemHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    mnuItemHistory->setStatusTip(QStringLiteral("Shows every run of the selected item."));
    mnuItem->addAction(mnuItemHistory);
    // On the list's context menu too, with the other commands of the selected item.
    lvItems->addAction(mnuItemHistory);
    for (QAction* action : {mnuViewHistory, mnuItemHistory})
        addAction(action);
    connect(mnuViewHistory, &QAction::triggered, this,
            [this] { runHandler([this] { showHistory(std::nullopt); }); });
    connect(mnuItemHistory, &QAction::triggered, this, [this] {
        runHandler([this] {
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
    m_histories.removeAll(nullptr);
    for (const QPointer<frmHistory>& open : std::as_const(m_histories))
        if (open->itemId() == itemId) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    QString name;
    if (itemId)
        if (const int row = lvItems->model()->indexOfKey(ItemKey(*itemId)); row >= 0)
            name = lvItems->model()->row(row).text;
    auto* window = new frmHistory(m_catalogue, itemId, name, m_runs, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_histories.append(window);
    window->show();
    return window;
}

void frmMain::buildStatusBar()
{
    sbStatusBar = statusBar();
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setSizeGripEnabled(true);
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("sbStatusBarPanel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
    }
    m_panels[0]->setText(QStringLiteral("Status"));
    sbStatusBar->addWidget(m_panels[0], 1);
    for (int i : {1, 2}) {
        m_panels[i]->setMinimumWidth(Twips::toPixelsX(1440));
        m_panels[i]->setAlignment(Qt::AlignCenter);
        sbStatusBar->addPermanentWidget(m_panels[i]);
    }
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &frmMain::updateClock);
    m_clock->start();
    updateClock();
}

void frmMain::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    m_panels[1]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_panels[2]->setText(locale.toString(now.time(), QLocale::ShortFormat));
}

QAction* frmMain::toolButton(int index) const
{
    return m_buttons.at(static_cast<std::size_t>(index));
}

QString frmMain::panelText(int index) const
{
    return m_panels.at(static_cast<std::size_t>(index - 1))->text();
}

void frmMain::setStatusText(const QString& text)
{
    m_panels[0]->setText(text);
    m_panels[0]->repaint();
}

QRectF frmMain::outerTwips() const
{
    const QRect outer = frameGeometry();
    return QRectF(Twips::fromPixelsX(outer.x()), Twips::fromPixelsY(outer.y()),
                  Twips::fromPixelsX(outer.width()), Twips::fromPixelsY(outer.height()));
}

void frmMain::setOuterTwips(double left, double top, double width, double height)
{
    QRect outer = Twips::toPixels(left, top, width, height);

    // A position stored on a screen that is gone would put the window out of reach.
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens())
        visible = visible ||
                  screen->availableGeometry().intersects(QRect(outer.topLeft(), QSize(outer.width(), 32)));
    if (!visible && QGuiApplication::primaryScreen())
        outer.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());

    // The frame is known only once the window is shown: set it again then, or the window would grow by
    // its frame at every start.
    if (!isVisible())
        m_pendingOuter = outer;
    applyOuterPixels(outer);
}

void frmMain::applyOuterPixels(const QRect& outer)
{
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    move(outer.topLeft());
    resize(std::max(outer.width() - frameExtra.width(), 1),
           std::max(outer.height() - frameExtra.height(), 1));
}

void frmMain::Form_Load()
{
    const QSize smallest = minimumSizeHint().expandedTo(minimumSize()).expandedTo(QSize(1, 1));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualGeometry().size() : QSize();
    const double widest = desktop.isValid() ? Twips::fromPixelsX(desktop.width()) : 1e7;
    const double highest = desktop.isValid() ? Twips::fromPixelsY(desktop.height()) : 1e7;
    setOuterTwips(
        geometryValue(QStringLiteral("MainLeft"), 1000), geometryValue(QStringLiteral("MainTop"), 1000),
        storedExtent(QStringLiteral("MainWidth"), 6500, Twips::fromPixelsX(smallest.width()), widest),
        storedExtent(QStringLiteral("MainHeight"), 6500, Twips::fromPixelsY(smallest.height()), highest));

    const int mode = storedViewMode();
    lvItems->setViewMode(mode);
    toolButton(mode + 6)->setChecked(true);
    mnuListViewMode[mode]->setChecked(true);

    // Edit, Delete and Backup: disabled, since no row is selected yet.
    updateItemCommands();

    setStatusText(QStringLiteral("Initializing"));
    std::vector<ItemListModel::Row> rows;
    rows.reserve(static_cast<std::size_t>(m_catalogue.itemCount()));
    // Masks, groups, dates and times repeat from item to item: keep one copy of each text.
    QSet<QString> shared;
    m_catalogue.ForEachItem([&rows, &shared](const ItemRowView& view) {
        ItemListModel::Row row{view.key, view.name, view.subItems};
        for (std::size_t i = 1; i < 5; ++i)
            row.subItems[i] = *shared.insert(row.subItems[i]);
        rows.push_back(std::move(row));
    });
    lvItems->model()->appendRows(std::move(rows));
    showLatestRuns();
    m_runs->start();
    // The keyboard starts in the list, on its first row.
    lvItems->setCurrentRow(0);
    lvItems->setFocus();
    setStatusText(Ready);
}

void frmMain::showItemStamp(qint64 itemId, const QString& dateText, const QString& timeText)
{
    ItemListModel* model = lvItems->model();
    const int row = model->indexOfKey(ItemKey(itemId));
    if (row < 0)
        return;
    model->setSubItem(row, 4, dateText);
    model->setSubItem(row, 5, timeText);
}

void frmMain::showLatestRuns()
{
    ItemListModel* model = lvItems->model();
    QHash<QString, int> rowOfKey;
    rowOfKey.reserve(model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row)
        rowOfKey.insert(model->row(row).key, row);
    for (const ItemRuns& runs : m_runs->latestItemRuns()) {
        const int row = rowOfKey.value(ItemKey(runs.itemId), -1);
        if (row >= 0)
            model->setResult(row, runOutcome(runs), RunSummary::itemText(runs), RunSummary::itemTip(runs));
    }
    // An item backed up before runs were kept has a date but no run: nothing is known of how it went.
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->result(row).outcome == RunOutcome::Unknown &&
            model->row(row).backupDate().trimmed().isEmpty())
            showNeverBackedUp(row);
}

void frmMain::showRun(const ItemRuns& runs)
{
    ItemListModel* model = lvItems->model();
    const int row = model->indexOfKey(ItemKey(runs.itemId));
    if (row < 0)
        return;
    if (!runs.backup && !runs.verify)
        return;
    model->setResult(row, runOutcome(runs), RunSummary::itemText(runs), RunSummary::itemTip(runs));
}

void frmMain::showNeverBackedUp(int row)
{
    lvItems->model()->setResult(row, RunOutcome::NeverBackedUp, RunSummary::neverBackedUp());
}

void frmMain::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (!isMinimized()) {
        const QRectF outer = outerTwips();
        SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainLeft"), twipsText(outer.left()));
        SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainTop"), twipsText(outer.top()));
        SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainWidth"), twipsText(outer.width()));
        SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainHeight"), twipsText(outer.height()));
    }
    SettingsStore::WriteSetting(SettingsSection, QStringLiteral("ViewMode"),
                                QString::number(lvItems->viewMode()));
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    applyPendingOuter(true);
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager may add the frame some time after the window is shown.
    applyPendingOuter(false);
}

void frmMain::applyPendingOuter(bool shown)
{
    if (!m_pendingOuter || !isVisible())
        return;
    const bool frameKnown = frameGeometry().size() != geometry().size();
    // Set the stored place once when shown and once more when the frame arrives; never again, so a window
    // manager that places windows itself is not fought over.
    if (!shown && !frameKnown)
        return;
    const QRect outer = *m_pendingOuter;
    if (frameKnown)
        m_pendingOuter.reset();
    if (frameGeometry() != outer)
        applyOuterPixels(outer);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The History windows go with the main window: the program ends with it.
    for (const QPointer<frmHistory>& window : std::as_const(m_histories))
        if (window)
            window->close();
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
    for (int i : {1, 3, 4})
        toolButton(i)->setEnabled(selected);
    for (QAction* command : {mnuItemRestore, mnuItemVerify})
        if (command)
            command->setEnabled(selected);
}

void frmMain::lvItems_DblClick()
{
    lvItems_Click();
    EditItem();
}

void frmMain::tbToolBar_ButtonClick(const QString& key)
{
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
    mnuListViewMode[lvItems->viewMode()]->setChecked(false);
    lvItems->setViewMode(index);
    mnuListViewMode[index]->setChecked(true);
    toolButton(index + 6)->setChecked(true);
}

void frmMain::mnuViewToolbar_Click()
{
    const bool marked = mnuViewToolbar->isChecked();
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
        frmOptions options(this, groupsInList());
        options.exec();
    }
    setStatusText(Ready);
}

void frmMain::mnuViewBrowser_Click()
{
    setStatusText(QStringLiteral("Web Access"));
    {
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
    close();
}

bool frmMain::refusedAsReadOnly(const QString& command)
{
    if (!m_catalogue.isReadOnly())
        return false;
    MessageBox::show(
        this,
        QStringLiteral("The catalogue %1 can only be read: %2.\n\nItems cannot be added, changed "
                       "or deleted until it can be changed.")
            .arg(QDir::toNativeSeparators(m_catalogue.path()), m_catalogue.readOnlyReason()),
        MessageBox::Buttons::Ok, MessageBox::Icon::Information, command);
    setStatusText(Ready);
    return true;
}

bool frmMain::storeOrGiveUp(const QString& command, const std::function<void()>& change)
{
    for (;;) {
        try {
            change();
            return true;
        } catch (const VostralError& error) {
            if (error.number() != ErrorNumber::ReadOnlyCatalogue)
                throw;
            // A catalogue opened for reading stays so for the whole run: trying again cannot help.
            if (m_catalogue.isReadOnly()) {
                MessageBox::show(this, error.description(), MessageBox::Buttons::Ok,
                                 MessageBox::Icon::Critical, command);
                return false;
            }
            // What the user typed is still here: once the catalogue can be changed again, it can be stored.
            if (MessageBox::show(
                    this,
                    error.description() + QStringLiteral("\n\nTry again? With No, the change is given up."),
                    MessageBox::Buttons::YesNo, MessageBox::Icon::Critical, command) != MessageBox::Yes)
                return false;
        }
    }
}

QString frmMain::placeholderKey() const
{
    QString key = QStringLiteral("I999");
    // An item with ID 999 already owns "I999": pick a key no row has (it never reaches the catalogue).
    for (int n = 1; lvItems->model()->containsKey(key); ++n)
        key = QStringLiteral("I999~%1").arg(n);
    return key;
}

void frmMain::ShowItemEditor(bool newItem)
{
    ItemListModel* model = lvItems->model();
    const int row = lvItems->selectedRow();
    ItemData[0] = model->row(row).text;
    for (int i = 1; i <= 5; ++i)
        ItemData[i] = model->row(row).subItems[i - 1];
    ItemSubFolders = model->row(row).subFolders();

    {
        frmItem editor(this, groupsInList());
        editor.setWindowTitle(ItemCaption);
        QStringList others;
        for (int r = 0; r < model->rowCount(); ++r)
            if (r != row)
                others << model->row(r).text;
        editor.setOtherItems(others, newItem);
        editor.exec();
    }

    model->setText(row, ItemData[0]);
    for (int i = 1; i <= 5; ++i)
        model->setSubItem(row, i, ItemData[i]);
    model->setSubItem(row, 6, ItemSubFolders ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void frmMain::AddItem()
{
    if (refusedAsReadOnly(QStringLiteral("Add Item")))
        return;
    ItemCaption = QStringLiteral("Vostral v2.0 Add Item");
    ItemCancelled = false;
    ItemListModel* model = lvItems->model();
    const int row = model->addRow(
        {placeholderKey(),
         QStringLiteral("New Item"),
         {QString(), QStringLiteral("*.*"), QString(), QString(), QString(), QStringLiteral("No")}});
    showNeverBackedUp(row);
    lvItems->selectRow(row);
    setStatusText(QStringLiteral("Add Item"));
    ShowItemEditor(true);
    qint64 id = 0;
    if (!ItemCancelled && storeOrGiveUp(QStringLiteral("Add Item"), [&] {
            id = m_catalogue.AppendItem(ItemData[0], ItemData[1], ItemData[2], ItemData[3], ItemSubFolders);
        }))
        model->setKey(row, ItemKey(id));
    else
        model->removeRow(row);
    setStatusText(Ready);
}

void frmMain::EditItem()
{
    const int row = lvItems->selectedRow();
    if (row < 0) {
        setStatusText(Ready);
        return;
    }
    if (refusedAsReadOnly(QStringLiteral("Edit Item")))
        return;
    ItemCaption = QStringLiteral("Vostral v2.0 Edit Item");
    setStatusText(QStringLiteral("Edit Item"));
    ItemListModel* model = lvItems->model();
    const ItemListModel::Row before = model->row(row);
    ShowItemEditor();
    if (!ItemCancelled) {
        const qint64 id = ParseItemId(before.key);
        try {
            if (!storeOrGiveUp(QStringLiteral("Edit Item"), [&] {
                    m_catalogue.UpdateItemById(id, ItemData[0], ItemData[1], ItemData[2], ItemData[3],
                                               ItemSubFolders);
                }))
                restoreRow(model, row, before);
        } catch (const VostralError& error) {
            if (error.number() != ErrorNumber::NoSuchItem)
                throw;
            readdDeletedItem(row, before.text);
        }
    }
    setStatusText(Ready);
}

void frmMain::readdDeletedItem(int row, const QString& oldName)
{
    // Another copy of the program deleted the item while it was being edited: the edit is not dropped
    // without a word, and the list does not keep a row for a record that is gone.
    ItemListModel* model = lvItems->model();
    qint64 id = 0;
    if (MessageBox::show(
            this,
            QStringLiteral("The item %1 is no longer in the catalogue %2: another copy of Vostral "
                           "may have deleted it. Your changes were not saved.\n\nAdd it to the "
                           "catalogue again, with your changes? With No, it is taken off the list.")
                .arg(oldName, QDir::toNativeSeparators(m_catalogue.path())),
            MessageBox::Buttons::YesNo, MessageBox::Icon::Critical,
            QStringLiteral("Edit Item")) == MessageBox::Yes &&
        storeOrGiveUp(QStringLiteral("Edit Item"), [&] {
            id = m_catalogue.AppendItem(ItemData[0], ItemData[1], ItemData[2], ItemData[3], ItemSubFolders);
        })) {
        model->setKey(row, ItemKey(id));
        // A new record has no backup yet.
        model->setSubItem(row, 4, Space);
        model->setSubItem(row, 5, Space);
        showNeverBackedUp(row);
    } else {
        model->removeRow(row);
    }
}

void frmMain::DeleteItem()
{
    const int row = lvItems->selectedRow();
    if (row < 0) {
        setStatusText(Ready);
        return;
    }
    if (refusedAsReadOnly(QStringLiteral("Delete Item")))
        return;
    setStatusText(QStringLiteral("Delete Item"));
    const QString name = lvItems->model()->row(row).text;
    const QString prompt = QStringLiteral("Delete ") + name + QStringLiteral(" - are you sure?");
    if (MessageBox::show(this, prompt, MessageBox::Buttons::YesNo, MessageBox::Icon::Critical,
                         QStringLiteral("Confirm Deletion")) == MessageBox::Yes) {
        try {
            m_catalogue.DeleteItemById(ParseItemId(lvItems->model()->row(row).key));
            lvItems->model()->removeRow(row);
        } catch (const VostralError& error) {
            if (error.number() == ErrorNumber::ReadOnlyCatalogue) {
                // Nothing was deleted: the row stays with its record.
                MessageBox::show(this, error.description(), MessageBox::Buttons::Ok,
                                 MessageBox::Icon::Critical, QStringLiteral("Delete Item"));
            } else if (error.number() == ErrorNumber::NoSuchItem) {
                MessageBox::show(
                    this,
                    QStringLiteral("The item %1 was no longer in the catalogue %2: another copy of "
                                   "Vostral may have deleted it. It is taken off the list.")
                        .arg(name, QDir::toNativeSeparators(m_catalogue.path())),
                    MessageBox::Buttons::Ok, MessageBox::Icon::Information, QStringLiteral("Delete Item"));
                lvItems->model()->removeRow(row);
            } else {
                throw;
            }
        }
    }
    setStatusText(Ready);
}

void frmMain::BackupItem()
{
    const int row = lvItems->selectedRow();
    if (row < 0) {
        setStatusText(Ready);
        return;
    }
    setStatusText(QStringLiteral("Backing-up Item"));
    ItemListModel* model = lvItems->model();
    const ItemListModel::Row& texts = model->row(row);
    // The row's date and time change only once the run has written its archive (see showItemStamp).
    const QString name = texts.text;
    try {
        BackupRunner(m_catalogue)
            .run({texts.key, texts.text, texts.path(), texts.mask(), texts.subFoldersText()});
        m_runs->poll(true);
    } catch (const VostralError& error) {
        if (error.number() == ErrorNumber::ProcessStart) {
            // An archiver that cannot be started is the user's to fix; the program goes on, nothing is
            // stamped, and the journal shows the failed start.
            m_runs->poll(true);
            MessageBox::show(this, error.description() + QStringLiteral("\n\nThe item was not backed up."),
                             MessageBox::Buttons::Ok, MessageBox::Icon::Critical,
                             QStringLiteral("Backup Item"));
        } else if (error.number() == ErrorNumber::ReadOnlyCatalogue ||
                   error.number() == ErrorNumber::UnsafeItem) {
            // A run whose outcome cannot be kept is not started: it would look like no backup at all.
            MessageBox::show(this, error.description() + QStringLiteral("\n\nThe item was not backed up."),
                             MessageBox::Buttons::Ok, MessageBox::Icon::Critical,
                             QStringLiteral("Backup Item"));
        } else if (error.number() == ErrorNumber::NoSuchItem) {
            MessageBox::show(
                this,
                QStringLiteral("The item %1 is no longer in the catalogue %2: another copy of Vostral may "
                               "have deleted it. It was not backed up, and it is taken off the list.")
                    .arg(name, QDir::toNativeSeparators(m_catalogue.path())),
                MessageBox::Buttons::Ok, MessageBox::Icon::Information, QStringLiteral("Backup Item"));
            model->removeRow(row);
        } else {
            throw;
        }
    }
    setStatusText(Ready);
}

void frmMain::buildArchiveCommands()
{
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
    lvItems->addActions({toolButton(1), toolButton(4), mnuItemRestore, mnuItemVerify});
}

void frmMain::VerifyItem()
{
    const int row = lvItems->selectedRow();
    if (row < 0)
        return;
    const ItemListModel::Row& texts = lvItems->model()->row(row);
    const QString name = texts.text;
    setStatusText(QStringLiteral("Verifying Item"));
    try {
        VerifyRunner(m_catalogue)
            .run({texts.key, texts.text, texts.path(), texts.mask(), texts.subFoldersText()});
        m_runs->poll(true);
    } catch (const VostralError& error) {
        if (error.number() != ErrorNumber::ProcessStart && error.number() != ErrorNumber::ReadOnlyCatalogue &&
            error.number() != ErrorNumber::NoSuchItem)
            throw;
        m_runs->poll(true);
        MessageBox::show(this, error.description() + QStringLiteral("\n\nThe archive was not verified."),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Critical, QStringLiteral("Verify Item"));
    }
    setStatusText(Ready);
}

void frmMain::RestoreItem()
{
    const int row = lvItems->selectedRow();
    if (row < 0)
        return;
    const ItemListModel::Row& texts = lvItems->model()->row(row);
    setStatusText(QStringLiteral("Restoring Item"));
    RestoreWindow::show(this, m_catalogue,
                        {texts.key, texts.text, texts.path(), texts.mask(), texts.subFoldersText()});
    setStatusText(Ready);
}
void frmMain::buildBatchCommands()
{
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

void frmMain::BackupGroup()
{
    const QString command = QStringLiteral("Back Up Group");
    setStatusText(QStringLiteral("Backing-up Group"));
    const QStringList groups = groupsInList();
    if (groups.isEmpty()) {
        MessageBox::show(
            this,
            QStringLiteral("No item is in a group. Give items a group in the item editor, then back "
                           "them up together here."),
            MessageBox::Buttons::Ok, MessageBox::Icon::Information, command);
        setStatusText(Ready);
        return;
    }
    const std::optional<QString> group =
        ChoiceDialog::choose(this, command, QStringLiteral("&Group:"), groups);
    if (group)
        startBatch(*group, command);
    setStatusText(Ready);
}

void frmMain::BackupAll()
{
    setStatusText(QStringLiteral("Backing-up All Items"));
    if (lvItems->model()->rowCount() > 0)
        startBatch(QString(), QStringLiteral("Back Up All"));
    setStatusText(Ready);
}

void frmMain::startBatch(const QString& group, const QString& command)
{
    if (m_catalogue.isReadOnly()) {
        MessageBox::show(
            this,
            QStringLiteral("The catalogue %1 can only be read: %2.\n\nNothing was backed up: the "
                           "outcomes could not be recorded.")
                .arg(QDir::toNativeSeparators(m_catalogue.path()), m_catalogue.readOnlyReason()),
            MessageBox::Buttons::Ok, MessageBox::Icon::Critical, command);
        return;
    }
    try {
        BackupBatch::launch(m_catalogue.path(), group);
    } catch (const VostralError& error) {
        if (error.number() != ErrorNumber::ProcessStart)
            throw;
        MessageBox::show(this, error.description() + QStringLiteral("\n\nNothing was backed up."),
                         MessageBox::Buttons::Ok, MessageBox::Icon::Critical, command);
    }
}

QStringList frmMain::groupsInList() const
{
    const ItemListModel* model = lvItems->model();
    QStringList texts;
    for (int i = 0; i < model->rowCount(); ++i)
        texts << model->row(i).group();
    return ItemSelection::distinctGroups(texts);
}
