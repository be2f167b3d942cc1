// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/TestUtil.h"
#include "catalogue/Catalogue.h"
#include "platform/VostralError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using TestUtil::sqlite;

// Each test drives a Catalogue against its own file in a temporary folder, then checks the result
// through the Catalogue itself and also through the separate sqlite helper, which reads the file
// over its own connection. That second reading shows what actually reached the disk.
class TestCatalogue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // m_dir lives as long as the test object, so every test function shares one folder. File names
    // must therefore differ between tests, which is why data-driven tests put their operation, ID
    // or data tag into the name.
    QString newPath(const QString& name) const { return m_dir.filePath(name); }

    // Collects the rows in the order ForEachItem hands them over;
    // rowViewsFollowNullRulesAndKeyScheme relies on that order being by ID.
    static QList<ItemRowView> rows(const Catalogue& c)
    {
        QList<ItemRowView> out;
        c.ForEachItem([&out](const ItemRowView& row) { out << row; });
        return out;
    }

private slots:
    void missingFileIsCreatedWithItsTable()
    {
        const QString path = newPath(QStringLiteral("new.mdb"));
        Catalogue c;
        c.OpenCatalogue(path);
        QVERIFY(QFile::exists(path));
        QVERIFY(rows(c).isEmpty());
        // A count of "0" shows that the Backups table exists and holds no rows, read independently
        // of the Catalogue that made it.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT count(*) FROM Backups")), QStringLiteral("0"));
    }

    void missingFolderIsReported()
    {
        Catalogue c;
        try {
            // Three folder levels are missing, and OpenCatalogue must report this rather than
            // create them.
            c.OpenCatalogue(newPath(QStringLiteral("no/such/folder/Backup.mdb")));
            QFAIL("no error");
        } catch (const VostralError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("does not exist")), qPrintable(e.description()));
        }
        // The outermost missing folder still does not exist, so no part of the path was created.
        QVERIFY(!QDir(newPath(QStringLiteral("no"))).exists());
    }

#ifdef Q_OS_UNIX
    // A disk that is full while the catalogue is first made: the error is reported, and no empty file is
    // left behind to be refused as "not a catalogue" at every later start.
    void failedCreationLeavesNoFile()
    {
        const QString path = newPath(QStringLiteral("full-disk.mdb"));
        rlimit saved{};
        // The current limits are saved so they can be put back exactly.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default SIGXFSZ ends the process when a write passes the size limit. Ignoring it
        // makes the write fail with an error instead, which OpenCatalogue can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit noGrowth = saved;
        noGrowth.rlim_cur = 0; // no file may grow: every write fails, as on a full disk
        // Only the soft limit is lowered; the hard limit stays as it was, so the restore below is
        // allowed without privileges.
        QVERIFY(setrlimit(RLIMIT_FSIZE, &noGrowth) == 0);
        bool raised = false;
        {
            // The inner scope destroys the Catalogue while the limit still holds, so any write
            // made on closing fails too.
            Catalogue c;
            try {
                c.OpenCatalogue(path);
            } catch (const VostralError&) {
                raised = true;
            }
        }
        // Limits and the signal are restored before the first QVERIFY. A failing QVERIFY returns
        // from the function and would otherwise leave later tests unable to write.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(raised);
        QVERIFY(!QFile::exists(path));

        // Once there is room again, the next start makes the catalogue.
        Catalogue c;
        // The same path now works, proving the failed attempt left nothing in the way.
        c.OpenCatalogue(path);
        QCOMPARE(c.itemCount(), 0);
    }
