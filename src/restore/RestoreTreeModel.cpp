// SPDX-License-Identifier: GPL-3.0-or-later
#include "restore/RestoreTreeModel.h"

#include "journal/RunSummary.h"

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QPalette>
#include <QStyle>

#include <algorithm>

RestoreTreeModel::RestoreTreeModel(QObject* parent) : QAbstractItemModel(parent)
{}

// Rebuilds every node inside a model reset, so views drop all indexes they held. Node 0 is the
// invisible root. Each entry gets one node, folders named only through paths get made-up nodes,
// and m_nodeOfEntry maps a listing position to its node.
void RestoreTreeModel::setEntries(std::vector<EntryInfo> entries, const QString& root)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_root = root;
    // The folders above the root are left out: the tree starts at the root's own folder.
    const qsizetype skip = root.isEmpty() ? 0 : root.count(QLatin1Char('/'));
    m_states.assign(m_entries.size(), State::Unknown);
    m_statesKnown = false;
    m_nodes.assign(1, Node{});
    m_nodes[0].folder = true;
    m_nodeOfEntry.assign(m_entries.size(), -1);
    // Keys are the kept parts joined with a trailing slash. A folder listed by the archive and the
    // same folder implied by a file's path then share one node, whichever comes first.
    QHash<QString, int> folders; // path -> node
    // Returns the existing node for the path, or appends a new folder under parent. Nodes are
    // reached by number after push_back, since appending may move the vector's storage.
    auto folderNode = [&](const QString& path, const QString& label, int parent) {
        auto found = folders.find(path);
        if (found != folders.end())
            return *found;
        Node node;
        node.label = label;
        node.folder = true;
        node.parent = parent;
        m_nodes.push_back(node);
        const int id = int(m_nodes.size() - 1);
        m_nodes[size_t(parent)].children.push_back(id);
        folders.insert(path, id);
        return id;
    };
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const EntryInfo& e = m_entries[i];
        // Skipping empty parts means leading, doubled or trailing slashes make no nameless
        // folders; a folder entry "a/b/" gives the parts "a" and "b".
        const QStringList parts = e.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        int parent = 0;
        QString path;
        // Every part but the last is a folder on the way down, starting after the skipped ones.
        for (qsizetype k = skip; k + 1 < parts.size(); ++k) {
            path += parts[k] + QLatin1Char('/');
            parent = folderNode(path, parts[k], parent);
        }
        // A name made only of slashes has no parts, so it keeps its whole name as its label.
        const QString label = parts.isEmpty() ? e.name : parts.last();
        int id;
        // A listed folder reuses a node already implied by an earlier file, so it is not shown
        // twice. Two listed folders with one path share a node, which keeps the later entry's
        // number.
        if (e.isFolder) {
            id = folderNode(path + label + QLatin1Char('/'), label, parent);
        } else {
            Node node;
            node.label = label;
            node.parent = parent;
            m_nodes.push_back(node);
            id = int(m_nodes.size() - 1);
            m_nodes[size_t(parent)].children.push_back(id);
        }
        m_nodes[size_t(id)].entry = int(i);
        m_nodeOfEntry[i] = id;
    }
    // Folders first, then names as the desktop sorts them.
    QCollator collator;
    // Numeric, case-blind order puts "file2" before "file10" and treats "a" and "A" alike.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (Node& node : m_nodes) {
        std::sort(node.children.begin(), node.children.end(), [&](int a, int b) {
            const Node& x = m_nodes[size_t(a)];
            const Node& y = m_nodes[size_t(b)];
            if (x.folder != y.folder)
                return x.folder;
            return collator.compare(x.label, y.label) < 0;
        });
        // The row is stored only after sorting; index, parent and indexOfEntry read it back.
        for (size_t r = 0; r < node.children.size(); ++r)
            m_nodes[size_t(node.children[r])].row = int(r);
    }
    // Sums are ready before endResetModel, so the first reads of a view already see folder totals.
    recount();
    endResetModel();
}

void RestoreTreeModel::forgetStates()
{
    // Folders then count only Unknown states and show "Checking…" until setStates.
    std::fill(m_states.begin(), m_states.end(), State::Unknown);
    m_statesKnown = false;
    recount();
    changedEverywhere();
}

