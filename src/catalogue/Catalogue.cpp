// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"

#include "platform/VostralError.h"
#include "store/Bind.h"
#include "store/Row.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The text ForEachItem gives a path, mask, group, date or time sub-item whose column is Null.
const QString Space = QStringLiteral(" ");

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Only a Null column gives ifNull; a stored empty text is not Null and stays empty.
QString textOr(const QVariant& value, const QString& ifNull)
{
    return value.isNull() ? ifNull : value.toString();
}

} // namespace

// Worked cases: "I12" gives digits "12", passes the digit loop and returns 12. "I" leaves digits
// empty, and "I+5" or "I 5" fail the loop, although toLongLong alone would accept a sign or
// blanks. "I99999999999999999999" passes the loop, but toLongLong overflows and leaves ok false.
qint64 ParseItemId(const QString& key)
{
    const QString digits = key.mid(1);
    bool allDigits = key.startsWith(QLatin1Char('I')) && !digits.isEmpty();
    for (const QChar c : digits)
        allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    // ok is set only by toLongLong, so one test below throws for a malformed key and for an
    // overflowing number alike.
    const qint64 id = allDigits ? digits.toLongLong(&ok) : 0;
    if (!ok)
        throw VostralError(
            ErrorNumber::InvalidArgument,
            QStringLiteral("The row key \"%1\" is not an item key (\"I\" followed by the item's number).")
                .arg(key));
    return id;
}

QString ItemKey(qint64 id)
{
    return QStringLiteral("I") + QString::number(id);
}

void Catalogue::OpenCatalogue(const QString& path)
{
    m_store.open(path);
}

void Catalogue::requireWritable(const QString& what) const
{
    m_store.requireWritable(what);
}

// One ItemRowView is reused for every record and each field is overwritten on each pass, so a
// visitor that keeps a row must copy it before the next record.
void Catalogue::ForEachItem(const std::function<void(const ItemRowView&)>& visitor) const
{
    const QString what = QStringLiteral("The catalogue %1 could not be read").arg(native(path()));
    QSqlQuery query = m_store.prepare(
        QStringLiteral("SELECT ID, APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS FROM Backups ORDER BY ID"),
        what);
    m_store.exec(query, what);
    const Row record(query);
    ItemRowView row;
    // next() also returns false when stepping fails, so the loop ends the same way on an error as
    // at the last record; lastError after the loop tells the two apart, and rows already visited
    // stay visited.
    while (query.next()) {
        row.key = ItemKey(record.number(u"ID"));
        row.name = record.text(u"APPLIC");
        row.subItems[0] = textOr(record.value(u"PATH"), Space);
        row.subItems[1] = textOr(record.value(u"MASK"), Space);
        row.subItems[2] = textOr(record.value(u"GROUP"), Space);
        row.subItems[3] = textOr(record.value(u"DATE"), Space);
        row.subItems[4] = textOr(record.value(u"TIME"), Space);
        row.subItems[5] = record.flag(u"SUBS") ? QStringLiteral("Yes") : QStringLiteral("No");
        visitor(row);
    }
    if (query.lastError().isValid())
        m_store.raise(what, query.lastError());
}

// The writable check comes before the statement is prepared, so a read-only catalogue raises
// before any SQL runs; DATE and TIME are left out of the column list.
qint64 Catalogue::AppendItem(const std::optional<QString>& name, const std::optional<QString>& path,
                             const std::optional<QString>& mask, const std::optional<QString>& group,
                             bool subFolders)
{
    const QString what =
        QStringLiteral("The item could not be added to the catalogue %1").arg(native(this->path()));
    requireWritable(what);
    QSqlQuery query = m_store.prepare(
        QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, \"GROUP\", SUBS) VALUES (?, ?, ?, ?, ?)"),
        what);
    query.addBindValue(Bind::text(name));
    query.addBindValue(Bind::text(path));
    query.addBindValue(Bind::text(mask));
    query.addBindValue(Bind::text(group));
    // SUBS is stored as the number 1 or 0.
    query.addBindValue(subFolders ? 1 : 0);
    m_store.change(query, what);
    // toLongLong gives 0 if the driver reports no insert ID.
    return query.lastInsertId().toLongLong();
}

qint64 Catalogue::itemCount() const
{
    const QString what = QStringLiteral("The catalogue %1 could not be read").arg(native(path()));
    QSqlQuery query = m_store.prepare(QStringLiteral("SELECT count(*) AS ITEMS FROM Backups"), what);
    m_store.exec(query, what);
    const Row row(query);
    // A count query always yields one row, so a failed step here is an error, not an empty table.
    if (!query.next())
        m_store.raise(what, query.lastError());
    return row.number(u"ITEMS");
}

// True when the query yields a row for the ID.
bool Catalogue::FindItemById(qint64 id) const
{
    const QString what = QStringLiteral("The catalogue %1 could not be read").arg(native(path()));
    QSqlQuery query = m_store.prepare(QStringLiteral("SELECT 1 FROM Backups WHERE ID = ?"), what);
    query.addBindValue(id);
    m_store.exec(query, what);
    return query.next();
}

std::optional<BackupItemRecord> Catalogue::ReadItemById(qint64 id) const
{
    const QString what = QStringLiteral("The catalogue %1 could not be read").arg(native(path()));
    QSqlQuery query = m_store.prepare(
        QStringLiteral(
            "SELECT ID, APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS FROM Backups WHERE ID = ?"),
        what);
    query.addBindValue(id);
    m_store.exec(query, what);
    const Row row(query);
    // A missing ID is no error here: the caller gets nullopt.
    if (!query.next())
        return std::nullopt;
    BackupItemRecord record;
    record.id = row.number(u"ID");
    record.name = row.optionalText(u"APPLIC");
    record.path = row.optionalText(u"PATH");
    record.mask = row.optionalText(u"MASK");
    record.group = row.optionalText(u"GROUP");
    record.date = row.optionalText(u"DATE");
    record.time = row.optionalText(u"TIME");
    record.subFolders = row.flag(u"SUBS");
    return record;
}

// Unlike AppendItem, every text is given, so a saved record's texts are bound from QStrings rather
// than optionals.
void Catalogue::UpdateItemById(qint64 id, const QString& name, const QString& path, const QString& mask,
                               const QString& group, bool subFolders)
{
    const QString what =
        QStringLiteral("The item could not be saved in the catalogue %1").arg(native(this->path()));
    requireWritable(what);
    QSqlQuery query = m_store.prepare(
        QStringLiteral(
            "UPDATE Backups SET APPLIC = ?, PATH = ?, MASK = ?, \"GROUP\" = ?, SUBS = ? WHERE ID = ?"),
        what);
    // The addBindValue calls follow the order of the ? marks: the five columns, then the ID for
    // WHERE.
    query.addBindValue(Bind::text(name));
    query.addBindValue(Bind::text(path));
    query.addBindValue(Bind::text(mask));
    query.addBindValue(Bind::text(group));
    query.addBindValue(subFolders ? 1 : 0);
    query.addBindValue(id);
    m_store.change(query, what);
    // Runs after change, so the statement has been carried out before the row it touched is
    // checked.
    m_store.requireItemChanged(query, id, QStringLiteral("The changes were not saved"));
}

void Catalogue::DeleteItemById(qint64 id)
{
    m_store.deleteItem(id);
}

void Catalogue::StampItemById(qint64 id, const QString& dateText, const QString& timeText)
{
    m_store.stampItem(id, dateText, timeText);
}

void Catalogue::inTransaction(const std::function<void()>& work)
{
    m_store.write(work, QStringLiteral("The catalogue %1 could not be changed").arg(native(path())));
}