#endif

    // The Options dialog stores any text, the empty one included: the start then says what is wrong.
    void emptyPathIsReportedAsSuch()
    {
        Catalogue c;
        try {
            c.OpenCatalogue(QString());
            QFAIL("no error");
        } catch (const VostralError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("no catalogue file is named")),
                     qPrintable(e.description()));
        }
        // A failed open leaves the object closed, not half-open.
        QVERIFY(!c.isOpen());
    }

    void rowViewsFollowNullRulesAndKeyScheme()
    {
        const QString path = newPath(QStringLiteral("rows.mdb"));
        {
            // Opening and closing once creates the file with its table; the rows are then added
            // directly, bypassing the Catalogue.
            Catalogue c;
            c.OpenCatalogue(path);
        }
        // The IDs are inserted out of order (12, 7, 40000), so the listing order proves sorting by
        // ID. Row 7 has NULL in every optional column, and row 40000 has empty texts.
        sqlite(path, QStringLiteral(
                         "INSERT INTO Backups (ID, APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS) VALUES "
                         "(12, 'Letters', 'C:\\Data\\', '*.doc', 'Office', '14/12/1999', '09:41:07', 1),"
                         "(7, 'Bare', NULL, NULL, NULL, NULL, NULL, 0),"
                         "(40000, 'Big', '', '', '', NULL, NULL, 0)"));
        Catalogue c;
        c.OpenCatalogue(path);
        const QList<ItemRowView> r = rows(c);
        QCOMPARE(r.size(), 3);
        // Records come in the order they were added (by ID).
        QCOMPARE(r[0].key, QStringLiteral("I7"));
        QCOMPARE(r[0].name, QStringLiteral("Bare"));
        // Sub-items 1 to 5 are PATH, MASK, GROUP, DATE and TIME. Each NULL is shown as a single
        // space.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(r[0].subItem(i), QStringLiteral(" "));
        // Sub-item 6 is SUBS: 0 reads "No", 1 reads "Yes".
        QCOMPARE(r[0].subItem(6), QStringLiteral("No"));
        QCOMPARE(r[1].key, QStringLiteral("I12"));
        const QStringList expected = {QStringLiteral("C:\\Data\\"), QStringLiteral("*.doc"),
                                      QStringLiteral("Office"),     QStringLiteral("14/12/1999"),
                                      QStringLiteral("09:41:07"),   QStringLiteral("Yes")};
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(r[1].subItem(i), expected[i - 1]);
        // Empty texts are not Null.
        QCOMPARE(r[2].key, QStringLiteral("I40000"));
        // An empty text gives an empty string, not the single space that stands for NULL.
        QCOMPARE(r[2].subItem(1), QString());
    }

    void appendedItemIsReachableAtOnce()
    {
        const QString path = newPath(QStringLiteral("append.mdb"));
        Catalogue c;
        c.OpenCatalogue(path);
        // The arguments are name, path, mask, group and the SUBS flag; the returned value is the
        // new ID.
        const qint64 first = c.AppendItem(QStringLiteral("Letters"), QStringLiteral("C:\\Data\\Letters\\"),
                                          QStringLiteral("*.doc"), QString(), true);
        // std::nullopt as the path is stored as NULL, while the null QString group of the first
        // call is stored as the empty text ''.
        const qint64 second = c.AppendItem(QStringLiteral("Tax 1999"), std::nullopt, QStringLiteral("*.*"),
                                           QStringLiteral(""), false);
        QVERIFY(second > first);
        QVERIFY(c.FindItemById(first));
        // quote() tells NULL apart from ''. A new item has NULL DATE and TIME, and SUBS true is
        // stored as 1.
        QCOMPARE(sqlite(path, QStringLiteral(
                                  "SELECT APPLIC, PATH, MASK, quote(\"GROUP\"), quote(DATE), quote(TIME), "
                                  "SUBS FROM Backups WHERE ID = %1")
                                  .arg(first)),
                 QStringLiteral("Letters|C:\\Data\\Letters\\|*.doc|''|NULL|NULL|1"));
        QCOMPARE(sqlite(path, QStringLiteral("SELECT quote(PATH) FROM Backups WHERE ID = %1").arg(second)),
                 QStringLiteral("NULL"));

        // Stamping sets DATE and TIME before the edit, so the next check can show the edit keeps
        // them.
        c.StampItemById(first, QStringLiteral("15/12/2026"), QStringLiteral("06:00:01"));
        // A path of one space is stored as that space, not turned into NULL.
        c.UpdateItemById(first, QStringLiteral("Letters 2"), QStringLiteral(" "), QStringLiteral("-*.tmp"),
                         QStringLiteral("G"), false);
        // Editing leaves the backup date and time as they were.
        QCOMPARE(
            sqlite(path, QStringLiteral("SELECT APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS FROM Backups "
                                        "WHERE ID = %1")
                             .arg(first)),
            QStringLiteral("Letters 2| |-*.tmp|G|15/12/2026|06:00:01|0"));

        c.DeleteItemById(second);
        QVERIFY(!c.FindItemById(second));
        // Only the first item remains, so the delete removed exactly one row.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT count(*) FROM Backups")), QStringLiteral("1"));
    }

    // Each row pairs an operation with the sentence its error must start with.
    void unknownIdIsReportedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("update") << "update"
                                << "The changes were not saved";
        QTest::newRow("delete") << "delete"
                                << "Nothing was deleted";
        QTest::newRow("stamp") << "stamp"
                               << "The backup date was not saved";
    }
    void unknownIdIsReportedAndChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        const QString path = newPath(QStringLiteral("unknown-%1.mdb").arg(operation));
        Catalogue c;
        c.OpenCatalogue(path);
        // This item is never targeted; it must still be found after every failed change.
        const qint64 kept =
            c.AppendItem(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString(), false);
        // Another copy of the program deletes an item this one still lists.
        const qint64 gone =
            c.AppendItem(QStringLiteral("gone"), QStringLiteral("p"), QStringLiteral("m"), QString(), false);
        // The row is removed over another connection, so this Catalogue still holds an ID that no
        // longer exists.
        sqlite(path, QStringLiteral("DELETE FROM Backups WHERE ID = %1").arg(gone));
        const QString dump = QStringLiteral("SELECT ID, APPLIC, PATH, MASK, quote(\"GROUP\"), quote(DATE), "
                                            "quote(TIME), SUBS FROM Backups ORDER BY ID");
        // The dump quotes DATE, TIME and GROUP, so a NULL turning into '' would also show as a
        // change.
        const QString before = sqlite(path, dump);
        // Two cases: an ID that existed and was deleted, and 5000, which the file's two rows never
        // had.
        for (const qint64 id : {gone, qint64(5000)}) {
            try {
                if (operation == QLatin1String("update"))
                    c.UpdateItemById(id, QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                     QStringLiteral("x"), true);
                else if (operation == QLatin1String("delete"))
                    c.DeleteItemById(id);
                else
                    c.StampItemById(id, QStringLiteral("d"), QStringLiteral("t"));
                // Reaching this line means the call returned normally; it must throw instead.
                QFAIL("a change of an item that is not there was reported as done");
            } catch (const VostralError& e) {
                // The error names the operation's outcome, the missing ID and the catalogue path
                // in native separators.
                QCOMPARE(e.number(), ErrorNumber::NoSuchItem);
                QVERIFY2(e.description().startsWith(message), qPrintable(e.description()));
                QVERIFY2(e.description().contains(QStringLiteral("ID %1").arg(id)),
                         qPrintable(e.description()));
                QVERIFY2(e.description().contains(QDir::toNativeSeparators(path)),
                         qPrintable(e.description()));
            }
        }
        // An identical dump shows that no row was touched by any of the six failed calls.
        QCOMPARE(sqlite(path, dump), before);
        QVERIFY(c.FindItemById(kept));
    }

    // 32767 and 32768 straddle the largest signed 16-bit value, and 5000000000 lies beyond 32
    // bits.
    void largeIdsWorkFromTheirRowKey_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::newRow("32767") << qint64(32767);
        QTest::newRow("32768") << qint64(32768);
        QTest::newRow("beyond 32 bits") << qint64(5000000000LL);
    }
    void largeIdsWorkFromTheirRowKey()
    {
        QFETCH(qint64, id);
        const QString path = newPath(QStringLiteral("large-%1.mdb").arg(id));
        {
            Catalogue c;
            c.OpenCatalogue(path);
        }
        // Only the columns without defaults that matter here are set; the row is added outside the
        // Catalogue.
        sqlite(path, QStringLiteral("INSERT INTO Backups (ID, APPLIC, SUBS) VALUES (%1, 'Big', 0)").arg(id));
        Catalogue c;
        c.OpenCatalogue(path);
        // The key is "I" followed by the decimal ID, for example "I5000000000".
        const QString key = rows(c).constFirst().key;
        QCOMPARE(key, QStringLiteral("I%1").arg(id));
        QCOMPARE(ParseItemId(key), id);
        c.StampItemById(ParseItemId(key), QStringLiteral("d"), QStringLiteral("t"));
        c.UpdateItemById(ParseItemId(key), QStringLiteral("Bigger"), QString(), QString(), QString(), true);
        // DATE "d" survives the later update, and SUBS true is stored as 1.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT APPLIC, DATE, SUBS FROM Backups")),
                 QStringLiteral("Bigger|d|1"));
        // The next ID follows the largest one; nothing is reused.
        QCOMPARE(c.AppendItem(QStringLiteral("n"), QString(), QString(), QString(), false), id + 1);
        c.DeleteItemById(ParseItemId(key));
        QVERIFY(!c.FindItemById(id));
    }

    // Valid keys run up to the largest qint64; one more overflows and is refused rather than
    // wrapped. Signs, blanks, other prefixes and trailing text are refused as well.
    void parseItemId_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("I12") << "I12" << qint64(12) << true;
        QTest::newRow("I999") << "I999" << qint64(999) << true;
        QTest::newRow("I32767") << "I32767" << qint64(32767) << true;
        QTest::newRow("largest") << "I9223372036854775807" << qint64(9223372036854775807LL) << true;
        QTest::newRow("overflow") << "I9223372036854775808" << qint64(0) << false;
        QTest::newRow("empty") << "" << qint64(0) << false;
        QTest::newRow("prefix only") << "I" << qint64(0) << false;
        QTest::newRow("other prefix") << "X12" << qint64(0) << false;
        QTest::newRow("sign") << "I-1" << qint64(0) << false;
        QTest::newRow("blank") << "I 12" << qint64(0) << false;
        QTest::newRow("trailing text") << "I12a" << qint64(0) << false;
        QTest::newRow("placeholder variant") << "I999~1" << qint64(0) << false;
    }
    // Valid keys must also come back unchanged from ItemKey, so each ID has exactly one key form.
    // Invalid keys throw VostralError.
    void parseItemId()
    {
        QFETCH(QString, key);
        QFETCH(qint64, id);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(ParseItemId(key), id);
            QCOMPARE(ItemKey(id), key);
        } else {
            QVERIFY_THROWS_EXCEPTION(VostralError, ParseItemId(key));
        }
    }

