// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"

#include "journal/RunJournal.h"
#include "platform/Platform.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

const QString Space = QStringLiteral(" ");

const char* const CreateTable = "CREATE TABLE Backups ("
                                "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "APPLIC TEXT, PATH TEXT, MASK TEXT, \"GROUP\" TEXT, "
                                "DATE TEXT, TIME TEXT, SUBS INTEGER NOT NULL DEFAULT 0)";

const QStringList RequiredColumns = {QStringLiteral("ID"),   QStringLiteral("APPLIC"), QStringLiteral("PATH"),
                                     QStringLiteral("MASK"), QStringLiteral("GROUP"),  QStringLiteral("DATE"),
                                     QStringLiteral("TIME"), QStringLiteral("SUBS")};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void raise(const QString& what, const QSqlError& error)
{
    bool ok = false;
    int number = error.nativeErrorCode().toInt(&ok);
    if (!ok || number == 0)
        number = ErrorNumber::Database;
    // SQLite's primary code sits in the low byte; SQLITE_READONLY is 8. A file that became read-only while
    // the program ran is refused like one that was read-only from the start.
    else if ((number & 0xff) == 8)
        number = ErrorNumber::ReadOnlyCatalogue;
    throw VostralError(number, QStringLiteral("%1: %2").arg(what, error.text()));
}

QVariant bindText(const std::optional<QString>& text)
{
    // An empty text stays an empty text, never Null.
    return text ? QVariant(text->isNull() ? QStringLiteral("") : *text)
                : QVariant(QMetaType(QMetaType::QString));
}

QString textOr(const QVariant& value, const QString& ifNull)
{
    return value.isNull() ? ifNull : value.toString();
}

std::optional<QString> optionalText(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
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

/// Raises the error of a change that failed. When the file or its folder has become read-only since the
/// catalogue was opened, says that, since SQLite reports it only as a file it cannot open.
[[noreturn]] void raiseChangeError(const QString& what, const QString& path, const QSqlError& error)
{
    const QString reason = whyReadOnly(path);
    if (!reason.isEmpty())
        throw VostralError(ErrorNumber::ReadOnlyCatalogue,
                           QStringLiteral("%1: %2, so the catalogue can only be read.").arg(what, reason));
    raise(what, error);
}

/// What is wrong with the row key of the table "Backups", or empty when "ID" is its row key: the only
/// column of the primary key, an alias of SQLite's rowid, so that every record has one unique whole ID.
QString rowKeyProblem(QSqlQuery& query)
{
    QStringList keyColumns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(Backups)")))
        return query.lastError().text();
    while (query.next())
        if (query.value(5).toInt() > 0)
            keyColumns << query.value(1).toString().toUpper();
    // A primary key that is not the rowid gets an index of its own: "INT" instead of "INTEGER",
    // "PRIMARY KEY DESC" on the column, or a table without rowid.
    bool ownIndex = false;
    if (!query.exec(QStringLiteral("PRAGMA index_list(Backups)")))
        return query.lastError().text();
    while (query.next())
        ownIndex = ownIndex || query.value(3).toString() == QLatin1String("pk");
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

qint64 ParseItemId(const QString& key)
{
    const QString digits = key.mid(1);
    bool allDigits = key.startsWith(QLatin1Char('I')) && !digits.isEmpty();
    for (const QChar c : digits)
        allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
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

Catalogue::Catalogue()
{
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("vostral-catalogue-%1").arg(counter++);
}

Catalogue::~Catalogue()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool Catalogue::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void Catalogue::OpenCatalogue(const QString& path)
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
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000") +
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

    if (!exists) {
        if (!query.exec(QString::fromLatin1(CreateTable)))
            fail(ErrorNumber::Database,
                 what + QStringLiteral(": the table could not be created: ") + query.lastError().text());
    } else {
        if (!query.exec(QStringLiteral("PRAGMA table_info(Backups)")))
            fail(ErrorNumber::NotACatalogue,
                 what + QStringLiteral(": it cannot be read: ") + query.lastError().text());
        QStringList columns;
        while (query.next())
            columns << query.value(1).toString().toUpper();
        if (columns.isEmpty())
            fail(ErrorNumber::NotACatalogue,
                 what + QStringLiteral(": it has no table \"Backups\", so it is not a "
                                       "Vostral catalogue."));
        QStringList missing;
        for (const QString& column : RequiredColumns)
            if (!columns.contains(column))
                missing << QStringLiteral("\"%1\"").arg(column);
        if (!missing.isEmpty())
            fail(ErrorNumber::NotACatalogue,
                 what + QStringLiteral(": its table \"Backups\" lacks the column(s) %1.")
                            .arg(missing.join(", ")));
        const QString keyProblem = rowKeyProblem(query);
        if (!keyProblem.isEmpty())
            fail(ErrorNumber::NotACatalogue,
                 what + QStringLiteral(": in its table \"Backups\", %1.").arg(keyProblem));
    }
    // The run journal lives beside "Backups"; a catalogue made before it gets its tables now (one that can
    // only be read is read as one without runs).
    try {
        RunJournal::createSchema(m_connection, !readOnly.isEmpty());
    } catch (const VostralError& error) {
        fail(error.number(), what + QStringLiteral(": ") + error.description());
    }
    m_path = path;
    m_readOnlyReason = readOnly;
}

void Catalogue::requireWritable(const QString& what) const
{
    if (isReadOnly())
        throw VostralError(
            ErrorNumber::ReadOnlyCatalogue,
            QStringLiteral("%1: %2, so the catalogue can only be read.").arg(what, m_readOnlyReason));
}

void Catalogue::requireOneRecordChanged(const QSqlQuery& query, qint64 id, const QString& what) const
{
    if (query.numRowsAffected() < 1)
        throw VostralError(ErrorNumber::NoSuchItem,
                           QStringLiteral("%1: the catalogue %2 has no item with the ID %3 (another copy of "
                                          "Vostral may have deleted it).")
                               .arg(what, native(m_path))
                               .arg(id));
}

void Catalogue::ForEachItem(const std::function<void(const ItemRowView&)>& visitor) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ID, APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS FROM Backups "
                                   "ORDER BY ID")))
        raise(QStringLiteral("The catalogue %1 could not be read").arg(native(m_path)), query.lastError());
    ItemRowView row;
    while (query.next()) {
        row.key = ItemKey(query.value(0).toLongLong());
        row.name = query.value(1).toString();
        for (int i = 0; i < 5; ++i)
            row.subItems[static_cast<std::size_t>(i)] = textOr(query.value(2 + i), Space);
        row.subItems[5] = query.value(7).toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
        visitor(row);
    }
    if (query.lastError().isValid())
        raise(QStringLiteral("The catalogue %1 could not be read").arg(native(m_path)), query.lastError());
}

