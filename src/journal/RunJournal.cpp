// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/RunJournal.h"

#include "platform/ProcessIdentity.h"
#include "platform/VostralError.h"
#include "store/Bind.h"
#include "store/Row.h"
#include "store/Store.h"

#include <QDir>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

namespace {

// The states of a run that is still open. setOwner, markRunning and settleAbandonedRuns act only
// on runs in these states. finishRun also accepts 'interrupted', so an owner that comes back after
// its run was settled as abandoned can still record the real end.
const QString OpenStates = QStringLiteral("('starting', 'running')");
/// Above every change number given so far, even one written by a program that bypassed the counter.
const QString NextChange =
    QStringLiteral("(SELECT max(LAST, coalesce((SELECT max(CHANGE) FROM Runs), 0)) + 1 FROM RunChanges)");
// settleAbandonedRuns writes this reason into REASON. readRecord also shows it for runs this
// connection has listed in temp.AbandonedRuns.
const QString AbandonedReason =
    QStringLiteral("the run's end was never reported: the process that watched it stopped (the computer was "
                   "shut down or the process ended)");

/// The columns a RunRecord is read from; the output is read only for one run at a time.
QString selectRuns(bool withOutput)
{
    // An open run whose supervisor is gone reads as interrupted even where that cannot be written (a
    // catalogue that can only be read): temp.AbandonedRuns holds those this connection has found.
    return QStringLiteral(
               "SELECT r.ID, r.ITEM, b.APPLIC AS ITEM_NAME, r.KIND, r.STATE, r.STARTED, r.ENDED, "
               "r.STAMP_DATE, r.STAMP_TIME, r.PROGRAM, r.ARGUMENTS, r.ARCHIVE, r.EXIT_STATUS, "
               "r.FILES_SELECTED, r.FILES_STORED, r.FILES_NOT_STORED, r.BYTES_READ, r.BYTES_WRITTEN, "
               "r.REASON, %1 AS OUTPUT, r.ARCHIVER_PID, r.CHANGE, a.ID IS NOT NULL AS ABANDONED FROM Runs r "
               "LEFT JOIN Backups b ON b.ID = r.ITEM "
               "LEFT JOIN temp.AbandonedRuns a ON a.ID = r.ID AND r.STATE IN ('starting', 'running') ")
        .arg(withOutput ? QStringLiteral("r.OUTPUT") : QStringLiteral("NULL"));
}

// UTC ISO text with milliseconds, so every stored moment has the same form and text order matches
// time order, which lastWrittenBackups relies on. An invalid moment gives an empty string; the
// writers here put the current time in its place first.
QString timeText(const QDateTime& moment)
{
    return moment.isValid() ? moment.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Reads the current record of the query that the Row wraps; the Row is built once before a loop
// and read again on each next().
RunRecord readRecord(const Row& row)
{
    RunRecord r;
    r.id = row.number(u"ID");
    r.itemId = row.number(u"ITEM");
    r.itemName = row.text(u"ITEM_NAME");
    r.kind = row.text(u"KIND");
    r.end.state = runStateFromText(row.text(u"STATE"));
    r.started = row.moment(u"STARTED");
    r.end.ended = row.moment(u"ENDED");
    r.stampDate = row.text(u"STAMP_DATE");
    r.stampTime = row.text(u"STAMP_TIME");
    r.program = row.text(u"PROGRAM");
    r.argumentText = row.text(u"ARGUMENTS");
    r.end.archive = row.text(u"ARCHIVE");
    r.end.exitStatus = row.optionalInt(u"EXIT_STATUS");
    r.end.filesSelected = row.optionalNumber(u"FILES_SELECTED");
    r.end.filesStored = row.optionalNumber(u"FILES_STORED");
    r.end.filesNotStored = row.optionalNumber(u"FILES_NOT_STORED");
    r.end.bytesRead = row.optionalNumber(u"BYTES_READ");
    r.end.bytesWritten = row.optionalNumber(u"BYTES_WRITTEN");
    r.end.reason = row.text(u"REASON");
    r.end.output = row.text(u"OUTPUT");
    r.archiverPid = row.number(u"ARCHIVER_PID");
    r.change = row.number(u"CHANGE");
    // The join sets ABANDONED only while the stored state is still open. A 'running' row listed as
    // abandoned reads as Interrupted with AbandonedReason, even though the file still says
    // running. Once such a run ends, it reads as its real end again.
    if (row.flag(u"ABANDONED")) {
        r.end.state = RunState::Interrupted;
        r.end.reason = AbandonedReason;
    }
    return r;
}

} // namespace

// Holds the Store by reference, so the Store must outlive the journal.
RunJournal::RunJournal(Store& store) : m_store(store)
{}

namespace {

/// The journal's statements on the store, their errors naming the run journal.
class Sql
{
public:
    // A fresh Sql is built on each call. Its message names the catalogue's path with native
    // separators, and every error raised through it carries that message.
    explicit Sql(Store& store)
        : m_store(store), m_what(QStringLiteral("The run journal in the catalogue %1 could not be used")
                                     .arg(QDir::toNativeSeparators(store.path())))
    {}

