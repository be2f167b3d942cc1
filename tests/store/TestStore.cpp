// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "platform/VostralError.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// A catalogue from before the journal: the Backups table alone, with one item carrying a date and
// time and one with NULLs; GROUP is quoted because it is an SQL keyword.
const QString ItemsTable = QStringLiteral(
    "CREATE TABLE Backups (ID INTEGER PRIMARY KEY AUTOINCREMENT, APPLIC TEXT, PATH TEXT, MASK TEXT, "
    "\"GROUP\" TEXT, DATE TEXT, TIME TEXT, SUBS INTEGER NOT NULL DEFAULT 0); "
    "INSERT INTO Backups (APPLIC, PATH, MASK, DATE, TIME, SUBS) VALUES "
    "('Tax 1999', '/tax/', '*.xls', '14/12/1999', '09:41:07', 1), ('Letters', '/a/', '*.*', NULL, NULL, 0);");

/// The journal as it was before its change counter: the runs, their problems and indexes, no RunChanges and
/// no triggers.
const QString JournalBeforeTheCounter = QStringLiteral(
    "CREATE TABLE Runs (ID INTEGER PRIMARY KEY AUTOINCREMENT, ITEM INTEGER NOT NULL, KIND TEXT NOT NULL, "
    "STATE TEXT NOT NULL, STARTED TEXT NOT NULL, ENDED TEXT, STAMP_DATE TEXT, STAMP_TIME TEXT, PROGRAM TEXT, "
    "ARGUMENTS TEXT, ARCHIVE TEXT, EXIT_STATUS INTEGER, FILES_SELECTED INTEGER, FILES_STORED INTEGER, "
    "FILES_NOT_STORED INTEGER, BYTES_READ INTEGER, BYTES_WRITTEN INTEGER, REASON TEXT, OUTPUT TEXT, "
    "OWNER_PID INTEGER, OWNER_MACHINE TEXT, OWNER_TOKEN TEXT, ARCHIVER_PID INTEGER, CHANGE INTEGER NOT "
    "NULL); "
    "CREATE INDEX RunsByItem ON Runs (ITEM, ID); CREATE INDEX RunsByChange ON Runs (CHANGE); "
    "CREATE INDEX RunsOpen ON Runs (STATE) WHERE STATE IN ('starting', 'running'); "
    "CREATE TABLE RunProblems (RUN INTEGER NOT NULL, PATH TEXT NOT NULL, REASON TEXT NOT NULL); "
    "CREATE INDEX RunProblemsByRun ON RunProblems (RUN); "
    "INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) VALUES "
    "(1, 'backup', 'ok', '2026-01-01T10:00:00.000Z', 41), (2, 'backup', 'partial', "
    "'2026-01-02T10:00:00.000Z', "
    "42); INSERT INTO RunProblems VALUES (2, '/a/b', 'gone');");

/// Everything a catalogue of today holds besides its own bookkeeping (sqlite_sequence).
const QString CurrentSchema =
    QStringLiteral("index RunProblemsByRun\nindex RunsByChange\nindex RunsByItem\nindex RunsOpen\n"
                   "table Backups\ntable RunChanges\ntable RunProblems\ntable Runs\n"
                   "trigger RunChangesOnInsert\ntrigger RunChangesOnUpdate");

// Lists each schema object as "type name", sorted, leaving out SQLite's own objects, so two
// catalogues compare as plain text against CurrentSchema.
QString schemaOf(const QString& path)
{
    return TestUtil::sqlite(path, QStringLiteral("SELECT type || ' ' || name FROM sqlite_master WHERE name "
                                                 "NOT LIKE 'sqlite_%' ORDER BY type, name"));
}

/// Everything the file holds, as the sqlite3 command dumps it.
QString dumpOf(const QString& path)
{
    // ".dump" is a dot-command of the sqlite3 shell, so this helper hands its text to that shell
    // as input.
    return TestUtil::sqlite(path, QStringLiteral(".dump"));
}

