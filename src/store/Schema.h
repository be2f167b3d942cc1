// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QSqlDatabase;

/// The tables of the catalogue file, and the upgrade of a file made by an older version: "Backups" (the
/// items), and the run journal's "Runs", "RunProblems" and "RunChanges" with their indexes and triggers.
/// Every function raises a VostralError whose description begins with `what`.
namespace Schema {

/// Makes "Backups" in a new, empty file.
void createItems(QSqlDatabase& db, const QString& what);

/// Checks that an existing file's "Backups" is the table of a catalogue: its columns there, "ID" its row
/// key. Raises ErrorNumber::NotACatalogue otherwise; reads only.
void checkItems(QSqlDatabase& db, const QString& what);

/// Makes what the run journal lacks, in one transaction run by inTransaction. A file that can only be read
/// is not written: what it lacks is made empty for this connection alone, so that it reads as a journal
/// without runs. Also makes the connection's own table of the runs it has found abandoned
/// (temp.AbandonedRuns).
void upgradeJournal(QSqlDatabase& db, bool readOnly, const QString& what,
                    const std::function<void(const std::function<void()>&)>& inTransaction);

} // namespace Schema