qint64 Catalogue::AppendItem(const std::optional<QString>& name, const std::optional<QString>& path,
                             const std::optional<QString>& mask, const std::optional<QString>& group,
                             bool subFolders)
{
    const QString what =
        QStringLiteral("The item could not be added to the catalogue %1").arg(native(m_path));
    requireWritable(what);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(
        QStringLiteral("INSERT INTO Backups (APPLIC, PATH, MASK, \"GROUP\", SUBS) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(bindText(name));
    query.addBindValue(bindText(path));
    query.addBindValue(bindText(mask));
    query.addBindValue(bindText(group));
    query.addBindValue(subFolders ? 1 : 0);
    if (!query.exec())
        raiseChangeError(what, m_path, query.lastError());
    return query.lastInsertId().toLongLong();
}

qint64 Catalogue::itemCount() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT count(*) FROM Backups")) || !query.next())
        raise(QStringLiteral("The catalogue %1 could not be read").arg(native(m_path)), query.lastError());
    return query.value(0).toLongLong();
}

bool Catalogue::FindItemById(qint64 id) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT 1 FROM Backups WHERE ID = ?"));
    query.addBindValue(id);
    if (!query.exec())
        raise(QStringLiteral("The catalogue %1 could not be read").arg(native(m_path)), query.lastError());
    return query.next();
}

std::optional<BackupItemRecord> Catalogue::ReadItemById(qint64 id) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "SELECT ID, APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS FROM Backups WHERE ID = ?"));
    query.addBindValue(id);
    if (!query.exec())
        raise(QStringLiteral("The catalogue %1 could not be read").arg(native(m_path)), query.lastError());
    if (!query.next())
        return std::nullopt;
    BackupItemRecord record;
    record.id = query.value(0).toLongLong();
    record.name = optionalText(query.value(1));
    record.path = optionalText(query.value(2));
    record.mask = optionalText(query.value(3));
    record.group = optionalText(query.value(4));
    record.date = optionalText(query.value(5));
    record.time = optionalText(query.value(6));
    record.subFolders = query.value(7).toBool();
    return record;
}

void Catalogue::UpdateItemById(qint64 id, const QString& name, const QString& path, const QString& mask,
                               const QString& group, bool subFolders)
{
    const QString what =
        QStringLiteral("The item could not be saved in the catalogue %1").arg(native(m_path));
    requireWritable(what);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "UPDATE Backups SET APPLIC = ?, PATH = ?, MASK = ?, \"GROUP\" = ?, SUBS = ? WHERE ID = ?"));
    query.addBindValue(bindText(name));
    query.addBindValue(bindText(path));
    query.addBindValue(bindText(mask));
    query.addBindValue(bindText(group));
    query.addBindValue(subFolders ? 1 : 0);
    query.addBindValue(id);
    if (!query.exec())
        raiseChangeError(what, m_path, query.lastError());
    requireOneRecordChanged(query, id, QStringLiteral("The changes were not saved"));
}

void Catalogue::DeleteItemById(qint64 id)
{
    const QString what =
        QStringLiteral("The item could not be deleted from the catalogue %1").arg(native(m_path));
    requireWritable(what);
    inTransaction([&] {
        RunJournal::deleteRunsOfItem(m_connection, id);
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.prepare(QStringLiteral("DELETE FROM Backups WHERE ID = ?"));
        query.addBindValue(id);
        if (!query.exec())
            raiseChangeError(what, m_path, query.lastError());
        requireOneRecordChanged(query, id, QStringLiteral("Nothing was deleted"));
    });
}

void Catalogue::StampItemById(qint64 id, const QString& dateText, const QString& timeText)
{
    const QString what =
        QStringLiteral("The backup date could not be saved in the catalogue %1").arg(native(m_path));
    requireWritable(what);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("UPDATE Backups SET DATE = ?, TIME = ? WHERE ID = ?"));
    query.addBindValue(bindText(dateText));
    query.addBindValue(bindText(timeText));
    query.addBindValue(id);
    if (!query.exec())
        raiseChangeError(what, m_path, query.lastError());
    requireOneRecordChanged(query, id, QStringLiteral("The backup date was not saved"));
}

void Catalogue::inTransaction(const std::function<void()>& work)
{
    const QString what = QStringLiteral("The catalogue %1 could not be changed").arg(native(m_path));
    requireWritable(what);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        raise(what, db.lastError());
    try {
        work();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        raiseChangeError(
            QStringLiteral("The changes to the catalogue %1 could not be saved").arg(native(m_path)), m_path,
            error);
    }
}