#ifdef Q_OS_LINUX
/// Whether a thread of this process sleeps in the system (as SQLite does between tries of a lock).
bool sleeping(long threadId)
{
    // Under Linux procfs this file starts with the number of the system call the thread is blocked
    // in, or with "running" when it is not in one.
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(threadId));
    // A thread whose file cannot be read counts as not sleeping, so the waiting test then sees no
    // wait.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray number = f.readAll().split(' ').value(0);
#if defined(__aarch64__)
    return number == "101" || number == "115"; // nanosleep, clock_nanosleep
#else
    return number == "35" || number == "230";
#endif
}
#endif

} // namespace

/// The owner of the catalogue file: the upgrade of older files, a file that can only be read, the one
/// writing transaction under another connection's lock, and the mapping of the database's errors.
class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void upgradesAnOlderFile_data();
    void upgradesAnOlderFile();
#ifdef Q_OS_LINUX
    void readOnlyFileIsReadAndNeverWritten_data();
    void readOnlyFileIsReadAndNeverWritten();
    void aFolderMadeReadOnlyWhileOpenRefusesChanges();
#endif
    void aTransactionThatRaisesLeavesNothingWritten();
    void aTransactionTakesTheWriteLockAtItsStart();
#ifdef Q_OS_LINUX
    void aTransactionWaitsForALockHeldByAnotherConnection();
#endif
    void aLockHeldPastTheTimeoutRaisesABusyError();
    void errorsKeepSqliteNumbersAndNameTheReason_data();
    void errorsKeepSqliteNumbersAndNameTheReason();

private:
    /// Adds an item through the store, as its own statement.
    static void addItem(Store& store, const QString& name);
    // Item names in insertion order, one per line, read by a separate sqlite3 process, so only
    // committed data shows up.
    QString names() const
    {
        return TestUtil::sqlite(m_path, QStringLiteral("SELECT APPLIC FROM Backups ORDER BY ID"));
    }

    // A fresh temporary folder for each test function; dropping it in cleanup deletes the
    // catalogue and anything beside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestStore::initTestCase()
{
    // The tests make, dump and query catalogues through the sqlite3 command, so without it on the
    // PATH the whole test case stops at once.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "sqlite3 is needed");
}

void TestStore::init()
{
    // QTemporaryDir fills the trailing XXXXXX with random characters, so the tests never share a
    // folder.
    m_dir = std::make_unique<QTemporaryDir>(QDir::home().filePath(QStringLiteral("store-XXXXXX")));
    m_path = m_dir->filePath(QStringLiteral("Backup.db"));
}

void TestStore::cleanup()
{
    m_dir.reset();
}

void TestStore::addItem(Store& store, const QString& name)
{
    // The same text is passed to prepare and to change and becomes the start of the description of
    // any error either raises.
    const QString what = QStringLiteral("The item could not be added");
    QSqlQuery query = store.prepare(QStringLiteral("INSERT INTO Backups (APPLIC) VALUES (?)"), what);
    query.addBindValue(name);
    store.change(query, what);
}

void TestStore::upgradesAnOlderFile_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("lastChange");

    // lastChange is the value the counter must start from: 0 where there are no runs, and 42 as
    // the higher of the two CHANGE values (41 and 42) in JournalBeforeTheCounter.
    QTest::newRow("items only, from before the journal") << ItemsTable << QStringLiteral("0");
    QTest::newRow("a journal from before its change counter")
        << ItemsTable + JournalBeforeTheCounter << QStringLiteral("42");
}

