// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Store.h"

#include "platform/Platform.h"
#include "store/Bind.h"
#include "store/Row.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

/// SQLite's primary result codes (the low byte of an extended code).
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteReadOnly = 8;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

/// SQLite's own result code of an error, or 0 without one.
int sqliteCode(const QSqlError& error)
{
    bool ok = false;
    const int number = error.nativeErrorCode().toInt(&ok);
    return ok ? number : 0;
}

/// What an existing path that is not a regular file is ("a FIFO", "a character device"), or empty for a
/// regular file (or a link to one). Opening anything else could wait for ever (a FIFO without a writer) or
/// read a device, so nothing but a regular file is ever opened as a catalogue.
QString notRegularFileKind(const QString& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path.toStdU16String(), error);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        return {};
    case std::filesystem::file_type::directory:
        return QStringLiteral("a folder");
    case std::filesystem::file_type::fifo:
        return QStringLiteral("a FIFO");
    case std::filesystem::file_type::socket:
        return QStringLiteral("a socket");
    case std::filesystem::file_type::character:
        return QStringLiteral("a character device");
    case std::filesystem::file_type::block:
        return QStringLiteral("a block device");
    case std::filesystem::file_type::not_found:
        return QStringLiteral("a link to nothing");
    default:
        return error ? QString::fromStdString(error.message()) : QStringLiteral("of an unknown kind");
    }
}

/// Tells what is wrong with an existing file that should be a catalogue, without writing to it.
QString sqliteHeaderProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    const QByteArray header = file.read(16);
    if (header.isEmpty())
        return QStringLiteral("the file is empty");
    if (header != QByteArrayLiteral("SQLite format 3\0"))
        return QStringLiteral("it is not an SQLite database");
    return {};
}

/// Why this user cannot change an existing catalogue file, or empty when the file and its folder take
/// changes. The checks act as SQLite will: open the file for writing, and make a file in its folder as
/// SQLite does for its journal. Neither changes the catalogue file.
QString whyReadOnly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return QStringLiteral("the file is read-only (%1)").arg(file.errorString());
    file.close();
    const QFileInfo info(path);
    QTemporaryFile probe(info.absoluteDir().filePath(QStringLiteral(".%1-XXXXXX").arg(info.fileName())));
    if (!probe.open())
        return QStringLiteral("its folder %1 is read-only (%2)")
            .arg(native(info.absolutePath()), probe.errorString());
    return {};
}

} // namespace

Store::Store()
{
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("vostral-catalogue-%1").arg(counter++);
}

