// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class Catalogue;

/// The runs of one item, or of all, newest first, for the History window. Rows are read a page at a time
/// as the view scrolls (keyset paging on the run ID), so a journal of any length opens at once; runs that
/// start or change later come in through showRun.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        Started,
        Item,
        Kind,
        Outcome,
        Duration,
        Files,
        Read,
        Written,
        Archive,
        ColumnCount
    };
    static constexpr int PageSize = 200;

    HistoryModel(Catalogue& catalogue, std::optional<qint64> itemId, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    std::optional<qint64> itemId() const { return m_itemId; }
    /// Shows only the runs of one kind (RunKind), or every run for an empty text.
    void setKindFilter(const QString& kind);
    QString kindFilter() const { return m_kind; }
    /// The word the Kind column shows for a run's kind.
    static QString kindText(const QString& kind);
    const RunRecord& run(int row) const { return m_runs.at(static_cast<std::size_t>(row)); }
    /// The row of a run, or -1 when it is not (yet) read.
    int rowOfRun(qint64 runId) const;

public slots:
    /// A run was recorded or changed: its row follows, or it is added where it belongs.
    void showRun(const RunRecord& run);

private:
    Catalogue& m_catalogue;
    std::optional<qint64> m_itemId;
    bool shown(const RunRecord& run) const { return m_kind.isEmpty() || run.kind == m_kind; }

    std::vector<RunRecord> m_runs; ///< newest first
    QString m_kind;
    /// The oldest run read from the journal, shown or not: the next page starts below it.
    std::optional<qint64> m_oldestRead;
    bool m_allRead = false;
};
