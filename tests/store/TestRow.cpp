// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VostralError.h"
#include "store/Row.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

/// Columns read by name, whatever their place in the statement.
class TestRow : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets a fresh in-memory SQLite connection named "rows", so nothing one
    // test selects is seen by the next; cleanup closes and removes that same connection.
    void init();
    void cleanup();

    void readsEachColumnByItsName();
    void followsTheQueryFromRowToRow();
    void aColumnTheResultLacksRaises();

private:
    // Runs a statement on the "rows" connection; any failure ends the whole test program through
    // qFatal, naming the statement, rather than failing one check.
    QSqlQuery run(const QString& sql);
};

void TestRow::init()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
    // ":memory:" keeps the database in this connection alone, so it is gone once cleanup closes
    // it.
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
}

void TestRow::cleanup()
{
    // Passing false fetches the connection without opening it again; the handle it returns is
    // dropped at the end of the statement, before removeDatabase runs.
    QSqlDatabase::database(QStringLiteral("rows"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
}

QSqlQuery TestRow::run(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("rows")));
    // Forward-only, the query can move only with next(), so the checks below see a Row that
    // follows the query's current record as it advances.
    query.setForwardOnly(true);
    if (!query.exec(sql))
        qFatal("%s", qPrintable(sql));
    return query;
}

void TestRow::readsEachColumnByItsName()
{
    QSqlQuery query =
        run(QStringLiteral("SELECT 'Letters' AS APPLIC, 7 AS ID, NULL AS MASK, '' AS PATH, 0 AS SUBS, "
                           "'2026-03-02T10:00:00.000Z' AS STARTED, NULL AS ENDED, 1 AS FLAG, t.x, "
                           "-3 AS EXIT_STATUS FROM (SELECT 'column of a table' AS x) t"));
    // The Row is made while the query still stands before its first record; every value it gives
    // is read after next(), from the record the query is on at that moment.
    const Row row(query);
    QVERIFY(query.next());
    // Out of the statement's order, and in another case.
    QCOMPARE(row.number(u"ID"), qint64(7));
    QCOMPARE(row.text(u"applic"), QStringLiteral("Letters"));
    // "x" comes from the subquery's column without an alias, so its name is the bare column name
    // and not "t.x".
    QCOMPARE(row.text(u"x"), QStringLiteral("column of a table"));
    // A negative number comes through optionalInt unchanged.
    QCOMPARE(row.optionalInt(u"EXIT_STATUS"), std::optional<int>(-3));
    // Null and an empty text stay apart.
    QVERIFY(row.isNull(u"MASK"));
    // SQL NULL gives an empty optional and a null QString, while the '' in PATH gives an optional
    // holding an empty but non-null QString.
    QCOMPARE(row.optionalText(u"MASK"), std::nullopt);
    QVERIFY(row.text(u"MASK").isNull());
    QCOMPARE(row.optionalText(u"PATH"), std::optional<QString>(QString()));
    QVERIFY(!row.text(u"PATH").isNull());
    QCOMPARE(row.optionalNumber(u"MASK"), std::nullopt);
    // Zero is a present number, not an absent one; flag turns 0 into false and 1 into true.
    QCOMPARE(row.optionalNumber(u"SUBS"), std::optional<qint64>(0));
    QVERIFY(!row.flag(u"SUBS"));
    QVERIFY(row.flag(u"FLAG"));
    // The ISO text ending in Z is read as a UTC moment, and the NULL in ENDED gives an invalid
    // QDateTime.
    QCOMPARE(row.moment(u"STARTED"), QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    QVERIFY(!row.moment(u"ENDED").isValid());
}

void TestRow::followsTheQueryFromRowToRow()
{
    QSqlQuery query =
        run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 4) SELECT i AS A, i * 10 AS B, i * 100 AS C FROM n"));
    const Row row(query);
    // Each row read in another order: the place of a name never depends on what was read before.
    const QList<QList<QString>> orders = {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                          {QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")},
                                          {QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("A")},
                                          {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("C")}};
    // Four rows, with A = i, B = 10i and C = 100i; row 3 is read in the order B, B, A and so
    // expects 30, 30, 3, which also checks that reading one name twice gives the same value.
    for (qint64 i = 1; i <= 4; ++i) {
        QVERIFY(query.next());
        for (const QString& column : orders.at(i - 1)) {
            const qint64 factor = column == QLatin1String("A") ? 1 : column == QLatin1String("B") ? 10 : 100;
            QCOMPARE(row.number(column), i * factor);
        }
    }
    // The recursive WITH stops once i reaches 4, so after the fourth record there is none.
    QVERIFY(!query.next());
}

void TestRow::aColumnTheResultLacksRaises()
{
    // The second column has no alias, so SQLite names it after its expression text.
    QSqlQuery query = run(QStringLiteral("SELECT 1 AS ID, count(*) FROM (SELECT 1)"));
    const Row row(query);
    QVERIFY(query.next());
    try {
        // APPLIC is not in the result; the read must raise a Database error whose description
        // names the column in quotes.
        row.text(u"APPLIC");
        QFAIL("a column the result lacks was read");
    } catch (const VostralError& error) {
        QCOMPARE(error.number(), ErrorNumber::Database);
        QVERIFY2(error.description().contains(QStringLiteral("\"APPLIC\"")), qPrintable(error.description()));
    }
    // A column without an alias is named by its expression, never by its place.
    QVERIFY_THROWS_EXCEPTION(VostralError, row.number(u"1"));
    // count(*) over the one-row subquery gives 1, read by the expression's text.
    QCOMPARE(row.number(u"count(*)"), qint64(1));
}

QTEST_GUILESS_MAIN(TestRow)
#include "TestRow.moc"