Store::~Store()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool Store::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void Store::open(const QString& path)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    if (path.isEmpty())
        throw VostralError(ErrorNumber::PathNotFound,
                           QStringLiteral("No catalogue could be opened: no catalogue file is named (the "
                                          "setting \"Data\" is empty)."));
    const QString what = QStringLiteral("The catalogue %1 could not be opened").arg(native(path));
    if (exists && info.isDir())
        throw VostralError(ErrorNumber::NotACatalogue, what + QStringLiteral(": it is a folder."));
    if (exists) {
        const QString kind = notRegularFileKind(path);
        if (!kind.isEmpty())
            throw VostralError(ErrorNumber::NotACatalogue,
                               what + QStringLiteral(": it is not a regular file (it is %1).").arg(kind));
    }
    if (!exists && !QFileInfo(info.absolutePath()).isDir())
        throw VostralError(
            ErrorNumber::PathNotFound,
            what + QStringLiteral(": the folder %1 does not exist.").arg(native(info.absolutePath())));
    if (exists) {
        const QString problem = sqliteHeaderProblem(path);
        if (!problem.isEmpty())
            throw VostralError(ErrorNumber::NotACatalogue,
                               what + QStringLiteral(": %1, so it is not a Vostral catalogue.").arg(problem));
    }

    // The driver is a plugin that the package system installs apart from the Qt libraries.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw VostralError(ErrorNumber::Database,
                           what + QStringLiteral(": the SQLite driver of Qt (QSQLITE) is not installed. ") +
                               Platform::installAdvice(Platform::SystemPart::SqliteDriver));
    const QString readOnly = exists ? whyReadOnly(path) : QString();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Another running copy of the program may hold the write lock for a moment.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs) +
                         (readOnly.isEmpty() ? QString() : QStringLiteral(";QSQLITE_OPEN_READONLY")));
    if (!db.open())
        raise(what, db.lastError());

    auto fail = [&](int number, const QString& description) {
        db.close();
        // A file made here but left without its table would stop every later start as "not a catalogue".
        if (!exists)
            QFile::remove(path);
        throw VostralError(number, description);
    };

    QSqlQuery query(db);
    // EXTRA also syncs the folder once the journal is deleted, so a change that was reported done is
    // still there after a power cut.
    if (!query.exec(QStringLiteral("PRAGMA synchronous=EXTRA")))
        fail(ErrorNumber::Database, what + QStringLiteral(": ") + query.lastError().text());

    // Set now, as the upgrade below writes through write(); taken back when the file is not a catalogue.
    m_path = path;
    m_readOnlyReason = readOnly;
    try {
        if (exists)
            Schema::checkItems(db, what);
        else
            Schema::createItems(db, what);
        // A catalogue made before the run journal gets its tables now (one that can only be read is read
        // as one without runs).
        const QString journalWhat =
            what +
            QStringLiteral(": The run journal in the catalogue %1 could not be used").arg(native(path));
        Schema::upgradeJournal(db, isReadOnly(), journalWhat,
                               [&](const std::function<void()>& work) { write(work, journalWhat); });
    } catch (const VostralError& error) {
        m_path.clear();
        m_readOnlyReason.clear();
        fail(error.number(), error.description());
    }
}

void Store::requireWritable(const QString& what) const
{
    if (isReadOnly())
        throw VostralError(
            ErrorNumber::ReadOnlyCatalogue,
            QStringLiteral("%1: %2, so the catalogue can only be read.").arg(what, m_readOnlyReason));
}

QSqlQuery Store::prepare(const QString& sql, const QString& what) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        raise(what, query.lastError());
    return query;
}

void Store::exec(QSqlQuery& query, const QString& what) const
{
    if (!query.exec())
        raise(what, query.lastError());
}

void Store::change(QSqlQuery& query, const QString& what) const
{
    if (!query.exec())
        raiseChange(what, query.lastError());
}

void Store::write(const std::function<void()>& work, const QString& what)
{
    requireWritable(what);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    auto run = [&](const QString& statement) {
        QSqlQuery query(db);
        return query.exec(statement) ? QSqlError() : query.lastError();
    };
    // A transaction inside another's work is a savepoint of the outer one.
    const QString savepoint = QStringLiteral("vostral_%1").arg(m_transactionDepth);
    const bool nested = m_transactionDepth > 0;
    if (const QSqlError error =
            run(nested ? QStringLiteral("SAVEPOINT ") + savepoint : QStringLiteral("BEGIN IMMEDIATE"));
        error.isValid())
        raiseChange(what, error);
    ++m_transactionDepth;
    try {
        work();
    } catch (...) {
        --m_transactionDepth;
        if (nested) {
            run(QStringLiteral("ROLLBACK TO ") + savepoint);
            run(QStringLiteral("RELEASE ") + savepoint);
        } else {
            run(QStringLiteral("ROLLBACK"));
        }
        throw;
    }
    --m_transactionDepth;
    if (nested) {
        if (const QSqlError error = run(QStringLiteral("RELEASE ") + savepoint); error.isValid())
            raiseChange(what, error);
        return;
    }
    if (const QSqlError error = run(QStringLiteral("COMMIT")); error.isValid()) {
        run(QStringLiteral("ROLLBACK"));
        raiseChange(QStringLiteral("The changes to the catalogue %1 could not be saved").arg(native(m_path)),
                    error);
    }
}

