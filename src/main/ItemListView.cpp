#include "main/ItemListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QTreeView>

namespace {

constexpr int GroupColumn = 3;

} // namespace

ItemListView::ItemListView(QWidget* parent)
    : QStackedWidget(parent), m_model(new ItemListModel(this)), m_list(new QListView(this)),
      m_details(new QTreeView(this)), m_selection(new QItemSelectionModel(m_model, this))
{
    m_list->setModel(m_model);
    m_list->setSelectionModel(m_selection);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click selects the whole row, as in the details view, so both views agree on the selected row.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(500);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);

    m_details->setModel(m_model);
    m_details->setSelectionModel(m_selection);
    m_details->setSelectionMode(QAbstractItemView::SingleSelection);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->header()->setStretchLastSection(false);
    // The columns take the widths they are given, narrow ones included.
    m_details->header()->setMinimumSectionSize(0);
    m_details->setColumnHidden(GroupColumn, true);

    addWidget(m_list);
    addWidget(m_details);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_list), static_cast<QAbstractItemView*>(m_details)})
        view->viewport()->installEventFilter(this);
    setViewMode(0);
}

void ItemListView::setViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    m_model->setLargeIcons(mode == 0);
    switch (mode) {
    case 0:
        m_list->setViewMode(QListView::IconMode);
        m_list->setIconSize(QSize(32, 32));
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        m_list->setGridSize(QSize(96, 64));
        m_list->setWordWrap(true);
        break;
    case 1:
        m_list->setViewMode(QListView::ListMode);
        m_list->setIconSize(QSize(16, 16));
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        m_list->setGridSize(QSize(128, 22));
        m_list->setWordWrap(false);
        break;
    case 2:
        m_list->setViewMode(QListView::ListMode);
        m_list->setIconSize(QSize(16, 16));
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(true);
        m_list->setGridSize(QSize());
        m_list->setWordWrap(false);
        break;
    default:
        break;
    }
    setCurrentWidget(mode == 3 ? static_cast<QWidget*>(m_details) : static_cast<QWidget*>(m_list));
    if (mode != 3)
        m_list->setMovement(QListView::Static);
    const int row = selectedRow();
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, 0);
        m_list->scrollTo(index);
        m_details->scrollTo(index);
    }
}

int ItemListView::selectedRow() const
{
    // Any selected cell counts: selectedRows() would only report rows with every column selected.
    const QModelIndexList indexes = m_selection->selectedIndexes();
    return indexes.isEmpty() ? -1 : indexes.constFirst().row();
}

void ItemListView::selectRow(int index)
{
    const QModelIndex i = m_model->index(index, 0);
    m_selection->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ItemListView::setColumnWidths(const QList<int>& widths)
{
    for (int c = 0; c < widths.size(); ++c)
        m_details->setColumnWidth(c, widths.at(c));
    m_details->setColumnHidden(GroupColumn, true);
}

QWidget* ItemListView::currentView() const
{
    return currentWidget();
}

bool ItemListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() || watched == m_details->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            emit clicked();
        else if (event->type() == QEvent::MouseButtonDblClick) {
            // Let the view select the row under the pointer first.
            const bool handled = QStackedWidget::eventFilter(watched, event);
            auto* view = watched == m_list->viewport() ? static_cast<QAbstractItemView*>(m_list)
                                                       : static_cast<QAbstractItemView*>(m_details);
            const QModelIndex index = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (index.isValid())
                selectRow(index.row());
            emit doubleClicked();
            return handled;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}
