// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ItemListModel.h"

#include "backup/BackupStamp.h"
#include "backup/Overdue.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ItemSelection.h"
#include "journal/RunRecord.h"
#include "journal/RunSummary.h"
#include "platform/VostralError.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <iterator>

namespace {

// Holds the main list's rows as plain records in a vector, with a second vector of run results
// kept the same length and a set of keys used to reject duplicates, so these three must change
// together. Views read every cell through data(). The Result column, and the name's picture, tip
// and screen-reader description, come from result(). result() joins the last run's outcome with an
// overdue warning the first time it is asked and caches that in RowResult::shown. Anything that
// can change the joined result clears that cache and emits dataChanged: a new run, a new date or
// time, a journal stamp, the limit, the clock, or the hourly timer.
const char* const Headers[ItemListModel::ColumnCount] = {"Item",        "Path", "Mask",       "Group",
                                                         "Backup Date", "Time", "SubFolders", "Result"};

/// The text of a cell.
const QString& cellText(const ItemListModel::Row& row, const ItemListModel::Result& result, int column)
{
    // The caller must pass a column from 0 to 7; columns 1 to 6 map to subItems[column - 1], e.g.
    // column 3 ("Group") reads subItems[2].
    if (column == 0)
        return row.text;
    if (column == ItemListModel::ResultColumn)
        return result.text;
    return row.subItems[static_cast<std::size_t>(column - 1)];
}

// Throws VostralError and never returns, so callers check keys before touching any row.
[[noreturn]] void duplicateKey(const QString& key)
{
    throw VostralError(35602, QStringLiteral("The list already holds a row with the key \"%1\".").arg(key));
}

/// The columns of a row after its name, as "Header: text", for a screen reader.
QString rowDescription(const ItemListModel::Row& row, const ItemListModel::Result& result)
{
    QStringList parts;
    // Blank cells are left out; a row with only a path and a result reads "Path: …; Result: …".
    for (int column = 1; column < ItemListModel::ColumnCount; ++column) {
        const QString text = cellText(row, result, column).trimmed();
        if (!text.isEmpty())
            parts << QStringLiteral("%1: %2").arg(QLatin1String(Headers[column]), text);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

// The timer is made here but runs only once setOverdueLimit gets a positive number of days; it
// then fires hourly.
ItemListModel::ItemListModel(QObject* parent)
    : QAbstractTableModel(parent), m_clock(&QDateTime::currentDateTimeUtc), m_overdueTimer(new QTimer(this))
{
    m_overdueTimer->setInterval(60 * 60 * 1000);
    connect(m_overdueTimer, &QTimer::timeout, this, &ItemListModel::refreshOverdue);
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    // result() may compose and cache the row's shown result here, even from const code.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = m_rows[static_cast<std::size_t>(index.row())];
    const Result& result = this->result(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(r, result, index.column());
    case Qt::ToolTipRole:
        // Where only the name shows, its tip tells how the last runs went.
        if (index.column() == 0 && !result.text.isEmpty())
            return r.text + QLatin1Char('\n') + (result.tip.isEmpty() ? result.text : result.tip);
        if (index.column() == ResultColumn && !result.tip.isEmpty())
            return result.tip;
        return cellText(r, result, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0) {
            // The icon views show the outcome on the item's picture, the details view in its column too.
            auto& badged = m_large ? m_largeBadged : m_smallBadged;
            // One badged icon per outcome and icon size, built on first paint; setIcons empties
            // both arrays so they are rebuilt from the new pictures.
            QIcon& icon = badged.at(static_cast<std::size_t>(result.outcome));
            if (icon.isNull())
                icon = runOutcomeBadged(m_large ? m_largeIcon : m_smallIcon, result.outcome);
            return icon;
        }
        if (index.column() == ResultColumn)
            return runOutcomeIcon(result.outcome);
        return {};
    case Qt::AccessibleTextRole: {
        // A field without value reads as such, not as a blank.
        const QString& text = cellText(r, result, index.column());
        return text.trimmed().isEmpty() ? QStringLiteral("none") : text;
    }
    case Qt::AccessibleDescriptionRole:
        // The icon views show the name only; a screen reader hears the rest of the row with it.
        return index.column() == 0 ? rowDescription(r, result) : QVariant();
    // UserRole gives the row's key rather than any shown text.
    case Qt::UserRole:
        return r.key;
    default:
        return {};
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(Headers[section]);
    return {};
}

int ItemListModel::addRow(const Row& row)
{
    // Checked before beginInsertRows, so a duplicate leaves the model and views untouched.
    if (m_keys.contains(row.key))
        duplicateKey(row.key);
    const int index = rowCount();
    beginInsertRows(QModelIndex(), index, index);
    m_rows.push_back(row);
    // A new row starts with a default result (Unknown, no text) beside it.
    m_results.emplace_back();
    m_keys.insert(row.key);
    endInsertRows();
    return index;
}

void ItemListModel::appendRows(std::vector<Row>&& rows)
{
    if (rows.empty())
        return;
    // Every key is checked before anything is inserted, so a throw leaves no partial batch.
    for (const Row& r : rows)
        if (m_keys.contains(r.key))
            duplicateKey(r.key);
    beginInsertRows(QModelIndex(), rowCount(), rowCount() + static_cast<int>(rows.size()) - 1);
    m_keys.reserve(m_keys.size() + static_cast<qsizetype>(rows.size()));
    for (const Row& r : rows)
        m_keys.insert(r.key);
    m_results.resize(m_results.size() + rows.size());
    // An empty list takes the whole vector; otherwise the rows are moved onto the end one by one.
    if (m_rows.empty()) {
        m_rows = std::move(rows);
    } else {
        m_rows.reserve(m_rows.size() + rows.size());
        std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    }
    endInsertRows();
}

void ItemListModel::appendItems(const Catalogue& catalogue)
{
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(catalogue.itemCount()));
    // Masks, groups, dates and times repeat from item to item: keep one copy of each text.
    QSet<QString> shared;
    catalogue.ForEachItem([&rows, &shared](const ItemRowView& view) {
        Row row{view.key, view.name, view.subItems};
        // Indices 1 to 4 are mask, group, date and time; QSet::insert returns the stored equal
        // string, so equal texts share one QString. The path and "Yes"/"No" are not pooled.
        for (std::size_t i = 1; i < 5; ++i)
            row.subItems[i] = *shared.insert(row.subItems[i]);
        rows.push_back(std::move(row));
    });
    appendRows(std::move(rows));
}

void ItemListModel::removeRow(int index)
{
    beginRemoveRows(QModelIndex(), index, index);
    // The key leaves the set while the row can still be read.
    m_keys.remove(m_rows.at(static_cast<std::size_t>(index)).key);
    m_rows.erase(m_rows.begin() + index);
    m_results.erase(m_results.begin() + index);
    endRemoveRows();
}

void ItemListModel::setText(int index, const QString& text)
{
    m_rows.at(static_cast<std::size_t>(index)).text = text;
    changed(index, 0);
}

void ItemListModel::setSubItem(int index, int subItem, const QString& text)
{
    // subItem runs from 1 to 6, which is also the column it shows in; std::array::at throws on any
    // other value.
    m_rows.at(static_cast<std::size_t>(index)).subItems.at(static_cast<std::size_t>(subItem - 1)) = text;
    changed(index, subItem);
    // The date and time of the record say when the archive was last written, where the journal does not.
    if (subItem == 4 || subItem == 5)
        resultChanged(index);
}

void ItemListModel::setResult(int index, RunOutcome outcome, const QString& text, const QString& tip)
{
    Result& r = m_results.at(static_cast<std::size_t>(index)).run;
    // An unchanged result emits nothing and keeps its cache.
    if (r.outcome == outcome && r.text == text && r.tip == tip)
        return;
    r.outcome = outcome;
    r.text = text;
    r.tip = tip;
    resultChanged(index);
}

const ItemListModel::Result& ItemListModel::result(int index) const
{
    const RowResult& r = m_results.at(static_cast<std::size_t>(index));
    // Composed once and kept until resultChanged or refreshOverdue clears it.
    if (!r.shown)
        r.shown = compose(index);
    return *r.shown;
}

ItemListModel::Result ItemListModel::compose(int index) const
{
    const RowResult& r = m_results.at(static_cast<std::size_t>(index));
    // With no limit set, or for an item never backed up or running now, the run's own result shows
    // unchanged.
    if (m_overdueDays <= 0 || r.run.outcome == RunOutcome::NeverBackedUp ||
        r.run.outcome == RunOutcome::Running)
        return r.run;
    const QDateTime now = m_clock();
    const Row& row = this->row(index);
    // The journal knows when the archive was last written; an item backed up before it kept runs has its
    // record's date and time.
    const std::optional<QDateTime> written =
        r.lastWritten ? r.lastWritten : BackupStamp::parse(row.backupDate(), row.backupTime(), now);
    // A date that cannot be parsed gives no warning rather than a false one.
    if (!written)
        return r.run;
    const Overdue::Standing standing = Overdue::of(written, now, m_overdueDays);
    if (!standing.overdue)
        return r.run;
    const QString warning = Overdue::text(standing);
    Result shown;
    shown.outcome = withOverdue(r.run.outcome);
    // The text begins with what the picture shows (a narrow column elides the end): the warning, unless the
    // last run's own outcome (files not stored, failed) is the worse news.
    if (r.run.text.trimmed().isEmpty())
        shown.text = warning;
    else if (shown.outcome == RunOutcome::Overdue)
        shown.text = warning + QStringLiteral("; ") + r.run.text;
    else
        shown.text = r.run.text + QStringLiteral("; ") + warning;
    // The tip puts the run's tip (or its text) on one line and the warning on the next; a blank
    // run tip leaves the warning alone.
    const QString runTip = r.run.tip.isEmpty() ? r.run.text : r.run.tip;
    shown.tip = runTip.trimmed().isEmpty() ? warning : runTip + QLatin1Char('\n') + warning;
    return shown;
}

void ItemListModel::resultChanged(int index)
{
    // The cache is cleared before the signal, so views repainting in response compose afresh.
    m_results.at(static_cast<std::size_t>(index)).shown.reset();
    const QModelIndex result = this->index(index, ResultColumn);
    emit dataChanged(result, result);
    // The name's tip and description carry the result too.
    const QModelIndex name = this->index(index, 0);
    // The listed roles lack DisplayRole, so the list view's handler, which relays names out only
    // for display changes, skips this signal.
    emit dataChanged(name, name, {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void ItemListModel::showLastWritten(const QHash<qint64, QDateTime>& written)
{
    // Ids with no row in the list are ignored.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        if (const int index = indexOfKey(ItemKey(it.key())); index >= 0)
            m_results.at(static_cast<std::size_t>(index)).lastWritten = it.value();
    // One announcement for all the rows, not one per row: at start-up every item may have runs.
    refreshOverdue();
}

void ItemListModel::setOverdueLimit(int days)
{
    // The timer is started or stopped even when the limit is unchanged, which restarts its hour.
    if (days > 0)
        m_overdueTimer->start();
    else
        m_overdueTimer->stop();
    if (days == m_overdueDays)
        return;
    m_overdueDays = days;
    refreshOverdue();
}

void ItemListModel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    refreshOverdue();
}

void ItemListModel::refreshOverdue()
{
    // With no rows there is no valid index to signal.
    if (m_rows.empty())
        return;
    for (RowResult& r : m_results)
        r.shown.reset();
    const int last = rowCount() - 1;
    // One signal spans the whole column instead of one per row.
    emit dataChanged(index(0, ResultColumn), index(last, ResultColumn));
    emit dataChanged(index(0, 0), index(last, 0),
                     {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void ItemListModel::setKey(int index, const QString& key)
{
    Row& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.key == key)
        return;
    // Throws before the old key is dropped, so a clash leaves the row as it was.
    if (m_keys.contains(key))
        duplicateKey(key);
    m_keys.remove(r.key);
    r.key = key;
    m_keys.insert(key);
}

int ItemListModel::indexOfKey(const QString& key) const
{
    // The set answers for absent keys without the linear scan; a present key costs a scan of the
    // rows.
    if (!m_keys.contains(key))
        return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            return static_cast<int>(i);
    return -1;
}

void ItemListModel::setIcons(const QIcon& large, const QIcon& small)
{
    m_largeIcon = large;
    m_smallIcon = small;
    m_largeBadged = {};
    m_smallBadged = {};
}

void ItemListModel::setLargeIcons(bool large)
{
    if (m_large == large)
        return;
    m_large = large;
    // Only the name's picture changes between the icon sizes.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void ItemListModel::changed(int index, int column)
{
    const QModelIndex i = this->index(index, column);
    emit dataChanged(i, i);
}

QStringList ItemListModel::groups() const
{
    QStringList texts;
    for (int i = 0; i < rowCount(); ++i)
        texts << row(i).group();
    return ItemSelection::distinctGroups(texts);
}

void ItemListModel::showStamp(qint64 itemId, const QString& dateText, const QString& timeText)
{
    const int index = indexOfKey(ItemKey(itemId));
    if (index < 0)
        return;
    // Each call clears the cached result, so the warning is judged against the new date and time.
    setSubItem(index, 4, dateText);
    setSubItem(index, 5, timeText);
}

void ItemListModel::showLatestRuns(const QList<ItemRuns>& latest)
{
    // Built once so each run is found in constant time, not by indexOfKey's scan.
    QHash<QString, int> rowOfKey;
    rowOfKey.reserve(rowCount());
    for (int index = 0; index < rowCount(); ++index)
        rowOfKey.insert(row(index).key, index);
    for (const ItemRuns& runs : latest) {
        const int index = rowOfKey.value(ItemKey(runs.itemId), -1);
        if (index >= 0)
            setResult(index, runOutcome(runs), RunSummary::itemText(runs), RunSummary::itemTip(runs));
    }
    // An item backed up before runs were kept has a date but no run: nothing is known of how it went.
    for (int index = 0; index < rowCount(); ++index)
        if (m_results.at(static_cast<std::size_t>(index)).run.outcome == RunOutcome::Unknown &&
            row(index).backupDate().trimmed().isEmpty())
            showNeverBackedUp(index);
}

void ItemListModel::showRun(const ItemRuns& runs)
{
    const int index = indexOfKey(ItemKey(runs.itemId));
    if (index < 0)
        return;
    // A record holding neither a backup nor a verify changes nothing.
    if (!runs.backup && !runs.verify)
        return;
    RowResult& r = m_results.at(static_cast<std::size_t>(index));
    // The old stamp and text are kept to tell whether setResult will already have signalled.
    const std::optional<QDateTime> written = r.lastWritten;
    const QString textBefore = r.run.text;
    // Only a backup whose end state wrote the archive moves the stamp, to when it started.
    if (runs.backup && wroteArchive(runs.backup->end.state))
        r.lastWritten = runs.backup->started;
    setResult(index, runOutcome(runs), RunSummary::itemText(runs), RunSummary::itemTip(runs));
    // A new stamp under the same outcome's text still changes the overdue warning.
    if (r.lastWritten != written && r.run.text == textBefore)
        resultChanged(index);
}

void ItemListModel::showNeverBackedUp(int index)
{
    // No tip is given, so the tip falls back to the text.
    setResult(index, RunOutcome::NeverBackedUp, RunSummary::neverBackedUp());
}