void TestStore::upgradesAnOlderFile()
{
    QFETCH(QString, older);
    QFETCH(QString, lastChange);

    // The sqlite3 command prints nothing for a script of CREATE and INSERT statements that
    // succeeds, so empty output means the older file was made.
    QCOMPARE(TestUtil::sqlite(m_path, older), QString());
    const QString before = dumpOf(m_path);
    const QString itemsBefore = TestUtil::sqlite(m_path, QStringLiteral("SELECT * FROM Backups"));
    const QString runsBefore = TestUtil::sqlite(m_path, QStringLiteral("SELECT * FROM Runs"));
    const QString problemsBefore = TestUtil::sqlite(m_path, QStringLiteral("SELECT * FROM RunProblems"));
    // Opening twice checks that a second open of an already upgraded file leaves it as it is; the
    // single RunChanges row below depends on it.
    for (int opening = 0; opening < 2; ++opening) {
        Store store;
        store.open(m_path);
        QVERIFY(!store.isReadOnly());
    }
    QCOMPARE(schemaOf(m_path), CurrentSchema);
    // Nothing that was there has changed: the older dump is the start of the new one, line for line, but
    // for the transaction around it.
    const QString after = dumpOf(m_path);
    // Each line is looked for anywhere in the new dump, so the check holds however the upgrade's
    // new objects are placed around the old ones.
    for (const QString& line : before.split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("COMMIT")))
            QVERIFY2(after.contains(line), qPrintable(line));
    QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT * FROM Backups")), itemsBefore);
    // Runs and RunProblems are compared only where the older file had them; for the items-only
    // file the earlier SELECTs had no table to read.
    if (older.contains(QLatin1String("CREATE TABLE Runs"))) {
        QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT * FROM Runs")), runsBefore);
        QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT * FROM RunProblems")), problemsBefore);
    }
    // The counter starts at the highest change there was, once, and its triggers keep it up with any
    // program's writes from now on.
    QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT count(*) || ' ' || max(LAST) FROM RunChanges")),
             QStringLiteral("1 ") + lastChange);
    // The insert goes through the sqlite3 command, not the store, so it is the triggers in the
    // file that raise LAST to 99, and then to 120 on the update.
    TestUtil::sqlite(m_path, QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) VALUES "
                                            "(1, 'backup', 'starting', '2026-02-01T10:00:00.000Z', 99)"));
    QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT LAST FROM RunChanges")), QStringLiteral("99"));
    TestUtil::sqlite(m_path, QStringLiteral("UPDATE Runs SET CHANGE = 120 WHERE CHANGE = 99"));
    QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT LAST FROM RunChanges")), QStringLiteral("120"));
}

#ifdef Q_OS_LINUX
void TestStore::readOnlyFileIsReadAndNeverWritten_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<bool>("folderReadOnly");

    // An empty older script means the file is made by the store itself; folderReadOnly chooses
    // whether the file or its folder loses its write permission.
    QTest::newRow("file read-only, of today") << QString() << false;
    QTest::newRow("file read-only, items only") << ItemsTable << false;
    QTest::newRow("file read-only, journal before its counter")
        << ItemsTable + JournalBeforeTheCounter << false;
    QTest::newRow("folder read-only, of today") << QString() << true;
    QTest::newRow("folder read-only, items only") << ItemsTable << true;
}