#ifdef Q_OS_UNIX
    // Opening a FIFO waits for a writer that never comes, and a device is no file at all: only a regular
    // file is opened, and the message says what the path is.
    void onlyARegularFileIsOpened_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        const QString fifo = newPath(QStringLiteral("fifo.mdb"));
        // Creation is skipped when the FIFO is already there, so a repeated call in the same
        // folder does not fail in mkfifo.
        QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString link = newPath(QStringLiteral("link-to-fifo.mdb"));
        // A symbolic link to the FIFO must be reported as "a FIFO", so the check looks at what the
        // link points to.
        QVERIFY(QFile::exists(link) || QFile::link(fifo, link));
        QTest::newRow("FIFO") << fifo << "a FIFO";
        QTest::newRow("link to a FIFO") << link << "a FIFO";
        // /dev/null is a character device on Unix systems.
        QTest::newRow("character device") << "/dev/null"
                                          << "a character device";
    }
    // alarm(30) delivers SIGALRM, whose default action ends the process; both paths cancel it with
    // alarm(0) once OpenCatalogue returns or throws.
    void onlyARegularFileIsOpened()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        // A hang ends the test at once instead of at the time limit.
        ::alarm(30);
        Catalogue c;
        try {
            c.OpenCatalogue(path);
            ::alarm(0);
            QFAIL("a path that is not a regular file was opened");
        } catch (const VostralError& e) {
            ::alarm(0);
            QCOMPARE(e.number(), ErrorNumber::NotACatalogue);
            // The whole message is compared, so the path and the kind must appear exactly as
            // shown, with one full stop.
            QCOMPARE(e.description(),
                     QStringLiteral("The catalogue %1 could not be opened: it is not a regular "
                                    "file (it is %2).")
                         .arg(path, kind));
        }
        // The rejected path leaves the object closed.
        QVERIFY(!c.isOpen());
    }
