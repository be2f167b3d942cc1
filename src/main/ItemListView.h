#pragma once

#include "main/ItemListModel.h"

#include <QStackedWidget>

class QItemSelectionModel;
class QListView;
class QTreeView;

/// The main window's item list: one model and one selection, shown as large icons (0), small icons (1),
/// a list (2) or details with column headers (3).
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

    /// Column widths of the details view, in pixels.
    void setColumnWidths(const QList<int>& widths);

    QListView* listView() const { return m_list; }
    QTreeView* detailsView() const { return m_details; }
    QWidget* currentView() const;

signals:
    /// Any click on the list, also on its empty area.
    void clicked();
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ItemListModel* m_model;
    QListView* m_list;
    QTreeView* m_details;
    QItemSelectionModel* m_selection;
    int m_viewMode = -1;
};