void TestStore::readOnlyFileIsReadAndNeverWritten()
{
    QFETCH(QString, older);
    QFETCH(bool, folderReadOnly);

    // The store-made file gets the same item and stamp as ItemsTable, so every row checks item 1
    // against the same date.
    if (older.isEmpty()) {
        Store made;
        made.open(m_path);
        made.write([&] { addItem(made, QStringLiteral("Tax 1999")); }, QStringLiteral("Adding"));
        made.stampItem(1, QStringLiteral("14/12/1999"), QStringLiteral("09:41:07"));
    } else {
        QCOMPARE(TestUtil::sqlite(m_path, older), QString());
    }
    const QString items = names();
    TestUtil::PermissionBitsObeyed obeyed;
    QVERIFY(obeyed.ok());
    // A read-only folder keeps its execute bit so the file inside can still be reached and read,
    // while nothing can be created beside it.
    const QString target = folderReadOnly ? m_dir->path() : m_path;
    const QFileDevice::Permissions writable = QFile::permissions(target);
    QVERIFY(QFile::setPermissions(target, folderReadOnly ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                         : QFileDevice::ReadOwner));
    // The hash and the list of files are taken once the permissions are removed and compared after
    // the store is closed, so any write to the file or any file left beside it fails the test.
    const QByteArray hash = TestUtil::fileHash(m_path);
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    {
        Store store;
        store.open(m_path);
        QVERIFY(store.isReadOnly());
        QVERIFY2(store.readOnlyReason().contains(QStringLiteral("read-only")),
                 qPrintable(store.readOnlyReason()));

        // Readable, the journal's tables too (empty for this connection where the file lacks them).
        const QString what = QStringLiteral("Reading");
        QSqlQuery query = store.prepare(
            QStringLiteral(
                "SELECT (SELECT group_concat(APPLIC, '|') FROM Backups) AS ITEMS, (SELECT count(*) "
                "FROM Runs) AS RUNS, (SELECT LAST FROM RunChanges) AS LAST"),
            what);
        store.exec(query, what);
        QVERIFY(query.next());
        // group_concat joins with '|', which is turned into newlines to match the output of
        // names().
        QCOMPARE(query.value(0).toString().replace(QLatin1Char('|'), QLatin1Char('\n')), items);
        QCOMPARE(store.itemStamp(1)->date, std::optional<QString>(QStringLiteral("14/12/1999")));

        // Every kind of change is refused as read-only, and the work of a transaction is never begun.
        bool begun = false;
        // True only for a VostralError with the ReadOnlyCatalogue number whose description names
        // the file; a change that succeeds gives false, and any other exception escapes the
        // lambda.
        const auto refused = [&](const std::function<void()>& change) {
            try {
                change();
            } catch (const VostralError& error) {
                return error.number() == ErrorNumber::ReadOnlyCatalogue &&
                       error.description().contains(QDir::toNativeSeparators(m_path));
            }
            return false;
        };
        const QString adding = QStringLiteral("Adding to %1").arg(QDir::toNativeSeparators(m_path));
        QVERIFY(refused([&] { store.write([&] { begun = true; }, adding); }));
        // The work lambda never ran, so write refused before calling it.
        QVERIFY(!begun);
        QVERIFY(
            refused([&] { store.stampItem(1, QStringLiteral("01/01/2027"), QStringLiteral("10:00:00")); }));
        QVERIFY(refused([&] { store.deleteItem(1); }));
        // A statement that bypasses the checks is refused by SQLite, and said so the same way.
        QVERIFY(refused([&] {
            // This UPDATE is prepared and run directly, past the store's own read-only checks, so
            // it is SQLite's refusal that must be mapped to the same number and description.
            QSqlQuery update = store.prepare(QStringLiteral("UPDATE Backups SET APPLIC = 'x'"), m_path);
            store.change(update, QStringLiteral("Renaming in %1").arg(QDir::toNativeSeparators(m_path)));
        }));
    }
    QCOMPARE(TestUtil::fileHash(m_path), hash);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), files);
    // Permissions come back before names() reads the file, so that check and the folder's removal
    // in cleanup can go ahead.
    QVERIFY(QFile::setPermissions(target, writable));
    QCOMPARE(names(), items);
}

