// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Catalogue;
class HistoryWindows;
class ItemCommands;
class ItemListView;
class MainWindowGeometry;
class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QWidget;
class RunMonitor;
class RunStarter;
class StatusPanels;
class frmHistory;

/// The main window: the catalogue list with its toolbar, menus and status bar, and the handlers of its
/// commands. The handlers hand the work on: the item commands to ItemCommands, the runs to RunStarter, the
/// History windows to HistoryWindows, the window's stored place to MainWindowGeometry, and the rows'
/// results to the list's model. The list is the working copy of the catalogue: every confirmed change
/// goes to both.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmMain(Catalogue& catalogue, QWidget* parent = nullptr);
    ~frmMain() override;

    // Handlers.
    void Form_Load();
    void Form_Unload();
    void lvItems_Click();
    void lvItems_DblClick();
    void tbToolBar_ButtonClick(const QString& key);
    void mnuListViewMode_Click(int index);
    void mnuViewToolbar_Click();
    void mnuViewStatusBar_Click();
    void mnuViewOptions_Click();
    void mnuViewBrowser_Click();
    void mnuHelpAbout_Click();
    void mnuFileClose_Click();

    // Controls, by the names the program's documentation uses.
    /// The item commands Edit, Add, Delete and Backup, then the four view modes. Its buttons are the same
    /// actions as the Item menu's and the View menu's commands, and carry their keys.
    QToolBar* tbToolBar = nullptr;
    ItemListView* lvItems = nullptr;
    QStatusBar* sbStatusBar = nullptr;
    QAction* mnuFileClose = nullptr;
    /// The item commands: the toolbar's own actions Add, Edit, Delete and Backup.
    QMenu* mnuItem = nullptr;
    /// Item menu: restore from the selected item's archive, and test that archive whole.
    QAction* mnuItemRestore = nullptr;
    QAction* mnuItemVerify = nullptr;
    /// Backs up the items of one group, chosen in a list, one after the other.
    QAction* mnuItemBackupGroup = nullptr;
    /// Backs up every item, one after the other.
    QAction* mnuItemBackupAll = nullptr;
    QAction* mnuViewToolbar = nullptr;
    QAction* mnuViewStatusBar = nullptr;
    std::array<QAction*, 4> mnuListViewMode{};
    QAction* mnuViewOptions = nullptr;
    QAction* mnuViewBrowser = nullptr;
    QAction* mnuHelpAbout = nullptr;
    /// History of every item (View menu) and of the selected item (Item menu).
    QAction* mnuViewHistory = nullptr;
    QAction* mnuItemHistory = nullptr;
    /// Opens the History window of one item, or of all; one that is already open comes to the front.
    frmHistory* showHistory(std::optional<qint64> itemId);

    /// Toolbar button by index from 1 (5 is the separator); its object name is its key.
    QAction* toolButton(int index) const;
    /// Status bar panel text by index from 1.
    QString panelText(int index) const;
    void setStatusText(const QString& text);

    /// The window's outer rectangle in twips.
    QRectF outerTwips() const;
    void setOuterTwips(double left, double top, double width, double height);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The item commands, done by ItemCommands.
    void AddItem();
    void EditItem();
    void DeleteItem();

    // The runs, started by RunStarter.
    void BackupItem();
    void BackupGroup();
    void BackupAll();
    void VerifyItem();
    void RestoreItem();
    /// Adds Back Up Group and Back Up All to the Item menu.
    void buildBatchCommands();
    /// Restore and Verify: the commands that read an item's archive back.
    void buildArchiveCommands();

    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    /// Enables Edit, Delete and Backup exactly while a row is selected.
    void updateItemCommands();
    void runHandler(const std::function<void()>& handler);
    /// The command of toolbar button `index` (1 to 9, 5 the separator: none).
    std::function<void()> buttonCommand(int index);
    /// Adds the History commands to the View and Item menus.
    void buildHistoryCommands(QMenu* view);

    Catalogue& m_catalogue;
    std::unique_ptr<MainWindowGeometry> m_geometry;
    std::array<QAction*, 10> m_buttons{};
    QActionGroup* m_viewGroup = nullptr;
    StatusPanels* m_panels = nullptr;
    RunMonitor* m_runs = nullptr;
    std::unique_ptr<HistoryWindows> m_histories;
    std::unique_ptr<ItemCommands> m_items;
    std::unique_ptr<RunStarter> m_starter;
    bool m_unloaded = false;
};
