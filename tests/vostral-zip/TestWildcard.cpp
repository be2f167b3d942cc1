#include "Wildcard.h"

#include <QTest>

class TestWildcard : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
};

void TestWildcard::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("*.* with extension") << "*.*"
                                        << "a.doc" << true;
    QTest::newRow("*.* without dot") << "*.*"
                                     << "Makefile" << true;
    QTest::newRow("*.* dot file") << "*.*"
                                  << ".profile" << true;
    QTest::newRow("* everything") << "*"
                                  << "a.b.c" << true;
    QTest::newRow("extension") << "*.doc"
                               << "letter.doc" << true;
    QTest::newRow("extension, other case") << "*.doc"
                                           << "LETTER.DOC" << true;
    QTest::newRow("extension, other") << "*.doc"
                                      << "letter.docx" << false;
    QTest::newRow("extension, none") << "*.doc"
                                     << "doc" << false;
    QTest::newRow("question mark") << "?.txt"
                                   << "a.txt" << true;
    QTest::newRow("question mark, two") << "?.txt"
                                        << "ab.txt" << false;
    QTest::newRow("question mark, none") << "a?"
                                         << "a" << false;
    QTest::newRow("name.* without extension") << "readme.*"
                                              << "README" << true;
    QTest::newRow("name.* other") << "readme.*"
                                  << "readmes" << false;
    QTest::newRow("backtracking") << "*a*b*c"
                                  << "xxaxxbxxbxc" << true;
    QTest::newRow("backtracking fails") << "*a*b*c"
                                        << "xxaxxbxxcxb" << false;
    QTest::newRow("non-ASCII case") << "ÄRGER*"
                                    << "ärger.txt" << true;
    QTest::newRow("exact") << "notes.tmp"
                           << "notes.tmp" << true;
    QTest::newRow("empty pattern") << ""
                                   << "a" << false;
}

void TestWildcard::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(Wildcard(pattern).matches(name), expected);
}

QTEST_GUILESS_MAIN(TestWildcard)
#include "TestWildcard.moc"
