// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main/ItemListModel.h"

#include <QKeySequence>
#include <QList>
#include <QStackedWidget>

class QItemSelectionModel;
class QLabel;
class QListView;
class QTreeView;

/// The main window's item list: one model and one selection, shown as large icons (0), small icons (1),
/// a list (2) or details with column headers (3). Names are never cut in the icon views; the details
/// columns fit their contents until the user sets their widths, long paths cut in the middle and the
/// result cut at its end so that the Result column stays in view. An empty list says how to add an item.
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
    /// Makes a row the current one without selecting it: the keyboard starts there.
    void setCurrentRow(int index);
    /// The keys of the commands that act on the selected row: pressed while no row is selected, they
    /// select the current row first, so that they act on the row the keyboard is on.
    void setRowCommandKeys(const QList<QKeySequence>& keys) { m_rowCommandKeys = keys; }
    /// The text an empty list shows.
    static QString emptyHint();
    /// Whether the empty list's hint shows in the current view.
    bool showsEmptyHint() const;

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
    /// Shows the empty list's hint while there is no row.
    void updateEmptyHint();

    ItemListModel* m_model;
    QListView* m_list;
    QTreeView* m_details;
    QItemSelectionModel* m_selection;
    QLabel* m_emptyHints[2] = {};
    QList<QKeySequence> m_rowCommandKeys;
    int m_viewMode = -1;
    bool m_userWidths = false;
    bool m_headerPressed = false;
    bool m_fitting = false;
};