#endif

    void notACatalogueIsLeftUntouched_data()
    {
        QTest::addColumn<QString>("setupSql");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Each row gives either raw bytes to write or SQL to run, plus a piece of the expected
        // message.
        QTest::newRow("text file") << QString() << QByteArray("Just some notes\n")
                                   << "not an SQLite database";
        QTest::newRow("empty file") << QString() << QByteArray() << "empty";
        QTest::newRow("no Backups table")
            << "CREATE TABLE Other (x)" << QByteArray() << "no table \"Backups\"";
        QTest::newRow("missing column")
            << "CREATE TABLE Backups (ID INTEGER PRIMARY KEY, APPLIC, PATH, MASK, "
               "\"GROUP\", DATE, SUBS)"
            << QByteArray() << "\"TIME\"";
        // "ID" must be the row key, or records could share an ID or have none, and a change by ID would
        // reach the wrong records.
        const QString columns =
            QStringLiteral("APPLIC TEXT, PATH TEXT, MASK TEXT, \"GROUP\" TEXT, DATE TEXT, "
                           "TIME TEXT, SUBS INTEGER");
        // Two rows share ID 7 and one has a NULL ID. SQLite accepts this only when ID is not the
        // rowid alias, which is exactly the case that must be refused.
        const QString twoSevens =
            QStringLiteral("; INSERT INTO Backups (ID, APPLIC, SUBS) VALUES (7, 'a', 0), (7, 'b', 0), "
                           "(NULL, 'c', 1)");
        QTest::newRow("ID without key") << "CREATE TABLE Backups (ID INTEGER, " + columns + ")" + twoSevens
                                        << QByteArray() << "\"ID\" is not the table's key";
        // In SQLite only the exact type name INTEGER with PRIMARY KEY makes a rowid alias, so INT
        // and TEXT keys are refused. The message lists the key columns in parentheses.
        QTest::newRow("ID declared INT")
            << "CREATE TABLE Backups (ID INT PRIMARY KEY, " + columns + ")" << QByteArray() << "(ID)";
        QTest::newRow("ID declared as text")
            << "CREATE TABLE Backups (ID TEXT PRIMARY KEY, " + columns + ")" << QByteArray() << "(ID)";
        // As a column constraint, INTEGER PRIMARY KEY DESC does not alias the rowid in SQLite, and
        // a WITHOUT ROWID table has no rowid at all.
        QTest::newRow("ID key descending")
            << "CREATE TABLE Backups (ID INTEGER PRIMARY KEY DESC, " + columns + ")" << QByteArray()
            << "(ID)";
        QTest::newRow("without rowid")
            << "CREATE TABLE Backups (ID INTEGER PRIMARY KEY, " + columns + ") WITHOUT ROWID" << QByteArray()
            << "(ID)";
        QTest::newRow("key of two columns")
            << "CREATE TABLE Backups (ID INTEGER, " + columns + ", PRIMARY KEY (ID, APPLIC))" << QByteArray()
            << "(ID, APPLIC)";
        // Here APPLIC becomes the key instead of ID, so the message names "(APPLIC)".
        QTest::newRow("another column as key")
            << "CREATE TABLE Backups (ID INTEGER, " +
                   QString(columns).replace("APPLIC TEXT", "APPLIC TEXT PRIMARY KEY") + ")"
            << QByteArray() << "(APPLIC)";
    }
    void notACatalogueIsLeftUntouched()
    {
        QFETCH(QString, setupSql);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // The data tag makes each row's file name distinct within the shared folder.
        const QString path =
            newPath(QStringLiteral("foreign-%1.mdb").arg(QString::fromLatin1(QTest::currentDataTag())));
        // With no SQL, the raw content is written as is (an empty array gives an empty file).
        // Otherwise the SQL must run with no output.
        if (setupSql.isEmpty())
            TestUtil::writeFile(path, content);
        else
            QCOMPARE(sqlite(path, setupSql), QString());
        const QByteArray before = TestUtil::fileHash(path);
        // Hidden files are listed too, so a journal or other side file left by the failed open
        // would show up.
        const auto files = [this] { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); };
        const QStringList filesBefore = files();
        Catalogue c;
        try {
            c.OpenCatalogue(path);
            QFAIL("a file that is not a catalogue was accepted");
        } catch (const VostralError& e) {
            QCOMPARE(e.number(), ErrorNumber::NotACatalogue);
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
            QVERIFY2(e.description().contains(QDir::toNativeSeparators(path)), qPrintable(e.description()));
            // One sentence, one full stop.
            QVERIFY2(e.description().endsWith(QLatin1Char('.')) &&
                         !e.description().endsWith(QLatin1String("..")),
                     qPrintable(e.description()));
        }
        QVERIFY(!c.isOpen());
        // The file's hash is unchanged, so refusing a file never rewrites it.
        QCOMPARE(TestUtil::fileHash(path), before);
        QCOMPARE(files(), filesBefore);
    }

    // Tables made by other tools are used when "ID" is the row key, however it is spelled.
    void tableWithIdAsRowKeyIsUsed_data()
    {
        QTest::addColumn<QString>("createSql");
        const QString columns =
            QStringLiteral("APPLIC, PATH, MASK, \"GROUP\", DATE, TIME, SUBS INTEGER NOT NULL DEFAULT 0");
        // Three spellings that still make ID the rowid alias: without AUTOINCREMENT, in lower
        // case, and as a table constraint.
        QTest::newRow("without AUTOINCREMENT")
            << "CREATE TABLE Backups (ID INTEGER PRIMARY KEY, " + columns + ")";
        QTest::newRow("lower case") << "create table backups (id integer primary key autoincrement, " +
                                           columns.toLower() + ")";
        // Unlike the column form, PRIMARY KEY (ID DESC) as a table constraint still aliases the
        // rowid in SQLite, so this table is accepted.
        QTest::newRow("key as table constraint")
            << "CREATE TABLE Backups (ID INTEGER NOT NULL, " + columns + ", PRIMARY KEY (ID DESC))";
    }
    void tableWithIdAsRowKeyIsUsed()
    {
        QFETCH(QString, createSql);
        const QString path =
            newPath(QStringLiteral("rowkey-%1.mdb").arg(QString::fromLatin1(QTest::currentDataTag())));
        QCOMPARE(sqlite(path,
                        createSql + QStringLiteral("; INSERT INTO Backups (ID, APPLIC) VALUES (3, 'three')")),
                 QString());
        Catalogue c;
        c.OpenCatalogue(path);
        // The existing largest ID is 3, so the new item gets 4.
        const qint64 id = c.AppendItem(QStringLiteral("new"), QString(), QString(), QString(), true);
        QCOMPARE(id, 4);
        c.StampItemById(id, QStringLiteral("d"), QStringLiteral("t"));
        c.UpdateItemById(3, QStringLiteral("THREE"), QString(), QString(), QString(), false);
        // The sqlite helper separates rows with a newline. Item 3 was never stamped, so its DATE
        // stays NULL.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT ID, APPLIC, quote(DATE) FROM Backups ORDER BY ID")),
                 QStringLiteral("3|THREE|NULL\n4|new|'d'"));
        c.DeleteItemById(3);
        // After the delete only ID 4 remains.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT group_concat(ID) FROM Backups")), QStringLiteral("4"));
    }