    QSqlQuery prepare(const QString& sql) const { return m_store.prepare(sql, m_what); }
    /// Runs a statement that reads.
    void exec(QSqlQuery& query) const { m_store.exec(query, m_what); }
    /// Runs a statement that writes.
    void change(QSqlQuery& query) const { m_store.change(query, m_what); }

    // Reads every row of an already prepared and bound query into records.
    QList<RunRecord> records(QSqlQuery& query) const
    {
        exec(query);
        QList<RunRecord> runs;
        const Row row(query);
        while (query.next())
            runs.append(readRecord(row));
        // next() returning false can mean an error as well as the end, so the error is checked
        // after the loop and passed to Store::raise.
        if (query.lastError().isValid())
            m_store.raise(m_what, query.lastError());
        return runs;
    }

    /// Runs work as one writing transaction (see Store::write).
    void write(const std::function<void()>& work) const { m_store.write(work, m_what); }

private:
    Store& m_store;
    QString m_what;
};

} // namespace

// Inserts the run in one writing transaction. Its CHANGE comes from NextChange inside the INSERT
// itself, so the number is taken under the same transaction that writes it. For example,
// RunChanges.LAST 7 and a highest CHANGE of 5 give 8; LAST 3 with a highest of 5 gives 6.
qint64 RunJournal::beginRun(const NewRun& run, const ProcessIdentity& owner)
{
    const Sql sql(m_store);
    qint64 id = 0;
    sql.write([&] {
        QSqlQuery query = sql.prepare(
            QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, STAMP_DATE, STAMP_TIME, PROGRAM, "
                           "ARGUMENTS, ARCHIVE, OWNER_PID, OWNER_MACHINE, OWNER_TOKEN, CHANGE) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, %1)")
                .arg(NextChange));
        query.addBindValue(run.itemId);
        query.addBindValue(run.kind);
        query.addBindValue(runStateText(RunState::Starting));
        // A run with no start time given is stamped with the current UTC time.
        query.addBindValue(timeText(run.started.isValid() ? run.started : QDateTime::currentDateTimeUtc()));
        query.addBindValue(Bind::orNull(run.stampDate));
        query.addBindValue(Bind::orNull(run.stampTime));
        query.addBindValue(Bind::orNull(run.program));
        query.addBindValue(Bind::orNull(run.argumentText));
        query.addBindValue(Bind::orNull(run.archive));
        query.addBindValue(owner.pid);
        query.addBindValue(owner.machine);
        query.addBindValue(Bind::orNull(owner.token));
        sql.change(query);
        // Read inside the transaction, straight after the INSERT; id stays 0 until then.
        id = query.lastInsertId().toLongLong();
    });
    return id;
}

// Only an open run takes the new owner. A run that has ended or been deleted matches no row, so
// the call returns false. The CHANGE bump lets changedSince readers see the new owner.
bool RunJournal::setOwner(qint64 runId, const ProcessIdentity& owner)
{
    const Sql sql(m_store);
    bool changed = false;
    sql.write([&] {
        QSqlQuery query =
            sql.prepare(QStringLiteral("UPDATE Runs SET OWNER_PID = ?, OWNER_MACHINE = ?, OWNER_TOKEN = ?, "
                                       "CHANGE = %1 WHERE ID = ? AND STATE IN %2")
                            .arg(NextChange, OpenStates));
        query.addBindValue(owner.pid);
        query.addBindValue(owner.machine);
        query.addBindValue(Bind::orNull(owner.token));
        query.addBindValue(runId);
        sql.change(query);
        changed = query.numRowsAffected() > 0;
    });
    return changed;
}

