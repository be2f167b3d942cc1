// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Schema.h"

#include "platform/VostralError.h"
#include "store/Row.h"
#include "store/Store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QString CreateItemsTable = QStringLiteral("CREATE TABLE Backups ("
                                                "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                "APPLIC TEXT, PATH TEXT, MASK TEXT, \"GROUP\" TEXT, "
                                                "DATE TEXT, TIME TEXT, SUBS INTEGER NOT NULL DEFAULT 0)");

const QStringList RequiredColumns = {QStringLiteral("ID"),   QStringLiteral("APPLIC"), QStringLiteral("PATH"),
                                     QStringLiteral("MASK"), QStringLiteral("GROUP"),  QStringLiteral("DATE"),
                                     QStringLiteral("TIME"), QStringLiteral("SUBS")};

const QString RunsTable =
    QStringLiteral("Runs ("
                   "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                   "ITEM INTEGER NOT NULL, "
                   "KIND TEXT NOT NULL, "
                   "STATE TEXT NOT NULL, "
                   "STARTED TEXT NOT NULL, "
                   "ENDED TEXT, "
                   "STAMP_DATE TEXT, STAMP_TIME TEXT, "
                   "PROGRAM TEXT, ARGUMENTS TEXT, ARCHIVE TEXT, "
                   "EXIT_STATUS INTEGER, "
                   "FILES_SELECTED INTEGER, FILES_STORED INTEGER, FILES_NOT_STORED INTEGER, "
                   "BYTES_READ INTEGER, BYTES_WRITTEN INTEGER, "
                   "REASON TEXT, OUTPUT TEXT, "
                   "OWNER_PID INTEGER, OWNER_MACHINE TEXT, OWNER_TOKEN TEXT, "
                   "ARCHIVER_PID INTEGER, "
                   "CHANGE INTEGER NOT NULL)");
const QString ProblemsTable =
    QStringLiteral("RunProblems (RUN INTEGER NOT NULL, PATH TEXT NOT NULL, REASON TEXT NOT NULL)");
/// One row: the highest change number ever given. Deleting runs lowers max(CHANGE) but never this, so that a
/// reader that has seen a number never meets it again on another change.
const QString ChangesTable = QStringLiteral("RunChanges (LAST INTEGER NOT NULL)");
const QString SeedChanges =
    QStringLiteral("INSERT INTO %1RunChanges (LAST) SELECT coalesce(max(CHANGE), 0) FROM Runs "
                   "WHERE NOT EXISTS (SELECT 1 FROM %1RunChanges)");

/// What a catalogue that can be changed gets: the tables, their indexes, and the triggers that keep the
/// change counter up with every change number written, by this program or any other.
const QStringList JournalSchema = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS ") + RunsTable,
    QStringLiteral("CREATE INDEX IF NOT EXISTS RunsByItem ON Runs (ITEM, ID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS RunsByChange ON Runs (CHANGE)"),
    QStringLiteral(
        "CREATE INDEX IF NOT EXISTS RunsOpen ON Runs (STATE) WHERE STATE IN ('starting', 'running')"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS ") + ProblemsTable,
    QStringLiteral("CREATE INDEX IF NOT EXISTS RunProblemsByRun ON RunProblems (RUN)"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS ") + ChangesTable,
    SeedChanges.arg(QString()),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS RunChangesOnInsert AFTER INSERT ON Runs BEGIN "
                   "UPDATE RunChanges SET LAST = max(LAST, NEW.CHANGE); END"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS RunChangesOnUpdate AFTER UPDATE OF CHANGE ON Runs BEGIN "
                   "UPDATE RunChanges SET LAST = max(LAST, NEW.CHANGE); END"),
};
const QStringList JournalNames = {QStringLiteral("Runs"), QStringLiteral("RunProblems"),
                                  QStringLiteral("RunChanges"), QStringLiteral("RunChangesOnInsert"),
                                  QStringLiteral("RunChangesOnUpdate")};