#ifdef Q_OS_LINUX
    void readOnlyCatalogueIsReadButNeverChanged_data()
    {
        QTest::addColumn<bool>("folder");    // the folder is read-only, not the file
        QTest::addColumn<bool>("afterOpen"); // it became read-only while the catalogue was open
        QTest::newRow("file") << false << false;
        QTest::newRow("folder") << true << false;
        QTest::newRow("folder, after opening") << true << true;
    }
    void readOnlyCatalogueIsReadButNeverChanged()
    {
        QFETCH(bool, folder);
        QFETCH(bool, afterOpen);
        // A folder of its own lets the test remove write permission from a folder without touching
        // m_dir; the XXXXXX part is filled in by QTemporaryDir.
        const QTemporaryDir dir(m_dir.filePath(QStringLiteral("ro-XXXXXX")));
        const QString path = dir.filePath(QStringLiteral("Backup.mdb"));
        qint64 id = 0;
        {
            Catalogue c;
            c.OpenCatalogue(path);
            id = c.AppendItem(QStringLiteral("Letters"), QStringLiteral("/d/"), QStringLiteral("*.*"),
                              QString(), false);
        }
        const QString target = folder ? dir.path() : path;
        const QFileDevice::Permissions writable = QFile::permissions(target);
        // Every write bit is cleared, while read and execute bits stay as they were.
        const QFileDevice::Permissions readOnly =
            writable & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup |
                         QFileDevice::WriteOther);
        TestUtil::PermissionBitsObeyed obeyed;
        QVERIFY(obeyed.ok());
        {
            Catalogue c;
            if (!afterOpen)
                QVERIFY(QFile::setPermissions(target, readOnly));
            c.OpenCatalogue(path);
            if (afterOpen)
                QVERIFY(QFile::setPermissions(target, readOnly));
            const QByteArray before = TestUtil::fileHash(path);
            // Only a catalogue that was already read-only when opened knows this up front. When
            // write access goes away after opening, isReadOnly stays false, yet every change below
            // must still fail with ReadOnlyCatalogue.
            QCOMPARE(c.isReadOnly(), !afterOpen);
            if (!afterOpen)
                QVERIFY2(
                    c.readOnlyReason().contains(folder ? QStringLiteral("folder") : QStringLiteral("file")),
                    qPrintable(c.readOnlyReason()));
            QCOMPARE(rows(c).size(), 1);
            QCOMPARE(rows(c).constFirst().name, QStringLiteral("Letters"));

            // Five kinds of change, the last an append inside inTransaction; each must throw, and
            // none may write.
            const QList<std::function<void()>> changes = {
                [&] { c.AppendItem(QStringLiteral("new"), QString(), QString(), QString(), false); },
                [&] { c.UpdateItemById(id, QStringLiteral("x"), QString(), QString(), QString(), true); },
                [&] { c.StampItemById(id, QStringLiteral("d"), QStringLiteral("t")); },
                [&] { c.DeleteItemById(id); },
                [&] {
                    c.inTransaction(
                        [&] { c.AppendItem(QStringLiteral("t"), QString(), QString(), QString(), false); });
                },
            };
            for (const auto& change : changes) {
                try {
                    change();
                    QFAIL("a change of a read-only catalogue was reported as done");
                } catch (const VostralError& e) {
                    QCOMPARE(e.number(), ErrorNumber::ReadOnlyCatalogue);
                    QVERIFY2(e.description().contains(QStringLiteral("read-only")),
                             qPrintable(e.description()));
                    QVERIFY2(e.description().contains(QDir::toNativeSeparators(path)),
                             qPrintable(e.description()));
                }
            }
            // The file bytes are unchanged, and no journal or other file was left in the folder.
            QCOMPARE(TestUtil::fileHash(path), before);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Backup.mdb"});
            // Write access comes back before the Catalogue closes and before the temporary folder
            // is removed.
            QVERIFY(QFile::setPermissions(target, writable));
        }
        // The row still has its first name, no date and SUBS 0, so none of the refused changes
        // reached the file.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT APPLIC, quote(DATE), SUBS FROM Backups")),
                 QStringLiteral("Letters|NULL|0"));
    }