// Here the store opens the file while it is still writable, and only then does the folder lose its
// write permission.
void TestStore::aFolderMadeReadOnlyWhileOpenRefusesChanges()
{
    QCOMPARE(TestUtil::sqlite(m_path, ItemsTable), QString());
    Store store;
    store.open(m_path);
    QVERIFY(!store.isReadOnly());
    const QString before = dumpOf(m_path);

    TestUtil::PermissionBitsObeyed obeyed;
    QVERIFY(obeyed.ok());
    const QFileDevice::Permissions writable = QFile::permissions(m_dir->path());
    // SQLite keeps the file open for writing; what fails is its journal beside it, which it reports only as
    // a file it cannot open.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Records for each of the three changes either "done" or the number of the error it raised, so
    // a single comparison shows which change got through.
    QStringList numbers;
    for (const std::function<void()>& change : std::initializer_list<std::function<void()>>{
             [&] {
                 store.write([&] { addItem(store, QStringLiteral("Photos")); }, QStringLiteral("Adding"));
             },
             [&] { store.stampItem(1, QStringLiteral("01/01/2027"), QStringLiteral("10:00:00")); },
             [&] { store.deleteItem(2); }}) {
        try {
            change();
            numbers << QStringLiteral("done");
        } catch (const VostralError& error) {
            numbers << QString::number(error.number());
            QVERIFY2(error.description().contains(QStringLiteral("is read-only")),
                     qPrintable(error.description()));
        }
    }
    // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
    // cleanup with a folder it cannot empty.
    QVERIFY(QFile::setPermissions(m_dir->path(), writable));
    QCOMPARE(numbers, QStringList(3, QString::number(ErrorNumber::ReadOnlyCatalogue)));
    // An unchanged dump shows that none of the three changes left anything behind.
    QCOMPARE(dumpOf(m_path), before);
}
#endif

void TestStore::aTransactionThatRaisesLeavesNothingWritten()
{
    {
        // In its own scope so its connection is closed before the sqlite3 command writes to the
        // file.
        Store made;
        made.open(m_path);
        addItem(made, QStringLiteral("Tax"));
        addItem(made, QStringLiteral("Letters"));
    }
    // A run for item 2, and a problem for run 1, the only run here, so deleteItem(2) has both a
    // run and a problem to take with it.
    TestUtil::sqlite(m_path,
                     QStringLiteral("INSERT INTO Runs (ITEM, KIND, STATE, STARTED, CHANGE) VALUES (2, "
                                    "'backup', 'ok', '2026-01-01T10:00:00.000Z', 1); INSERT INTO "
                                    "RunProblems VALUES (1, '/a/b', 'gone')"));
    const QString before = dumpOf(m_path);
    Store store;
    store.open(m_path);
    // The catch compares descriptions, so write must pass on the work's own error rather than one
    // of its own.
    const VostralError failure(ErrorNumber::InvalidArgument, QStringLiteral("the work failed"));
    try {
        store.write(
            [&] {
                addItem(store, QStringLiteral("Photos"));
                store.stampItem(1, QStringLiteral("01/01/2027"), QStringLiteral("10:00:00"));
                store.deleteItem(2);
                throw failure;
            },
            QStringLiteral("Changing"));
        QFAIL("the work's error was lost");
    } catch (const VostralError& error) {
        QCOMPARE(error.description(), failure.description());
    }
    QCOMPARE(dumpOf(m_path), before);

    // Work that joins a transaction is undone alone when it raises and the outer work goes on; the outer
    // transaction keeps the rest.
    store.write(
        [&] {
            addItem(store, QStringLiteral("A"));
            // The inner write rethrows to the outer work, which catches it here; B is undone while
            // A, added before, and C, added after, remain.
            QVERIFY_THROWS_EXCEPTION(VostralError, store.write(
                                                       [&] {
                                                           addItem(store, QStringLiteral("B"));
                                                           throw failure;
                                                       },
                                                       QStringLiteral("Adding B")));
            store.write([&] { addItem(store, QStringLiteral("C")); }, QStringLiteral("Adding C"));
        },
        QStringLiteral("Adding"));
    QCOMPARE(names(), QStringLiteral("Tax\nLetters\nA\nC"));
    // The item went with its runs and their problems, or not at all.
    store.deleteItem(2);
    // Both counts are 0 after deleting item 2, so its run and that run's problem went with it.
    QCOMPARE(TestUtil::sqlite(m_path, QStringLiteral("SELECT (SELECT count(*) FROM Runs) || ' ' || (SELECT "
                                                     "count(*) FROM RunProblems)")),
             QStringLiteral("0 0"));
}

