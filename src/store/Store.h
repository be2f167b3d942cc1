// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/VostralError.h"

#include <QString>

#include <functional>
#include <optional>

class QSqlError;
class QSqlQuery;

/// The one owner of the catalogue's SQLite file: its connection, the tables of every part that keeps its
/// data there (the items of the Catalogue, the runs of the RunJournal) and their upgrades, the one way to
/// write a transaction, and the one mapping of the database's errors to VostralError. The rules that join
/// the tables live here too: an item's runs go with the item, and a run's end stamps its item.
///
/// Every change is on disk when the call that made it returns. A file this user cannot change is opened
/// for reading and never written; every change to it raises ErrorNumber::ReadOnlyCatalogue.
class Store
{
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// Opens the file. A missing file in an existing folder is created with its tables; a file that is not
    /// a catalogue (its "ID" not the row key of "Backups" included) is reported and left exactly as it was;
    /// an older catalogue gets the tables it lacks. A file (or folder) this user cannot change is opened
    /// for reading. A path that is not a regular file (a FIFO, a device) is refused without being opened.
    void open(const QString& path);
    bool isOpen() const;
    /// The file, as it was named to open(); empty until it is open.
    QString path() const { return m_path; }

    /// Whether the file was opened for reading only.
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    /// Why the file cannot be changed, such as "the file is read-only"; empty when it can.
    QString readOnlyReason() const { return m_readOnlyReason; }
    /// Raises ErrorNumber::ReadOnlyCatalogue, naming what could not be done, when the file is read-only.
    void requireWritable(const QString& what) const;

    /// A statement on the connection, ready for its values. Raises, naming what failed, when it is wrong.
    QSqlQuery prepare(const QString& sql, const QString& what) const;
    /// Runs a statement that reads.
    void exec(QSqlQuery& query, const QString& what) const;
    /// Runs a statement that writes: a file that has become read-only since it was opened is said so.
    void change(QSqlQuery& query, const QString& what) const;

    /// Runs work as one writing transaction: everything it wrote is kept, or (when it raises) nothing. The
    /// transaction takes the write lock at its start (BEGIN IMMEDIATE), so that it never meets another
    /// writer half-way, which SQLite would answer with "busy" at once. While another connection holds the
    /// lock it waits up to BusyTimeoutMs; then it raises an error for which isBusy() holds, so that a
    /// caller whose change must not be lost can try again. A call inside another's work joins that
    /// transaction (as a savepoint: its own work is undone when it raises).
    void write(const std::function<void()>& work, const QString& what);

    /// Raises a database error of a read: SQLite's own number (ErrorNumber::Database without one), and
    /// ErrorNumber::ReadOnlyCatalogue for a write SQLite refused as read-only.
    [[noreturn]] void raise(const QString& what, const QSqlError& error) const;
    /// The error that raise() raises.
    static VostralError error(const QString& what, const QSqlError& error);
    /// Raises a database error of a change: as raise(), but a file or folder that has become read-only is
    /// said to be so (SQLite reports it only as a file it cannot open).
    [[noreturn]] void raiseChange(const QString& what, const QSqlError& error) const;
    /// Whether the error says that another connection held the file: worth another try once it is free.
    static bool isBusy(const VostralError& error);

    /// Raises ErrorNumber::NoSuchItem, naming what was not done, when the change found no item with the ID
    /// (another copy of the program may have deleted it).
    void requireItemChanged(const QSqlQuery& query, qint64 id, const QString& what) const;

    /// Deletes the item and its runs in one transaction; NoSuchItem (and nothing deleted) without the item.
    void deleteItem(qint64 id);
    /// Writes the item's DATE and TIME; NoSuchItem without the item. Inside a transaction when one is open.
    void stampItem(qint64 id, const QString& dateText, const QString& timeText);

    /// An item's DATE and TIME, as stored (Null as std::nullopt).
    struct ItemStamp
    {
        std::optional<QString> date;
        std::optional<QString> time;
    };
    /// The stamp of the item, or nothing without the item.
    std::optional<ItemStamp> itemStamp(qint64 id) const;

    /// How long a statement waits for a lock that another connection holds.
    static constexpr int BusyTimeoutMs = 10000;

private:
    QString m_connection;
    QString m_path;
    QString m_readOnlyReason;
    int m_transactionDepth = 0;
};