#endif

    void transactionIsAllOrNothing()
    {
        const QString path = newPath(QStringLiteral("tx.mdb"));
        Catalogue c;
        c.OpenCatalogue(path);
        // The append inside the transaction is followed by a throw. The exception reaches the
        // caller, and the append must be undone.
        QVERIFY_THROWS_EXCEPTION(VostralError, c.inTransaction([&] {
            c.AppendItem(QStringLiteral("a"), QString(), QString(), QString(), false);
            throw VostralError(1, QStringLiteral("stop"));
        }));
        // Zero rows on disk shows that the rollback removed the append.
        QCOMPARE(sqlite(path, QStringLiteral("SELECT count(*) FROM Backups")), QStringLiteral("0"));
        // A transaction that ends normally keeps its work.
        c.inTransaction([&] { c.AppendItem(QStringLiteral("b"), QString(), QString(), QString(), false); });
        QCOMPARE(sqlite(path, QStringLiteral("SELECT APPLIC FROM Backups")), QStringLiteral("b"));
    }

    // Two Catalogue objects on one file, both open at once. Each must see the other's writes
    // without reopening.
    void twoCopiesShareOneCatalogue()
    {
        const QString path = newPath(QStringLiteral("shared.mdb"));
        Catalogue a, b;
        a.OpenCatalogue(path);
        b.OpenCatalogue(path);
        const qint64 id = a.AppendItem(QStringLiteral("from a"), QString(), QString(), QString(), false);
        b.StampItemById(id, QStringLiteral("d"), QStringLiteral("t"));
        // ReadItemById reads the row anew, so a's view shows b's stamp.
        QCOMPARE(a.ReadItemById(id)->date, std::optional<QString>(QStringLiteral("d")));
    }
};

// QTEST_GUILESS_MAIN makes a main function with a QCoreApplication and runs every private slot,
// with each data function feeding its test.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "TestCatalogue.moc"
