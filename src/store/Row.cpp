// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Row.h"

#include "platform/VostralError.h"

#include <QSqlQuery>
#include <QSqlRecord>

Row::Row(const QSqlQuery& query) : m_query(query)
{
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        m_columns.append(record.fieldName(i));
}

QVariant Row::value(QStringView column) const
{
    // Readers mostly ask for the columns in the statement's order: the search starts after the last one
    // found, and tries the name as written before it tries it in any case.
    const qsizetype count = m_columns.size();
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype i = (m_next + n) % count;
        if (column == m_columns.at(i)) {
            m_next = i + 1;
            return m_query.value(int(i));
        }
    }
    for (qsizetype i = 0; i < count; ++i)
        if (column.compare(m_columns.at(i), Qt::CaseInsensitive) == 0)
            return m_query.value(int(i));
    throw VostralError(
        ErrorNumber::Database,
        QStringLiteral("The catalogue could not be read: the result has no column \"%1\".").arg(column));
}

std::optional<qint64> Row::optionalNumber(QStringView column) const
{
    const QVariant v = value(column);
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

std::optional<int> Row::optionalInt(QStringView column) const
{
    const QVariant v = value(column);
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

std::optional<QString> Row::optionalText(QStringView column) const
{
    const QVariant v = value(column);
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

QDateTime Row::moment(QStringView column) const
{
    return QDateTime::fromString(text(column), Qt::ISODateWithMs);
}