// Moves an open run to Running and records the archiver's process ID. The CHANGE bump works as in
// setOwner, and so does the false result for a run that is no longer open.
bool RunJournal::markRunning(qint64 runId, qint64 archiverPid)
{
    const Sql sql(m_store);
    bool changed = false;
    sql.write([&] {
        QSqlQuery query = sql.prepare(
            QStringLiteral(
                "UPDATE Runs SET STATE = ?, ARCHIVER_PID = ?, CHANGE = %1 WHERE ID = ? AND STATE IN %2")
                .arg(NextChange, OpenStates));
        query.addBindValue(runStateText(RunState::Running));
        query.addBindValue(archiverPid);
        query.addBindValue(runId);
        sql.change(query);
        changed = query.numRowsAffected() > 0;
    });
    return changed;
}

// Writes the end, the problems and possibly the item's stamp in one transaction, so either all of
// them land or none do.
bool RunJournal::finishRun(qint64 runId, const RunEnd& end)
{
    const Sql sql(m_store);
    bool changed = false;
    sql.write([&] {
        QSqlQuery update = sql.prepare(
            QStringLiteral("UPDATE Runs SET STATE = ?, ENDED = ?, EXIT_STATUS = ?, FILES_SELECTED = ?, "
                           "FILES_STORED = ?, FILES_NOT_STORED = ?, BYTES_READ = ?, BYTES_WRITTEN = ?, "
                           "ARCHIVE = coalesce(?, ARCHIVE), REASON = ?, OUTPUT = ?, CHANGE = %1 "
                           "WHERE ID = ? AND STATE IN ('starting', 'running', 'interrupted')")
                .arg(NextChange));
        update.addBindValue(runStateText(end.state));
        update.addBindValue(timeText(end.ended.isValid() ? end.ended : QDateTime::currentDateTimeUtc()));
        // A missing exit status is bound as a typed null integer, so EXIT_STATUS becomes NULL
        // rather than 0.
        update.addBindValue(end.exitStatus ? QVariant(*end.exitStatus) : QVariant(QMetaType(QMetaType::Int)));
        update.addBindValue(Bind::orNull(end.filesSelected));
        update.addBindValue(Bind::orNull(end.filesStored));
        update.addBindValue(Bind::orNull(end.filesNotStored));
        update.addBindValue(Bind::orNull(end.bytesRead));
        update.addBindValue(Bind::orNull(end.bytesWritten));
        // An empty archive is bound as a null string, so coalesce keeps the ARCHIVE given at
        // beginRun instead of clearing it.
        update.addBindValue(end.archive.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                  : QVariant(end.archive));
        update.addBindValue(Bind::orNull(end.reason));
        update.addBindValue(Bind::orNull(end.output));
        update.addBindValue(runId);
        sql.change(update);
        changed = update.numRowsAffected() > 0;
        // A run that was gone or had already ended gets no problems and no stamp.
        if (!changed)
            return;

        // Prepared once and rebound by position for each problem. With no problems nothing is
        // inserted.
        QSqlQuery problem =
            sql.prepare(QStringLiteral("INSERT INTO RunProblems (RUN, PATH, REASON) VALUES (?, ?, ?)"));
        for (const RunProblem& p : end.problems) {
            problem.bindValue(0, runId);
            problem.bindValue(1, p.path);
            problem.bindValue(2, p.reason);
            sql.change(problem);
        }

        // Only a backup whose state counts as having written the archive may stamp the item.
        if (!wroteArchive(end.state))
            return;
        // The item's date and time tell the start of the newest backup whose archive was written: a run
        // that started earlier but ended later does not put them back.
        QSqlQuery stamp = sql.prepare(QStringLiteral(
            "SELECT r.ITEM, r.STAMP_DATE, r.STAMP_TIME FROM Runs r WHERE r.ID = ? AND r.KIND = ? "
            "AND NOT EXISTS (SELECT 1 FROM Runs n WHERE n.ITEM = r.ITEM AND n.ID > r.ID "
            "AND n.KIND = r.KIND AND n.STATE IN ('ok', 'partial'))"));
        stamp.addBindValue(runId);
        stamp.addBindValue(RunKind::Backup);
        // Example: runs 10 and 11 of one item are both backups. Run 11 ends 'ok' first and stamps
        // the item. When run 10 ends 'ok' later, the newer run 11 is found, no row comes back, and
        // the item keeps run 11's stamp.
        sql.exec(stamp);
        if (!stamp.next())
            return;
        const Row row(stamp);
        const qint64 item = row.number(u"ITEM");
        const QString date = row.text(u"STAMP_DATE");
        const QString time = row.text(u"STAMP_TIME");
        // The stamp query's result is released before Store::stampItem writes to the item.
        stamp.finish();
        m_store.stampItem(item, date, time);
    });
    return changed;
}

