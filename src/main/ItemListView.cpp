// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ItemListView.h"

#include "ui/ReadablePlaceholder.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr int LargeIcon = 32;
constexpr int SmallIcon = 16;

/// Room around a name inside its cell, for the focus frame and the selection.
int textMargin(const QWidget* view)
{
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 3;
}

/// The width a name under a large icon wraps at: about fourteen characters of the list's font.
int nameWidth(const QWidget* view)
{
    return std::max(view->fontMetrics().averageCharWidth() * 14, LargeIcon * 2);
}

/// The lines a name takes when wrapped as the list draws it: at word boundaries, or anywhere in a word
/// longer than the line.
int linesFor(const QString& text, const QFont& font, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return 1;
    QTextLayout layout(text, font);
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
    return std::max(lines, 1);
}

/// The size of each name's cell: under a large icon, as tall as the whole name wrapped at a fixed width
/// (computed as the list lays its items out, in batches, so a long catalogue does not hold up the start);
/// in the other views, the grid's cell.
class NameDelegate : public QStyledItemDelegate
{
public:
    explicit NameDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_view->viewMode() == QListView::IconMode) {
            const QFont font = m_view->font();
            const QFontMetrics metrics(font);
            const int width = nameWidth(m_view);
            const int margin = textMargin(m_view);
            const int lines = linesFor(index.data(Qt::DisplayRole).toString(), font, metrics, width);
            return QSize(width + 2 * margin + 2,
                         m_view->iconSize().height() + 3 * margin + lines * metrics.lineSpacing() + 2);
        }
        if (m_view->gridSize().isValid())
            return m_view->gridSize();
        return QStyledItemDelegate::sizeHint(option, index);
    }

private:
    QListView* m_view;
};

/// The details view's cells: a path cut in the middle, where its end (the folder itself) and its start stay
/// readable; the other columns cut at their end.
class DetailsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == PathColumn)
            option->textElideMode = Qt::ElideMiddle;
    }

public:
    static constexpr int PathColumn = 1;
};

/// The widest a path column grows, in average characters of the list's font.
constexpr int PathCharacters = 34;
/// The narrowest the path and the result become to make room for the result, in characters; a shorter text
/// keeps its whole width.
constexpr int PathFewestCharacters = 24;
constexpr int ResultFewestCharacters = 20;

} // namespace

ItemListView::ItemListView(QWidget* parent)
    : QStackedWidget(parent), m_model(new ItemListModel(this)), m_list(new QListView(this)),
      m_details(new QTreeView(this)), m_selection(new QItemSelectionModel(m_model, this))
{
    m_list->setObjectName(QStringLiteral("lvItemsIcons"));
    m_list->setModel(m_model);
    m_list->setSelectionModel(m_selection);
    m_list->setItemDelegate(new NameDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click selects the whole row, as in the details view, so both views agree on the selected row.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(500);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);

    m_details->setObjectName(QStringLiteral("lvItemsDetails"));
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
    m_details->setItemDelegate(new DetailsDelegate(m_details));

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_list), static_cast<QAbstractItemView*>(m_details)}) {
        view->setAccessibleName(QStringLiteral("Backup items"));
        view->setAccessibleDescription(
            QStringLiteral("The items of the catalogue. Select one to edit, delete or back it up."));
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
    }
    // An empty catalogue says how to begin, inside the list; the pointer passes through to the list.
    for (int i = 0; i < 2; ++i) {
        QAbstractItemView* view =
            i == 0 ? static_cast<QAbstractItemView*>(m_list) : static_cast<QAbstractItemView*>(m_details);
        auto* hint = new QLabel(emptyHint(), view->viewport());
        hint->setObjectName(QStringLiteral("lblEmptyHint"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->setForegroundRole(QPalette::PlaceholderText);
        hint->setMargin(view->fontMetrics().averageCharWidth() * 2);
        makePlaceholderReadable(hint);
        m_emptyHints[i] = hint;
    }
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ItemListView::updateEmptyHint);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ItemListView::updateEmptyHint);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ItemListView::updateEmptyHint);
    updateEmptyHint();
    addWidget(m_list);
    addWidget(m_details);

    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &ItemListView::selectionChanged);
    // A removed row takes its selection with it.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ItemListView::selectionChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ItemListView::selectionChanged);

    // The details columns fit what they show until the user sets a width with the mouse.
    m_details->installEventFilter(this);
    m_details->header()->viewport()->installEventFilter(this);
    connect(m_details->header(), &QHeaderView::sectionResized, this, [this] {
        if (m_headerPressed && !m_fitting)
            m_userWidths = true;
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ItemListView::fitColumns);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
                    return;
                // A renamed item may take more lines, or fewer: its neighbours make room.
                if (topLeft.column() == 0 && m_viewMode == 0)
                    QMetaObject::invokeMethod(m_list, &QListView::doItemsLayout, Qt::QueuedConnection);
                fitColumns();
            });
    setViewMode(0);
}

