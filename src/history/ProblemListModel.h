// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/RunRecord.h"

#include <QAbstractTableModel>

/// The files a run could not store, and why, in the archiver's order.
class ProblemListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setProblems(QList<RunProblem> problems);
    /// The first column's heading: "File" for a backup's files, "Entry" for a verify's archive entries.
    void setFirstHeading(const QString& heading);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<RunProblem> m_problems;
    QString m_firstHeading = QStringLiteral("File");
};