/// What is wrong with the row key of the table "Backups", or empty when "ID" is its row key: the only
/// column of the primary key, an alias of SQLite's rowid, so that every record has one unique whole ID.
QString rowKeyProblem(QSqlQuery& query)
{
    QStringList keyColumns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(Backups)")))
        return query.lastError().text();
    {
        const Row row(query);
        while (query.next())
            if (row.number(u"pk") > 0)
                keyColumns << row.text(u"name").toUpper();
    }
    // A primary key that is not the rowid gets an index of its own: "INT" instead of "INTEGER",
    // "PRIMARY KEY DESC" on the column, or a table without rowid.
    bool ownIndex = false;
    if (!query.exec(QStringLiteral("PRAGMA index_list(Backups)")))
        return query.lastError().text();
    {
        const Row row(query);
        while (query.next())
            ownIndex = ownIndex || row.text(u"origin") == QLatin1String("pk");
    }
    if (keyColumns == QStringList{QStringLiteral("ID")} && !ownIndex)
        return {};
    if (keyColumns.isEmpty())
        return QStringLiteral("its column \"ID\" is not the table's key (it should be declared \"ID INTEGER "
                              "PRIMARY KEY\"), so records could share an ID or have none");
    return QStringLiteral("its key (%1) is not the column \"ID\" alone as the table's row key (it should be "
                          "declared \"ID INTEGER PRIMARY KEY\")")
        .arg(keyColumns.join(QStringLiteral(", ")));
}

} // namespace

namespace Schema {

void createItems(QSqlDatabase& db, const QString& what)
{
    QSqlQuery query(db);
    if (!query.exec(CreateItemsTable))
        throw VostralError(ErrorNumber::Database, what +
                                                      QStringLiteral(": the table could not be created: ") +
                                                      query.lastError().text());
}

void checkItems(QSqlDatabase& db, const QString& what)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(Backups)")))
        throw VostralError(ErrorNumber::NotACatalogue,
                           what + QStringLiteral(": it cannot be read: ") + query.lastError().text());
    QStringList columns;
    {
        const Row row(query);
        while (query.next())
            columns << row.text(u"name").toUpper();
    }
    if (columns.isEmpty())
        throw VostralError(ErrorNumber::NotACatalogue,
                           what + QStringLiteral(": it has no table \"Backups\", so it is not a "
                                                 "Vostral catalogue."));
    QStringList missing;
    for (const QString& column : RequiredColumns)
        if (!columns.contains(column))
            missing << QStringLiteral("\"%1\"").arg(column);
    if (!missing.isEmpty())
        throw VostralError(
            ErrorNumber::NotACatalogue,
            what + QStringLiteral(": its table \"Backups\" lacks the column(s) %1.").arg(missing.join(", ")));
    const QString keyProblem = rowKeyProblem(query);
    if (!keyProblem.isEmpty())
        throw VostralError(ErrorNumber::NotACatalogue,
                           what + QStringLiteral(": in its table \"Backups\", %1.").arg(keyProblem));
}

void upgradeJournal(QSqlDatabase& db, bool readOnly, const QString& journalWhat,
                    const std::function<void(const std::function<void()>&)>& inTransaction)
{
    auto run = [&](const QString& statement) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw Store::error(journalWhat, query.lastError());
    };
    // Open runs found abandoned by this connection; kept for the connection's life only.
    run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS AbandonedRuns (ID INTEGER PRIMARY KEY)"));

    QStringList present;
    {
        QSqlQuery query(db);
        if (!query.exec(
                QStringLiteral("SELECT name FROM main.sqlite_master WHERE type IN ('table', 'trigger')")))
            throw Store::error(journalWhat, query.lastError());
        const Row row(query);
        while (query.next())
            present << row.text(u"name");
    }
    bool complete = true;
    for (const QString& name : JournalNames)
        complete = complete && present.contains(name);
    if (complete)
        return;
    if (readOnly) {
        if (!present.contains(QStringLiteral("Runs")))
            run(QStringLiteral("CREATE TEMP TABLE ") + RunsTable);
        if (!present.contains(QStringLiteral("RunProblems")))
            run(QStringLiteral("CREATE TEMP TABLE ") + ProblemsTable);
        if (!present.contains(QStringLiteral("RunChanges"))) {
            run(QStringLiteral("CREATE TEMP TABLE ") + ChangesTable);
            run(SeedChanges.arg(QStringLiteral("temp.")));
        }
        return;
    }
    // One transaction: another copy opening the same older file at the same moment waits, and then finds
    // every table made.
    inTransaction([&] {
        for (const QString& statement : JournalSchema)
            run(statement);
    });
}

} // namespace Schema
