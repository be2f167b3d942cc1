// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/ProblemListModel.h"

// Swaps in the whole list inside one model reset, so attached views drop their old rows and
// selection together instead of being told row by row.
void ProblemListModel::setProblems(QList<RunProblem> problems)
{
    beginResetModel();
    m_problems = std::move(problems);
    endResetModel();
}

void ProblemListModel::setFirstHeading(const QString& heading)
{
    // An unchanged heading returns early: showSelectedRun sets it on every selection change, and
    // this keeps the header from being told to repaint each time.
    if (heading == m_firstHeading)
        return;
    m_firstHeading = heading;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int ProblemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_problems.size());
}

int ProblemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ProblemListModel::data(const QModelIndex& index, int role) const
{
    // The row check keeps an index left over from before a reset from reading past the list.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        const RunProblem& problem = m_problems.at(index.row());
        // Column 0 is the path and any other column the reason; columnCount limits that to column
        // 1.
        return index.column() == 0 ? problem.path : problem.reason;
    }
    return {};
}

QVariant ProblemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? m_firstHeading : QStringLiteral("Reason");
}
