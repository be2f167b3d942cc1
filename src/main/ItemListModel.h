// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/RunOutcome.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QSet>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class Catalogue;
class QTimer;
struct ItemRuns;

/// The rows of the main window's list: a key, the item name and sub-items 1 to 6, then how the item's last
/// run went (column 7); one plain record per row (no object per cell), so that a catalogue of many
/// thousands of items loads quickly.
class ItemListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Row
    {
        QString key;
        QString text;
        std::array<QString, 6> subItems;

        // The sub-items by name: 1 path, 2 mask, 3 group, 4 backup date, 5 backup time, 6 "Yes"/"No".
        const QString& path() const { return subItems[0]; }
        const QString& mask() const { return subItems[1]; }
        const QString& group() const { return subItems[2]; }
        const QString& backupDate() const { return subItems[3]; }
        const QString& backupTime() const { return subItems[4]; }
        const QString& subFoldersText() const { return subItems[5]; }
        bool subFolders() const { return subItems[5] == QLatin1String("Yes"); }
    };

    /// How an item's last backup went, with what its last verify found, in words and as a picture; and,
    /// when its archive was last written longer ago than the overdue limit, that too ("No backup for 9
    /// days; OK", the overdue picture; "Failed: …; No backup for 9 days" where the failure is the worse
    /// news).
    struct Result
    {
        QString text;
        RunOutcome outcome = RunOutcome::Unknown;
        /// The longer form for the tip (a line per run, with when it ran); the text when empty.
        QString tip;
    };

    static constexpr int ColumnCount = 8;
    static constexpr int ResultColumn = 7;

    explicit ItemListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Adds a row at the end and returns its index. A key that is already in the list is an error.
    int addRow(const Row& row);
    /// Adds many rows at once (the initial fill); keys must be unique.
    void appendRows(std::vector<Row>&& rows);
    /// Adds a row for every item of the catalogue, in its order.
    void appendItems(const Catalogue& catalogue);
    void removeRow(int index);
    const Row& row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    void setText(int index, const QString& text);
    void setSubItem(int index, int subItem, const QString& text);
    void setKey(int index, const QString& key);
    void setResult(int index, RunOutcome outcome, const QString& text, const QString& tip = QString());
    /// What the row shows in its Result column and picture.
    const Result& result(int index) const;
    bool containsKey(const QString& key) const { return m_keys.contains(key); }
    /// The index of the row with the key, or -1.
    int indexOfKey(const QString& key) const;
    /// The groups the rows show, each once, in alphabetical order.
    QStringList groups() const;

    /// Shows the date and time a run's end wrote into an item's record.
    void showStamp(qint64 itemId, const QString& dateText, const QString& timeText);
    /// Shows in each row how the item's last run went (or that it was never backed up).
    void showLatestRuns(const QList<ItemRuns>& latest);
    /// Shows in its row how an item stands after a run of it was recorded or changed.
    void showRun(const ItemRuns& runs);
    /// The start of each item's latest backup that wrote its archive, from the journal; an item without one
    /// there is judged by the date and time of its record.
    void showLastWritten(const QHash<qint64, QDateTime>& written);
    /// After how many days without a written archive a row warns (0: never). The warnings are looked at
    /// again every hour, so that a window left open sees an item become overdue.
    void setOverdueLimit(int days);
    /// The clock the warnings are judged by; the system's unless a test sets another.
    void setClock(std::function<QDateTime()> clock);
    /// Judges every row's warning again (the clock has moved on).
    void refreshOverdue();
    /// Marks a row whose record has no backup and no run yet.
    void showNeverBackedUp(int index);

    void setIcons(const QIcon& large, const QIcon& small);
    void setLargeIcons(bool large);

private:
    /// What the runs say of a row, and what it shows once the overdue warning is added (made when first
    /// asked for, so that a large catalogue reads no dates it does not show).
    struct RowResult
    {
        Result run;
        std::optional<QDateTime> lastWritten;
        mutable std::optional<Result> shown;
    };

    void changed(int index, int column);
    Result compose(int index) const;
    void resultChanged(int index);

    std::vector<Row> m_rows;
    /// One per row, beside it.
    std::vector<RowResult> m_results;
    int m_overdueDays = 0;
    std::function<QDateTime()> m_clock;
    QTimer* m_overdueTimer = nullptr;
    QSet<QString> m_keys;
    QIcon m_largeIcon;
    QIcon m_smallIcon;
    /// The item's picture with each outcome's in its corner, made when first shown.
    mutable std::array<QIcon, RunOutcomeCount> m_largeBadged;
    mutable std::array<QIcon, RunOutcomeCount> m_smallBadged;
    bool m_large = true;
};