// Copies up to the shorter of the two lists; entries past the end of states keep their previous
// state, yet the states still count as known.
void RestoreTreeModel::setStates(const std::vector<DiskState>& states)
{
    for (size_t i = 0; i < m_states.size() && i < states.size(); ++i) {
        switch (states[i]) {
        case DiskState::Missing:
            m_states[i] = State::Missing;
            break;
        case DiskState::Same:
            m_states[i] = State::Same;
            break;
        case DiskState::Different:
            m_states[i] = State::Different;
            break;
        case DiskState::Unsafe:
            m_states[i] = State::Unsafe;
            break;
        }
    }
    m_statesKnown = true;
    recount();
    changedEverywhere();
}

// One dataChanged per node with children, spanning all its rows and columns. A file's row is
// covered by its folder's signal, so nodes without children need none.
void RestoreTreeModel::changedEverywhere()
{
    for (size_t id = 0; id < m_nodes.size(); ++id) {
        const Node& node = m_nodes[id];
        if (node.children.empty())
            continue;
        // The root's children have an invalid parent; any other parent index is rebuilt from its
        // stored row in column 0.
        const QModelIndex parent = id == 0 ? QModelIndex() : createIndex(node.row, 0, quintptr(id));
        emit dataChanged(index(0, 0, parent), index(int(node.children.size()) - 1, ColumnCount - 1, parent));
    }
}

void RestoreTreeModel::recount()
{
    // Children come after their parents: sums run from the last node back.
    for (Node& node : m_nodes) {
        // Totals are rebuilt from zero on every call, so calling again after new states never adds
        // twice.
        std::fill(std::begin(node.counts), std::end(node.counts), 0);
        node.size = 0;
        node.modified = 0;
    }
    // Works because each node is appended after its parent. Stops before node 0, which only
    // receives sums. Example: a listed folder marked Same, holding files marked Same and Missing,
    // ends with 2 Same and 1 Missing.
    for (size_t id = m_nodes.size(); id-- > 1;) {
        Node& node = m_nodes[id];
        if (node.entry >= 0) {
            const EntryInfo& e = m_entries[size_t(node.entry)];
            // A listed folder's own size and date are ignored; only files add bytes and dates.
            if (!e.isFolder) {
                node.size = e.size;
                node.modified = e.modified;
            }
            // The State value, 0 to 4, indexes the five counts directly.
            ++node.counts[int(m_states[size_t(node.entry)])];
        }
        Node& parent = m_nodes[size_t(node.parent)];
        parent.size += node.size;
        parent.modified = std::max(parent.modified, node.modified);
        for (int s = 0; s < 5; ++s)
            parent.counts[s] += node.counts[s];
    }
}

// The internal id of an index is its node number; an invalid index means the root, node 0.
int RestoreTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? int(index.internalId()) : 0;
}

QModelIndex RestoreTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node& p = m_nodes.at(size_t(nodeOf(parent)));
    // Out-of-range rows or columns give an invalid index rather than reading past the children.
    if (row < 0 || column < 0 || column >= ColumnCount || size_t(row) >= p.children.size())
        return {};
    return createIndex(row, column, quintptr(p.children[size_t(row)]));
}

QModelIndex RestoreTreeModel::parent(const QModelIndex& child) const
{
    const int id = nodeOf(child);
    if (id <= 0)
        return {};
    const int parent = m_nodes[size_t(id)].parent;
    // Top-level nodes answer an invalid parent, as Qt expects for rows directly under the root.
    if (parent <= 0)
        return {};
    return createIndex(m_nodes[size_t(parent)].row, 0, quintptr(parent));
}

int RestoreTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, so rows expand from the name column.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return m_nodes.empty() ? 0 : int(m_nodes[size_t(nodeOf(parent))].children.size());
}

int RestoreTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QString RestoreTreeModel::stateText(State state)
{
    switch (state) {
    case State::Unknown:
        return QStringLiteral("Checking\u2026");
    case State::Missing:
        return QStringLiteral("Missing");
    case State::Same:
        return QStringLiteral("Same");
    case State::Different:
        return QStringLiteral("Different");
    case State::Unsafe:
        return QStringLiteral("Cannot be restored");
    }
    return {};
}