VostralError Store::error(const QString& what, const QSqlError& error)
{
    int number = sqliteCode(error);
    if (number == 0)
        number = ErrorNumber::Database;
    // A file that became read-only while the program ran is refused like one that was read-only from the
    // start.
    else if ((number & 0xff) == SqliteReadOnly)
        number = ErrorNumber::ReadOnlyCatalogue;
    return VostralError(number, QStringLiteral("%1: %2").arg(what, error.text()));
}

void Store::raise(const QString& what, const QSqlError& error) const
{
    throw Store::error(what, error);
}

void Store::raiseChange(const QString& what, const QSqlError& error) const
{
    // A lock that another connection holds is said as such, so that the caller may wait for it.
    const int code = sqliteCode(error) & 0xff;
    if (code != SqliteBusy && code != SqliteLocked) {
        const QString reason = whyReadOnly(m_path);
        if (!reason.isEmpty())
            throw VostralError(
                ErrorNumber::ReadOnlyCatalogue,
                QStringLiteral("%1: %2, so the catalogue can only be read.").arg(what, reason));
    }
    raise(what, error);
}

bool Store::isBusy(const VostralError& error)
{
    const int code = error.number() & 0xff;
    return code == SqliteBusy || code == SqliteLocked;
}

void Store::requireItemChanged(const QSqlQuery& query, qint64 id, const QString& what) const
{
    if (query.numRowsAffected() < 1)
        throw VostralError(ErrorNumber::NoSuchItem,
                           QStringLiteral("%1: the catalogue %2 has no item with the ID %3 (another copy of "
                                          "Vostral may have deleted it).")
                               .arg(what, native(m_path))
                               .arg(id));
}

void Store::deleteItem(qint64 id)
{
    const QString what =
        QStringLiteral("The item could not be deleted from the catalogue %1").arg(native(m_path));
    write(
        [&] {
            // The runs of the item, and their problems, go with it.
            QSqlQuery problems = prepare(
                QStringLiteral("DELETE FROM RunProblems WHERE RUN IN (SELECT ID FROM Runs WHERE ITEM = ?)"),
                what);
            problems.addBindValue(id);
            change(problems, what);
            QSqlQuery runs = prepare(QStringLiteral("DELETE FROM Runs WHERE ITEM = ?"), what);
            runs.addBindValue(id);
            change(runs, what);
            QSqlQuery item = prepare(QStringLiteral("DELETE FROM Backups WHERE ID = ?"), what);
            item.addBindValue(id);
            change(item, what);
            requireItemChanged(item, id, QStringLiteral("Nothing was deleted"));
        },
        what);
}

void Store::stampItem(qint64 id, const QString& dateText, const QString& timeText)
{
    const QString what =
        QStringLiteral("The backup date could not be saved in the catalogue %1").arg(native(m_path));
    requireWritable(what);
    QSqlQuery query = prepare(QStringLiteral("UPDATE Backups SET DATE = ?, TIME = ? WHERE ID = ?"), what);
    query.addBindValue(Bind::text(dateText));
    query.addBindValue(Bind::text(timeText));
    query.addBindValue(id);
    change(query, what);
    requireItemChanged(query, id, QStringLiteral("The backup date was not saved"));
}

std::optional<Store::ItemStamp> Store::itemStamp(qint64 id) const
{
    const QString what = QStringLiteral("The catalogue %1 could not be read").arg(native(m_path));
    QSqlQuery query = prepare(QStringLiteral("SELECT DATE, TIME FROM Backups WHERE ID = ?"), what);
    query.addBindValue(id);
    exec(query, what);
    const Row row(query);
    if (!query.next())
        return std::nullopt;
    return ItemStamp{row.optionalText(u"DATE"), row.optionalText(u"TIME")};
}
