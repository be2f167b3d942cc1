#pragma once

#include "main/ItemListModel.h"

#include <QStackedWidget>

class QItemSelectionModel;
class QListView;
class QTreeView;

/// The main window's item list: one model and one selection, shown as large icons (0), small icons (1),
/// a list (2) or details with column headers (3). Names are never cut in the icon views; the details
/// columns fit their contents until the user sets their widths.
class ItemListView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ItemListView(QWidget* parent = nullptr);

    ItemListModel* model() const { return m_model; }
    int viewMode() const { return m_viewMode; }
    void setViewMode(int mode);

    /// The selected row, or -1 when none is selected.
    int selectedRow() const;
    void selectRow(int index);

    /// True once the user has set the width of a details column: the columns no longer fit their contents.
    bool userSetColumnWidths() const { return m_userWidths; }

    QListView* listView() const { return m_list; }
    QTreeView* detailsView() const { return m_details; }
    QWidget* currentView() const;

signals:
    /// Any click on the list, also on its empty area.
    void clicked();
    void doubleClicked();
    /// The selected row changed, by the keyboard, the mouse, a screen reader or the program.
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// Widens the details columns to their contents, unless the user has set their widths.
    void fitColumns();
    /// Sets the cells of the icon and list views for the mode and the font.
    void applyGrid();

    ItemListModel* m_model;
    QListView* m_list;
    QTreeView* m_details;
    QItemSelectionModel* m_selection;
    int m_viewMode = -1;
    bool m_userWidths = false;
    bool m_headerPressed = false;
    bool m_fitting = false;
};