// Reads the single run including its OUTPUT. A run ID with no row gives nullopt.
std::optional<RunRecord> RunJournal::run(qint64 runId) const
{
    const Sql sql(m_store);
    QSqlQuery query = sql.prepare(selectRuns(true) + QStringLiteral("WHERE r.ID = ?"));
    query.addBindValue(runId);
    const QList<RunRecord> runs = sql.records(query);
    return runs.isEmpty() ? std::nullopt : std::optional<RunRecord>(runs.constFirst());
}

// Ordering by rowid returns the problems in the order finishRun inserted them. A run with none
// gives an empty list.
QList<RunProblem> RunJournal::problems(qint64 runId) const
{
    const Sql sql(m_store);
    QSqlQuery query =
        sql.prepare(QStringLiteral("SELECT PATH, REASON FROM RunProblems WHERE RUN = ? ORDER BY rowid"));
    query.addBindValue(runId);
    sql.exec(query);
    QList<RunProblem> problems;
    const Row row(query);
    while (query.next())
        problems.append({row.text(u"PATH"), row.text(u"REASON")});
    return problems;
}

// count(*) always returns one row; the fallback to 0 covers a query that returns none.
qint64 RunJournal::count(std::optional<qint64> itemId) const
{
    const Sql sql(m_store);
    QSqlQuery query = sql.prepare(itemId ? QStringLiteral("SELECT count(*) AS RUNS FROM Runs WHERE ITEM = ?")
                                         : QStringLiteral("SELECT count(*) AS RUNS FROM Runs"));
    if (itemId)
        query.addBindValue(*itemId);
    sql.exec(query);
    const Row row(query);
    return query.next() ? row.number(u"RUNS") : 0;
}

QList<RunRecord> RunJournal::page(std::optional<qint64> itemId, std::optional<qint64> beforeId,
                                  int limit) const
{
    const Sql sql(m_store);
    QStringList conditions;
    if (itemId)
        conditions << QStringLiteral("r.ITEM = ?");
    if (beforeId)
        conditions << QStringLiteral("r.ID < ?");
    QString text = selectRuns(false);
    if (!conditions.isEmpty())
        text += QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND ")) + QLatin1Char(' ');
    QSqlQuery query = sql.prepare(text + QStringLiteral("ORDER BY r.ID DESC LIMIT ?"));
    if (itemId)
        query.addBindValue(*itemId);
    if (beforeId)
        query.addBindValue(*beforeId);
    query.addBindValue(limit);
    return sql.records(query);
}

// Takes, for each item, the run with the highest ID.
QList<RunRecord> RunJournal::latestRunPerItem() const
{
    const Sql sql(m_store);
    QSqlQuery query = sql.prepare(selectRuns(false) +
                                  QStringLiteral("WHERE r.ID IN (SELECT max(ID) FROM Runs GROUP BY ITEM)"));
    return sql.records(query);
}

QList<ItemRuns> RunJournal::latestItemRuns() const
{
    return itemRunsOf(std::nullopt);
}

// An item with no runs comes back with neither a backup nor a verify.
ItemRuns RunJournal::itemRuns(qint64 itemId) const
{
    const QList<ItemRuns> runs = itemRunsOf(itemId);
    return runs.isEmpty() ? ItemRuns{itemId, std::nullopt, std::nullopt} : runs.constFirst();
}

