// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/BackupItemRecord.h"
#include "catalogue/ItemRowView.h"
#include "store/Store.h"

#include <QString>

#include <functional>
#include <optional>

/// Reads a row key ("I" followed by decimal digits) back into the ID. Raises a VostralError for any
/// other text, so that a malformed key never reaches a record by accident.
qint64 ParseItemId(const QString& key);

/// The row key of an ID.
QString ItemKey(qint64 id);

/// The stored list of backup items: the table "Backups" of the catalogue file, open for the whole run.
/// The file itself is its Store's, which the run journal shares. Every change is on disk when the call
/// returns. Errors are raised as VostralError.
class Catalogue
{
public:
    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    /// Opens the file. A missing file in an existing folder is created with an empty table; a file that is
    /// not a catalogue (its "ID" not the table's row key included) is reported and left exactly as it was.
    /// A catalogue that this user cannot change (the file or its folder read-only) is opened for reading, and
    /// never written. A path that is not a regular file (a FIFO, a device) is refused without being opened.
    void OpenCatalogue(const QString& path);
    bool isOpen() const { return m_store.isOpen(); }
    QString path() const { return m_store.path(); }
    /// The file, for the core classes that keep their own tables in it (the run journal), so that they
    /// share its settings and its transactions.
    Store& store() { return m_store; }
    const Store& store() const { return m_store; }

    /// Whether the catalogue was opened for reading only; every change then raises a VostralError
    /// numbered ErrorNumber::ReadOnlyCatalogue.
    bool isReadOnly() const { return m_store.isReadOnly(); }
    /// Why the catalogue cannot be changed, such as "the file is read-only"; empty when it can.
    QString readOnlyReason() const { return m_store.readOnlyReason(); }

    /// Calls the visitor once per record, in the order the records were added.
    void ForEachItem(const std::function<void(const ItemRowView&)>& visitor) const;

    /// Adds a record (date and time stay Null) and returns its new ID.
    qint64 AppendItem(const std::optional<QString>& name, const std::optional<QString>& path,
                      const std::optional<QString>& mask, const std::optional<QString>& group,
                      bool subFolders);

    /// How many records the catalogue holds.
    qint64 itemCount() const;

    bool FindItemById(qint64 id) const;
    std::optional<BackupItemRecord> ReadItemById(qint64 id) const;

    /// These raise a VostralError numbered ErrorNumber::NoSuchItem, and change nothing, when no record has
    /// the ID (another copy of the program may have deleted it).
    void UpdateItemById(qint64 id, const QString& name, const QString& path, const QString& mask,
                        const QString& group, bool subFolders);
    /// Deletes the record and its runs in the journal, in one transaction.
    void DeleteItemById(qint64 id);
    void StampItemById(qint64 id, const QString& dateText, const QString& timeText);

    /// Runs work as one transaction: everything it wrote is kept, or (when it raises) nothing (see
    /// Store::write).
    void inTransaction(const std::function<void()>& work);

    /// Raises ErrorNumber::ReadOnlyCatalogue, naming what could not be done, when the catalogue is read-only.
    void requireWritable(const QString& what) const;

private:
    Store m_store;
};