void TestStore::aTransactionTakesTheWriteLockAtItsStart()
{
    Store store;
    store.open(m_path);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_path);
        // With no busy timeout, the other connection's BEGIN IMMEDIATE fails at once instead of
        // waiting for the store's transaction.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(other.open());
        QString insideWork;
        store.write(
            [&] {
                // Nothing written yet: a transaction begun the deferred way would hold no lock here, and the
                // other writer could take it, leaving this one to fail with "busy" at its first change.
                QSqlQuery query(other);
                insideWork = query.exec(QStringLiteral("BEGIN IMMEDIATE"))
                                 ? QStringLiteral("lock taken")
                                 : query.lastError().nativeErrorCode();
                addItem(store, QStringLiteral("Tax"));
            },
            QStringLiteral("Adding"));
        // "5" is the native code that the "busy" row of
        // errorsKeepSqliteNumbersAndNameTheReason_data also uses, so the store already held the
        // write lock before its first change.
        QCOMPARE(insideWork, QStringLiteral("5"));
        QSqlQuery query(other);
        // Once write has returned, the lock is free again; the other connection takes it and gives
        // it back at once.
        QVERIFY2(query.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    // Only after the scope ends and the last handle to "other" is gone can the connection be
    // removed.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QCOMPARE(names(), QStringLiteral("Tax"));
}

#ifdef Q_OS_LINUX
void TestStore::aTransactionWaitsForALockHeldByAnotherConnection()
{
    Store store;
    store.open(m_path);
    // Another connection, in a thread of its own, takes the write lock, and lets it go only once it sees
    // this thread waiting for it.
    const long self = syscall(SYS_gettid);
    // Released once the holder has the lock, or has failed to take it, so write begins only while
    // the lock is held.
    QSemaphore held;
    bool sawWaiting = false;
    QString holderError;
    std::unique_ptr<QThread> holder(QThread::create([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            db.setDatabaseName(m_path);
            QSqlQuery query(db);
            if (!db.open() || !query.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
                !query.exec(QStringLiteral("INSERT INTO Backups (APPLIC) VALUES ('held')")))
                holderError = query.lastError().text() + db.lastError().text();
            held.release();
            // The holder watches for at most half of the store's busy timeout, then commits
            // anyway, so the store gets the lock well within its timeout even when it was never
            // seen asleep.
            QDeadlineTimer deadline(Store::BusyTimeoutMs / 2);
            // The assignment in the condition keeps the last answer, so sawWaiting says whether
            // this thread was ever seen sleeping.
            while (!(sawWaiting = sleeping(self)) && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            // The commit frees the lock; the store's waiting write then goes ahead, which is why
            // "held" comes first in the names.
            query.exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }));
    holder->start();
    held.acquire();
    QVERIFY2(holderError.isEmpty(), qPrintable(holderError));
    store.write([&] { addItem(store, QStringLiteral("after the lock")); }, QStringLiteral("Adding"));
    QVERIFY(holder->wait(30000));
    QVERIFY(sawWaiting);
    QCOMPARE(names(), QStringLiteral("held\nafter the lock"));
}
#endif

void TestStore::aLockHeldPastTheTimeoutRaisesABusyError()
{
    Store store;
    store.open(m_path);
    addItem(store, QStringLiteral("Tax"));
    // Another program holds the write lock, with a change of its own not yet committed.
    QProcess other;
    // With -batch the shell reads commands from its standard input, and it keeps the lock until it
    // is sent COMMIT.
    other.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), m_path});
    QVERIFY(other.waitForStarted());
    other.write("BEGIN IMMEDIATE;\nUPDATE Backups SET APPLIC = 'Tax 2026';\n");
    // Tries for the write lock on a separate connection with no timeout: true when BEGIN IMMEDIATE
    // fails, otherwise the lock it took is rolled back at once.
    const auto lockHeld = [this] {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        probe.setDatabaseName(m_path);
        probe.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        bool busy = false;
        if (probe.open()) {
            QSqlQuery query(probe);
            busy = !query.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (!busy)
                query.exec(QStringLiteral("ROLLBACK"));
        }
        // The handle is dropped before removeDatabase, which would otherwise find the connection
        // still in use.
        probe = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        return busy;
    };
    // The shell reads its input on its own schedule, so the test polls until the lock is really
    // held before it starts timing.
    QTRY_VERIFY_WITH_TIMEOUT(lockHeld(), 10000);

    QElapsedTimer waited;
    waited.start();
    bool begun = false;
    try {
        store.write(
            [&] {
                begun = true;
                addItem(store, QStringLiteral("Photos"));
            },
            QStringLiteral("The item could not be added to %1").arg(QDir::toNativeSeparators(m_path)));
        QFAIL("the transaction went on while another program held the lock");
    } catch (const VostralError& error) {
        // The description names the file and holds "locked", the text SQLite gives for a lock that
        // stayed busy.
        QVERIFY2(Store::isBusy(error), qPrintable(QString::number(error.number())));
        QVERIFY2(error.description().contains(QDir::toNativeSeparators(m_path)) &&
                     error.description().contains(QStringLiteral("locked")),
                 qPrintable(error.description()));
    }
    // It waited for the lock as long as the store waits for one, and never began the work.
    QVERIFY2(waited.elapsed() >= Store::BusyTimeoutMs - 500, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!begun);

    // The commit frees the lock and closing the input ends the shell; its own update to "Tax 2026"
    // is then in the file.
    other.write("COMMIT;\n");
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(names(), QStringLiteral("Tax 2026"));
    // Once the lock is free, the same change goes through.
    store.write([&] { addItem(store, QStringLiteral("Photos")); }, QStringLiteral("Adding"));
    QCOMPARE(names(), QStringLiteral("Tax 2026\nPhotos"));
}