QString RestoreTreeModel::diskText(const Node& node) const
{
    // Files, and listed folders without children, show their own state, with the refusal reason
    // after "Cannot be restored".
    if (!node.folder || (node.entry >= 0 && node.children.empty())) {
        const EntryInfo& e = m_entries[size_t(node.entry)];
        const State s = m_states[size_t(node.entry)];
        if (s == State::Unsafe && !e.refusal.isEmpty())
            return stateText(s) + QStringLiteral(": ") + e.refusal;
        return stateText(s);
    }
    // Otherwise the folder sums its counts. Any Unknown shows "Checking…". Example: 2 Missing and
    // 1 Different gives "2 missing, 1 different", and a folder whose entries are all Same shows
    // "Same".
    if (node.counts[int(State::Unknown)] > 0)
        return stateText(State::Unknown);
    QStringList parts;
    const QLocale locale;
    if (const int n = node.counts[int(State::Missing)])
        parts << locale.toString(n) + QStringLiteral(" missing");
    if (const int n = node.counts[int(State::Different)])
        parts << locale.toString(n) + QStringLiteral(" different");
    if (const int n = node.counts[int(State::Unsafe)])
        parts << locale.toString(n) + QStringLiteral(" cannot be restored");
    return parts.isEmpty() ? QStringLiteral("Same") : parts.join(QStringLiteral(", "));
}

QVariant RestoreTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node& node = m_nodes.at(size_t(nodeOf(index)));
    const EntryInfo* e = node.entry >= 0 ? &m_entries[size_t(node.entry)] : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return node.label;
        case SizeColumn:
            // A folder with no bytes below it shows an empty cell, while an empty file shows its
            // size.
            return node.folder && node.size == 0 ? QString() : RunSummary::sizeText(qint64(node.size));
        case ModifiedColumn:
            // A date of 0 is shown as an empty cell.
            return node.modified ? QLocale().toString(QDateTime::fromSecsSinceEpoch(node.modified),
                                                      QLocale::ShortFormat)
                                 : QString();
        case DiskColumn:
            return diskText(node);
        }
        break;
    case Qt::DecorationRole:
        // Without an application object there is no style, so no icon is given.
        if (index.column() == NameColumn && qApp)
            return QApplication::style()->standardIcon(node.folder ? QStyle::SP_DirIcon
                                                                   : QStyle::SP_FileIcon);
        break;
    case Qt::ToolTipRole:
        // A listed entry shows its full archive name and its disk text. A made-up top-level folder
        // shows the root as a native path with a leading separator.
        if (e)
            return e->name + QStringLiteral("\n") + diskText(node);
        if (!m_root.isEmpty() && node.parent == 0)
            return QDir::toNativeSeparators(QLatin1Char('/') + m_root);
        break;
    case Qt::ForegroundRole:
        // What cannot be restored is shown greyed, as a disabled command is.
        if (e && m_states[size_t(node.entry)] == State::Unsafe)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

QVariant RestoreTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Size");
    case ModifiedColumn:
        return QStringLiteral("Modified");
    case DiskColumn:
        return QStringLiteral("On disk");
    }
    return {};
}

// Marks this node's entry and, depth first, every entry below it. Nodes with entry -1 add nothing
// themselves.
void RestoreTreeModel::collect(int node, std::vector<bool>& chosen) const
{
    const Node& n = m_nodes[size_t(node)];
    if (n.entry >= 0)
        chosen[size_t(n.entry)] = true;
    for (int child : n.children)
        collect(child, chosen);
}

QList<int> RestoreTreeModel::entriesUnder(const QModelIndexList& rows) const
{
    std::vector<bool> chosen(m_entries.size(), false);
    // Invalid rows and rows of other models are ignored. Overlapping rows, or several columns of
    // one row, mark the same slots and so count once.
    for (const QModelIndex& row : rows)
        if (row.isValid() && row.model() == this)
            collect(nodeOf(row), chosen);
    QList<int> result;
    // Reading the flags by position yields the listing's order, whatever order the rows came in.
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i])
            result << int(i);
    return result;
}

QList<int> RestoreTreeModel::allEntries() const
{
    QList<int> result;
    for (size_t i = 0; i < m_entries.size(); ++i)
        result << int(i);
    return result;
}

QModelIndex RestoreTreeModel::indexOfEntry(int entry) const
{
    if (entry < 0 || size_t(entry) >= m_nodeOfEntry.size())
        return {};
    const int id = m_nodeOfEntry[size_t(entry)];
    // The index is always in column 0, built from the row stored when the tree was sorted.
    return createIndex(m_nodes[size_t(id)].row, 0, quintptr(id));
}

int RestoreTreeModel::entryAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    // Gives -1 for the root and for made-up folders, as well as for invalid or foreign indexes.
    return m_nodes.at(size_t(nodeOf(index))).entry;
}