// With itemId, the query text gains an item condition that ends in a space, put just before GROUP
// BY. The binds follow the placeholders in text order.
QList<ItemRuns> RunJournal::itemRunsOf(std::optional<qint64> itemId) const
{
    const Sql sql(m_store);
    const QString ofItem = itemId ? QStringLiteral("AND ITEM = ? ") : QString();
    QSqlQuery backups =
        sql.prepare(selectRuns(false) +
                    QStringLiteral("WHERE r.ID IN (SELECT max(ID) FROM Runs WHERE KIND = ? %1GROUP BY ITEM)")
                        .arg(ofItem));
    backups.addBindValue(RunKind::Backup);
    if (itemId)
        backups.addBindValue(*itemId);
    // The newest verify since the newest backup that wrote the archive.
    QSqlQuery verifies = sql.prepare(
        selectRuns(false) +
        QStringLiteral("WHERE r.ID IN (SELECT max(v.ID) FROM Runs v WHERE v.KIND = ? %1AND v.ID > "
                       "coalesce((SELECT max(w.ID) FROM Runs w WHERE w.ITEM = v.ITEM AND w.KIND = ? "
                       "AND w.STATE IN ('ok', 'partial')), 0) GROUP BY v.ITEM)")
            .arg(itemId ? QStringLiteral("AND v.ITEM = ? ") : QString()));
    // The verify query's placeholders, in text order: v.KIND, then v.ITEM when an item is given,
    // then w.KIND. Example: an item with 'ok' backups at IDs 4 and 10 and verifies at 8 and 12
    // gets verify 12. With only the verify at 8, it gets no verify.
    verifies.addBindValue(RunKind::Verify);
    if (itemId)
        verifies.addBindValue(*itemId);
    verifies.addBindValue(RunKind::Backup);

    // The QMap is keyed by item ID, so values() come out in ascending item ID order. An item can
    // end up with only a backup or only a verify.
    QMap<qint64, ItemRuns> items;
    for (const RunRecord& run : sql.records(backups)) {
        ItemRuns& item = items[run.itemId];
        item.itemId = run.itemId;
        item.backup = run;
    }
    for (const RunRecord& run : sql.records(verifies)) {
        ItemRuns& item = items[run.itemId];
        item.itemId = run.itemId;
        item.verify = run;
    }
    return items.values();
}

// A reader passes the last change number it has seen and gets each run changed after it, once, in
// change order.
QList<RunRecord> RunJournal::changedSince(qint64 change) const
{
    const Sql sql(m_store);
    QSqlQuery query = sql.prepare(selectRuns(false) + QStringLiteral("WHERE r.CHANGE > ? ORDER BY r.CHANGE"));
    query.addBindValue(change);
    return sql.records(query);
}

// One below the next number NextChange would give. For example, LAST 7 with a highest CHANGE of 5
// gives 8 - 1 = 7.
qint64 RunJournal::lastChange() const
{
    const Sql sql(m_store);
    QSqlQuery query =
        sql.prepare(QStringLiteral("SELECT ") + NextChange + QStringLiteral(" - 1 AS LAST_CHANGE"));
    sql.exec(query);
    const Row row(query);
    return query.next() ? row.number(u"LAST_CHANGE") : 0;
}

// SQLite's data_version for this connection: its value moves when another connection commits to
// the file, not when this one does.
qint64 RunJournal::dataVersion() const
{
    const Sql sql(m_store);
    QSqlQuery query = sql.prepare(QStringLiteral("PRAGMA data_version"));
    sql.exec(query);
    const Row row(query);
    return query.next() ? row.number(u"data_version") : 0;
}

