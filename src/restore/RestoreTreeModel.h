// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vostral-zip/ArchiveListing.h"
#include "vostral-zip/EntryInfo.h"

#include <QAbstractItemModel>
#include <QList>

#include <vector>

/// The entries of an archive as a tree of folders and files, with their size, date and how each compares
/// with the disk where it would be restored. Folders that the archive names only through the paths of
/// their files are made up for the tree. Entries are referred to by their position in the listing.
class RestoreTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        SizeColumn,
        ModifiedColumn,
        DiskColumn,
        ColumnCount
    };
    /// What is on the disk, not yet known while the comparison runs.
    enum class State
    {
        Unknown,
        Missing,
        Same,
        Different,
        Unsafe
    };

    explicit RestoreTreeModel(QObject* parent = nullptr);

    /// Builds the tree; every state is Unknown until setStates. With a root (a folder as the archive names
    /// it, every entry inside it), the tree starts at that folder rather than at the root of the file system.
    void setEntries(std::vector<EntryInfo> entries, const QString& root = QString());
    const std::vector<EntryInfo>& entries() const { return m_entries; }
    /// The states of all entries, in the listing's order.
    void setStates(const std::vector<DiskState>& states);
    /// Every state becomes Unknown again, while the disk is compared anew.
    void forgetStates();
    bool statesKnown() const { return m_statesKnown; }
    State state(int entry) const { return m_states.at(size_t(entry)); }

    /// The entries in or below the given rows of this model, each once, in the listing's order.
    QList<int> entriesUnder(const QModelIndexList& rows) const;
    /// Every entry.
    QList<int> allEntries() const;
    /// The model row of an entry (tests and the report use it).
    QModelIndex indexOfEntry(int entry) const;
    /// The entry a row shows, or -1 for a folder the archive does not list itself.
    int entryAt(const QModelIndex& index) const;
    /// The text the "On disk" column shows for a state.
    static QString stateText(State state);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Node
    {
        QString label;
        int entry = -1; ///< -1: a folder the archive does not list itself
        bool folder = false;
        int parent = -1;
        int row = 0;
        std::vector<int> children;
        quint64 size = 0;    ///< folders: their files together
        qint64 modified = 0; ///< folders: their newest file
        int counts[5] = {};  ///< folders: their entries per State
    };

    int nodeOf(const QModelIndex& index) const;
    void collect(int node, std::vector<bool>& chosen) const;
    QString diskText(const Node& node) const;
    void recount();
    /// Tells views that every row of every level changed.
    void changedEverywhere();

    std::vector<EntryInfo> m_entries;
    QString m_root;
    std::vector<State> m_states;
    std::vector<Node> m_nodes; ///< 0 is the invisible root
    std::vector<int> m_nodeOfEntry;
    bool m_statesKnown = false;
};