void TestStore::errorsKeepSqliteNumbersAndNameTheReason_data()
{
    // code is the native code as QSqlError carries it, number the error number expected from
    // Store::error, and busy what Store::isBusy must say.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("busy");

    // The three busy rows keep their code as the number; both read-only codes become
    // ReadOnlyCatalogue; other codes are kept, and an error with no code becomes Database.
    QTest::newRow("busy") << QStringLiteral("5") << 5 << true;
    QTest::newRow("busy recovering") << QStringLiteral("261") << 261 << true;
    QTest::newRow("locked") << QStringLiteral("6") << 6 << true;
    QTest::newRow("read-only") << QStringLiteral("8") << ErrorNumber::ReadOnlyCatalogue << false;
    QTest::newRow("read-only, the file moved")
        << QStringLiteral("1032") << ErrorNumber::ReadOnlyCatalogue << false;
    QTest::newRow("constraint") << QStringLiteral("19") << 19 << false;
    QTest::newRow("cannot open") << QStringLiteral("14") << 14 << false;
    QTest::newRow("without a number") << QString() << ErrorNumber::Database << false;
}

void TestStore::errorsKeepSqliteNumbersAndNameTheReason()
{
    QFETCH(QString, code);
    QFETCH(int, number);
    QFETCH(bool, busy);

    // The driver text is the same in every row, so only the native code decides the number and
    // whether it counts as busy.
    const QSqlError sqlError(QStringLiteral("Unable to fetch row"), QStringLiteral("database is locked"),
                             QSqlError::StatementError, code);
    const VostralError error =
        Store::error(QStringLiteral("The catalogue /x/Backup.db could not be read"), sqlError);
    QCOMPARE(error.number(), number);
    QCOMPARE(Store::isBusy(error), busy);
    // The description is the given context, then ": ", then the SQL error's whole text.
    QCOMPARE(error.description(),
             QStringLiteral("The catalogue /x/Backup.db could not be read: ") + sqlError.text());
}

QTEST_GUILESS_MAIN(TestStore)
#include "TestStore.moc"
