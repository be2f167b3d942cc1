// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryModel.h"

#include "catalogue/Catalogue.h"
#include "journal/RunJournal.h"
#include "journal/RunSummary.h"
#include "ui/RunOutcome.h"

#include <QLocale>

#include <algorithm>

namespace {

// Indexed by the Column values, so the order of these texts must follow them.
const char* const Headers[HistoryModel::ColumnCount] = {"Started", "Item", "Kind",    "Outcome", "Duration",
                                                        "Files",   "Read", "Written", "Archive"};

/// Newest first: a run with a higher ID comes before.
bool newerFirst(const RunRecord& run, qint64 id)
{
    // The comparator for lower_bound over m_runs, which is kept with IDs descending. With IDs [9,
    // 7, 4], the ID 7 gives place 1 and the ID 5 gives place 2, just before 4.
    return run.id > id;
}

QString filesText(const RunRecord& run, const QLocale& locale)
{
    // Empty when no stored count was recorded. With 3 files stored of 5 selected, the cell reads
    // "3 of 5"; with 5 of 5, it reads "5".
    if (!run.end.filesStored)
        return {};
    if (run.end.filesSelected && *run.end.filesSelected != *run.end.filesStored)
        return QStringLiteral("%1 of %2")
            .arg(locale.toString(*run.end.filesStored), locale.toString(*run.end.filesSelected));
    return locale.toString(*run.end.filesStored);
}

QString cellText(const RunRecord& run, int column)
{
    const QLocale locale = QLocale::system();
    switch (column) {
    case HistoryModel::Started:
        return locale.toString(run.started.toLocalTime(), QLocale::ShortFormat);
    case HistoryModel::Item:
        return run.itemName;
    case HistoryModel::Kind:
        return HistoryModel::kindText(run.kind);
    case HistoryModel::Outcome:
        return RunSummary::text(run, locale);
    case HistoryModel::Duration:
        if (const auto ms = run.durationMs())
            return RunSummary::durationText(*ms, locale);
        return {};
    case HistoryModel::Files:
        return filesText(run, locale);
    case HistoryModel::Read:
        return run.end.bytesRead ? RunSummary::sizeText(*run.end.bytesRead, locale) : QString();
    case HistoryModel::Written:
        return run.end.bytesWritten ? RunSummary::sizeText(*run.end.bytesWritten, locale) : QString();
    case HistoryModel::Archive:
        return run.end.archive;
    default:
        return {};
    }
}

} // namespace

HistoryModel::HistoryModel(Catalogue& catalogue, std::optional<qint64> itemId, QObject* parent)
    : QAbstractTableModel(parent), m_catalogue(catalogue), m_itemId(itemId)
{}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_runs.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    // A row past m_runs gives no data for any role.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RunRecord& r = run(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(r, index.column());
    case Qt::ToolTipRole:
        // The outcome's cell tells the whole reason, however narrow the column.
        if (index.column() == Outcome && !r.end.reason.isEmpty())
            return RunSummary::text(r) + QLatin1Char('\n') + r.end.reason;
        return cellText(r, index.column());
    case Qt::DecorationRole:
        // Only the Outcome column has an icon.
        return index.column() == Outcome ? runOutcomeIcon(runOutcome(r.end.state)) : QVariant();
    case Qt::AccessibleTextRole: {
        const QString text = cellText(r, index.column());
        // An empty cell gives "none" to the accessible text, so it is never read as nothing.
        return text.isEmpty() ? QStringLiteral("none") : text;
    }
    case Qt::TextAlignmentRole:
        if (index.column() == Files || index.column() == Read || index.column() == Written)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::UserRole:
        // The run's ID, which rowOfRun turns back into a row.
        return r.id;
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(Headers[section]);
    return {};
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    // More can be fetched at the top level until a page comes back short.
    return !parent.isValid() && !m_allRead;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_allRead)
        return;
    // Pages are read until one brings a run that is shown, so that a view asking for more gets some.
    std::vector<RunRecord> found;
    while (found.empty() && !m_allRead) {
        const QList<RunRecord> page = RunJournal(m_catalogue.store()).page(m_itemId, m_oldestRead, PageSize);
        // A page of fewer than PageSize runs is taken to be the journal's last, and m_oldestRead
        // moves to the page's last ID so that the next page starts past it.
        m_allRead = page.size() < PageSize;
        if (!page.isEmpty())
            m_oldestRead = page.constLast().id;
        // Runs that shown() rejects are read but never kept, which is why the loop may read
        // several pages.
        for (const RunRecord& run : page)
            if (shown(run))
                found.push_back(run);
    }
    if (found.empty())
        return;
    const int first = rowCount();
    // Found runs are appended after the rows already held.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(found.size()) - 1);
    m_runs.insert(m_runs.end(), found.begin(), found.end());
    endInsertRows();
}

QString HistoryModel::kindText(const QString& kind)
{
    if (kind == RunKind::Backup)
        return QStringLiteral("Backup");
    if (kind == RunKind::Verify)
        return QStringLiteral("Verify");
    // A kind not known here is shown as it is stored.
    return kind;
}

void HistoryModel::setKindFilter(const QString& kind)
{
    // The same filter again changes nothing and keeps the rows already read.
    if (kind == m_kind)
        return;
    beginResetModel();
    m_kind = kind;
    m_runs.clear();
    m_oldestRead.reset();
    m_allRead = false;
    endResetModel();
    // Paging restarts from the newest run, and the first shown runs are read at once so that the
    // view is not left empty.
    fetchMore(QModelIndex());
}

int HistoryModel::rowOfRun(qint64 runId) const
{
    // lower_bound needs m_runs in descending ID order, which fetchMore and showRun keep.
    const auto at = std::lower_bound(m_runs.begin(), m_runs.end(), runId, newerFirst);
    return at != m_runs.end() && at->id == runId ? static_cast<int>(at - m_runs.begin()) : -1;
}

void HistoryModel::showRun(const RunRecord& changed)
{
    // A run of another item, when the model shows one item's runs, or one that the kind filter
    // hides is ignored.
    if ((m_itemId && changed.itemId != *m_itemId) || !shown(changed))
        return;
    const auto at = std::lower_bound(m_runs.begin(), m_runs.end(), changed.id, newerFirst);
    const int row = static_cast<int>(at - m_runs.begin());
    // A run already held is replaced in its row; its output is cleared before it is kept, and only
    // that row's cells are reported changed.
    if (at != m_runs.end() && at->id == changed.id) {
        *at = changed;
        at->end.output.clear();
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return;
    }
    // A run older than every run read so far comes with the pages still to be read.
    if (at == m_runs.end() && !m_allRead && (!m_oldestRead || changed.id < *m_oldestRead))
        return;
    // A new run goes in at its sorted place: with IDs [9, 7, 4], run 8 becomes row 1.
    beginInsertRows(QModelIndex(), row, row);
    m_runs.insert(m_runs.begin() + row, changed)->end.output.clear();
    endInsertRows();
}
