// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSqlQuery;

/// The current row of a query's result, each column read by its name (as the statement names it: the
/// column's own name or its alias), so that a statement's columns can be reordered or added to freely.
/// Made once after the query ran, it follows the query from row to row. A name the result lacks raises a
/// VostralError: a statement and its reader that disagree are never read as Null.
class Row
{
public:
    explicit Row(const QSqlQuery& query);

    QVariant value(QStringView column) const;
    bool isNull(QStringView column) const { return value(column).isNull(); }
    /// Null reads as 0, false or a null text.
    qint64 number(QStringView column) const { return value(column).toLongLong(); }
    bool flag(QStringView column) const { return value(column).toBool(); }
    QString text(QStringView column) const { return value(column).toString(); }
    std::optional<qint64> optionalNumber(QStringView column) const;
    std::optional<int> optionalInt(QStringView column) const;
    std::optional<QString> optionalText(QStringView column) const;
    /// A moment stored as ISO 8601 text with milliseconds; invalid when Null.
    QDateTime moment(QStringView column) const;

private:
    const QSqlQuery& m_query;
    QStringList m_columns;
    mutable qsizetype m_next = 0;
};