void ItemListView::setViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    const bool hadFocus = currentWidget() && currentWidget()->hasFocus();
    m_viewMode = mode;
    m_model->setLargeIcons(mode == 0);
    switch (mode) {
    case 0:
        m_list->setViewMode(QListView::IconMode);
        m_list->setIconSize(QSize(LargeIcon, LargeIcon));
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        m_list->setWordWrap(true);
        break;
    case 1:
        m_list->setViewMode(QListView::ListMode);
        m_list->setIconSize(QSize(SmallIcon, SmallIcon));
        m_list->setFlow(QListView::LeftToRight);
        m_list->setWrapping(true);
        m_list->setWordWrap(false);
        break;
    case 2:
        m_list->setViewMode(QListView::ListMode);
        m_list->setIconSize(QSize(SmallIcon, SmallIcon));
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(true);
        m_list->setWordWrap(false);
        break;
    default:
        break;
    }
    applyGrid();
    QWidget* view = mode == 3 ? static_cast<QWidget*>(m_details) : static_cast<QWidget*>(m_list);
    setCurrentWidget(view);
    setFocusProxy(view);
    if (hadFocus)
        view->setFocus();
    if (mode != 3)
        m_list->setMovement(QListView::Static);
    else
        fitColumns();
    const int row = selectedRow();
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, 0);
        m_list->scrollTo(index);
        m_details->scrollTo(index);
    }
}

void ItemListView::applyGrid()
{
    const QFontMetrics metrics(m_list->font());
    const int margin = textMargin(m_list);
    // Under large icons each name takes the lines it needs; the other views have cells of one size.
    m_list->setUniformItemSizes(m_viewMode != 0);
    switch (m_viewMode) {
    case 1:
        m_list->setGridSize(QSize(SmallIcon + metrics.averageCharWidth() * 20 + 3 * margin,
                                  std::max(SmallIcon, metrics.height()) + 2 * margin));
        break;
    default:
        m_list->setGridSize(QSize());
        break;
    }
}

void ItemListView::fitColumns()
{
    if (m_userWidths || !m_details->isVisible())
        return;
    m_fitting = true;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_details->isColumnHidden(c))
            m_details->resizeColumnToContents(c);
    // A long path would push the result out of the window: the path grows to a sensible width, then both
    // give way, down to a readable width, so that the result stays in view.
    QHeaderView* header = m_details->header();
    const int character = m_details->fontMetrics().averageCharWidth();
    const int path = DetailsDelegate::PathColumn;
    const int result = ItemListModel::ResultColumn;
    const int pathFewest = std::min(header->sectionSize(path), character * PathFewestCharacters);
    const int resultFewest = std::min(header->sectionSize(result), character * ResultFewestCharacters);
    header->resizeSection(path, std::min(header->sectionSize(path), character * PathCharacters));
    int others = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (c != path && c != result && !m_details->isColumnHidden(c))
            others += header->sectionSize(c);
    const int room = m_details->viewport()->width() - others;
    int pathWidth = header->sectionSize(path);
    int resultWidth = header->sectionSize(result);
    if (pathWidth + resultWidth > room) {
        pathWidth = std::max(std::min(pathWidth, room - resultWidth), pathFewest);
        resultWidth = std::max(std::min(resultWidth, room - pathWidth), resultFewest);
        header->resizeSection(path, pathWidth);
        header->resizeSection(result, resultWidth);
    }
    m_fitting = false;
}

QString ItemListView::emptyHint()
{
    return QStringLiteral("No backup items yet. Add one with Item > Add Item (Insert).");
}

bool ItemListView::showsEmptyHint() const
{
    const QLabel* hint = m_emptyHints[m_viewMode == 3 ? 1 : 0];
    return hint && hint->isVisible();
}

void ItemListView::updateEmptyHint()
{
    const bool empty = m_model->rowCount() == 0;
    for (QLabel* hint : m_emptyHints) {
        if (!hint)
            continue;
        hint->setGeometry(hint->parentWidget()->rect());
        hint->setVisible(empty);
    }
}

void ItemListView::setCurrentRow(int index)
{
    const QModelIndex i = m_model->index(index, 0);
    if (i.isValid())
        m_selection->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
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

QWidget* ItemListView::currentView() const
{
    return currentWidget();
}

void ItemListView::changeEvent(QEvent* event)
{
    QStackedWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyGrid();
        fitColumns();
    }
}

bool ItemListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_list || watched == m_details) && event->type() == QEvent::ShortcutOverride) {
        // Before the shortcut is looked up: a command key on the row the keyboard is on, with none selected,
        // selects it, so that the command is enabled when its shortcut is matched.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_selection->currentIndex();
        if (selectedRow() < 0 && current.isValid() &&
            m_rowCommandKeys.contains(QKeySequence(key->keyCombination())))
            selectRow(current.row());
    }
    if ((watched == m_list->viewport() || watched == m_details->viewport()) &&
        event->type() == QEvent::Resize) {
        updateEmptyHint();
        if (watched == m_details->viewport())
            fitColumns();
    }
    if (watched == m_details && event->type() == QEvent::Show) {
        fitColumns();
    } else if (watched == m_details->header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_headerPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerPressed = false;
    } else if (watched == m_list->viewport() || watched == m_details->viewport()) {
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