// First reads the open runs and their owners outside any transaction, then asks each owner whether
// it is still alive.
QList<qint64> RunJournal::settleAbandonedRuns()
{
    const Sql sql(m_store);
    struct Open
    {
        qint64 id;
        ProcessIdentity owner;
    };
    QList<Open> open;
    {
        QSqlQuery query = sql.prepare(
            QStringLiteral("SELECT ID, OWNER_PID, OWNER_MACHINE, OWNER_TOKEN FROM Runs WHERE STATE IN %1")
                .arg(OpenStates));
        sql.exec(query);
        const Row row(query);
        while (query.next())
            open.append(
                {row.number(u"ID"), ProcessIdentity{row.number(u"OWNER_PID"), row.text(u"OWNER_MACHINE"),
                                                    row.text(u"OWNER_TOKEN")}});
    }
    QList<Open> gone;
    for (const Open& run : std::as_const(open))
        if (run.owner.liveness() == ProcessIdentity::Liveness::Gone)
            gone.append(run);
    // With no owner gone, nothing is written and no transaction is opened.
    if (gone.isEmpty())
        return {};

    QList<qint64> settled;
    // temp.AbandonedRuns belongs to this connection. INSERT OR IGNORE affects no row for a run
    // already listed, so each run is returned only the first time it is found.
    if (m_store.isReadOnly()) {
        // Nothing can be written: these runs read as interrupted for this connection from now on.
        QSqlQuery query =
            sql.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.AbandonedRuns (ID) VALUES (?)"));
        for (const Open& run : std::as_const(gone)) {
            query.bindValue(0, run.id);
            sql.exec(query);
            if (query.numRowsAffected() > 0)
                settled.append(run.id);
        }
        return settled;
    }
    // The owner is compared again here because the process check ran outside the transaction. A
    // run that setOwner gave to another process, or that finishRun ended, in the meantime is left
    // as it is. IS makes a NULL token match a stored NULL.
    sql.write([&] {
        // Only while the same owner still holds the run: one that has ended or passed on since stays.
        QSqlQuery query = sql.prepare(
            QStringLiteral("UPDATE Runs SET STATE = ?, REASON = ?, CHANGE = %1 WHERE ID = ? AND STATE IN %2 "
                           "AND OWNER_PID IS ? AND OWNER_MACHINE IS ? AND OWNER_TOKEN IS ?")
                .arg(NextChange, OpenStates));
        for (const Open& run : std::as_const(gone)) {
            query.bindValue(0, runStateText(RunState::Interrupted));
            query.bindValue(1, AbandonedReason);
            query.bindValue(2, run.id);
            query.bindValue(3, run.owner.pid);
            query.bindValue(4, run.owner.machine);
            query.bindValue(5, Bind::orNull(run.owner.token));
            sql.change(query);
            if (query.numRowsAffected() > 0)
                settled.append(run.id);
        }
    });
    return settled;
}

// Only backups in state Ok or Partial count. max(STARTED) is the latest start because timeText
// writes every start in the same fixed UTC form.
QHash<qint64, QDateTime> RunJournal::lastWrittenBackups() const
{
    const Sql sql(m_store);
    // The starts are ISO texts in UTC of one form, so the largest text is the latest start.
    QSqlQuery query = sql.prepare(QStringLiteral("SELECT ITEM, max(STARTED) AS LAST_WRITTEN FROM Runs WHERE "
                                                 "KIND = ? AND STATE IN (?, ?) GROUP BY ITEM"));
    query.addBindValue(RunKind::Backup);
    query.addBindValue(runStateText(RunState::Ok));
    query.addBindValue(runStateText(RunState::Partial));
    sql.exec(query);
    QHash<qint64, QDateTime> written;
    const Row row(query);
    while (query.next())
        written.insert(row.number(u"ITEM"), row.moment(u"LAST_WRITTEN"));
    return written;
}

// Example: an item whose backups are run 3 'failed', run 4 drive missing and run 5 deferred
// reports the state of run 3. An item whose only backups never began is left out.
QHash<qint64, RunState> RunJournal::lastRanBackupStates() const
{
    const Sql sql(m_store);
    QSqlQuery query = sql.prepare(QStringLiteral(
        "SELECT ITEM, STATE FROM Runs WHERE ID IN (SELECT max(ID) FROM Runs WHERE KIND = ? AND "
        "STATE NOT IN (?, ?) GROUP BY ITEM)"));
    query.addBindValue(RunKind::Backup);
    query.addBindValue(runStateText(RunState::DriveMissing));
    query.addBindValue(runStateText(RunState::Deferred));
    sql.exec(query);
    QHash<qint64, RunState> states;
    const Row row(query);
    while (query.next())
        states.insert(row.number(u"ITEM"), runStateFromText(row.text(u"STATE")));
    return states;
}
