// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Wildcard.h"

#include <QTest>

class TestWildcard : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
};

// Each row pairs a pattern with a name and states whether the whole name must match. The later
// rows cover names holding * and ?, as the scanner test uses.
void TestWildcard::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("*.* with extension") << "*.*"
                                        << "a.doc" << true;
    // *.* also matches a name without any dot, so it selects every file.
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
    // The pattern must cover the whole name: the trailing x of docx is left over.
    QTest::newRow("extension, other") << "*.doc"
                                      << "letter.docx" << false;
    // The dot in *.doc is literal, so a name with no dot at all fails.
    QTest::newRow("extension, none") << "*.doc"
                                     << "doc" << false;
    QTest::newRow("question mark") << "?.txt"
                                   << "a.txt" << true;
    // ? stands for exactly one character, and "ab" is two.
    QTest::newRow("question mark, two") << "?.txt"
                                        << "ab.txt" << false;
    QTest::newRow("question mark, none") << "a?"
                                         << "a" << false;
    // name.* also matches the bare name, just as *.* matches names without a dot.
    QTest::newRow("name.* without extension") << "readme.*"
                                              << "README" << true;
    QTest::newRow("name.* other") << "readme.*"
                                  << "readmes" << false;
    // Trace: the three stars take xx, xx and xxbx, so the closing c ends the name.
    QTest::newRow("backtracking") << "*a*b*c"
                                  << "xxaxxbxxbxc" << true;
    // The name ends in b, so whatever the stars take, the closing c cannot come last.
    QTest::newRow("backtracking fails") << "*a*b*c"
                                        << "xxaxxbxxcxb" << false;
    // Case is ignored beyond ASCII as well: Ä and ä count as one letter.
    QTest::newRow("non-ASCII case") << "ÄRGER*"
                                    << "ärger.txt" << true;
    QTest::newRow("exact") << "notes.tmp"
                           << "notes.tmp" << true;
    // An empty pattern matches no character, so it fails on the one-letter name.
    QTest::newRow("empty pattern") << ""
                                   << "a" << false;
    // A "*" or "?" inside a name is an ordinary character of that name; one in the pattern is always a
    // wildcard.
    QTest::newRow("*.* star first") << "*.*"
                                    << "*a.txt" << true;
    // Trace: the first star takes x, the dot matches the dot, and the second star takes "*y".
    QTest::newRow("*.* star after dot") << "*.*"
                                        << "x.*y" << true;
    QTest::newRow("*.* star in extension") << "*.*"
                                           << "notes.*bak" << true;
    QTest::newRow("*.* stars only") << "*.*"
                                    << "**" << true;
    QTest::newRow("*.* question mark") << "*.*"
                                       << "what?.txt" << true;
    QTest::newRow("*.txt star first") << "*.txt"
                                      << "*a.txt" << true;
    QTest::newRow("*.txt star, other extension") << "*.txt"
                                                 << "x.*y" << false;
    QTest::newRow("*.txt star, other case") << "*.TXT"
                                            << "*A.txt" << true;
    // Trace: the first star takes notes and the dot matches. The second star takes the name's own
    // star, so bak ends the name.
    QTest::newRow("star in both, back-track") << "*.*bak"
                                              << "notes.*bak" << true;
    QTest::newRow("star in both, back-track fails") << "*.*bak"
                                                    << "notes.*bap" << false;
    QTest::newRow("literal text around a star") << "x.*y"
                                                << "x.*y" << true;
    QTest::newRow("literal text, star stands for more") << "x.*y"
                                                        << "x.abcy" << true;
    QTest::newRow("stars pattern, stars name") << "**"
                                               << "**" << true;
    QTest::newRow("stars pattern, any name") << "**"
                                             << "plain.txt" << true;
    QTest::newRow("star then letter, star name") << "*a*"
                                                 << "*A.TXT" << true;
    // Neither star of the name is an a, so the literal a in the pattern finds nothing.
    QTest::newRow("star then letter, no letter") << "*a*"
                                                 << "**" << false;
    // The pattern's ? matches the name's literal star as one character.
    QTest::newRow("question mark over a star") << "?a.txt"
                                               << "*a.txt" << true;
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
