// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <QTest>

/// The argument text after the program path, split as a Windows program's C runtime splits it.
class TestWindowsArguments : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void commandLineQuotesTheProgram();
};

void TestWindowsArguments::split_data()
{
    // text is everything after the program path; arguments is what the split must return.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");

    // Separation.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << " \t  " << QStringList{};
    QTest::newRow("leading blank") << " -add -max -dir=root" << QStringList{"-add", "-max", "-dir=root"};
    QTest::newRow("runs of blanks and tabs") << "a  \t b\t\tc  " << QStringList{"a", "b", "c"};
    // Only blanks and tabs separate arguments; a newline or vertical tab stays inside one.
    QTest::newRow("other white space is no separator") << "a\nb\u000Bc" << QStringList{"a\nb\u000Bc"};

    // Quotes group, also in the middle of an argument.
    QTest::newRow("quoted blanks") << R"("C:\Program Files\x" y)"
                                   << QStringList{R"(C:\Program Files\x)", "y"};
    QTest::newRow("quotes inside an argument") << R"(ab"c d"ef g)" << QStringList{"abc def", "g"};
    QTest::newRow("empty quotes are an empty argument") << R"(a "" b)" << QStringList{"a", "", "b"};
    QTest::newRow("unterminated quote runs to the end") << R"(a "b c )" << QStringList{"a", "b c "};
    // Inside quotes, a doubled quote gives one literal quote and quoting goes on, so "b c" stays
    // together.
    QTest::newRow("two quotes inside quotes") << R"("a""b c" d)" << QStringList{R"(a"b c)", "d"};
    // Outside quotes, a doubled quote opens and closes an empty group, which adds nothing.
    QTest::newRow("two quotes outside quotes") << R"(a""b c)" << QStringList{"ab", "c"};
    // The first quote opens a group, and the doubled one inside gives a literal quote, so the
    // blank stays inside.
    QTest::newRow("three quotes") << R"("""a b)" << QStringList{R"("a b)"};

    // Backslashes.
    QTest::newRow("backslashes are literal")
        << R"(C:\Data\ a\\b c\\\)" << QStringList{R"(C:\Data\)", R"(a\\b)", R"(c\\\)"};
    // Backslashes are literal unless a quote follows them.
    QTest::newRow("backslash before a blank in quotes")
        << R"("C:\Accounts\ ")" << QStringList{R"(C:\Accounts\ )"};
    // Before a quote, 2n+1 backslashes give n backslashes and a literal quote. For example, three
    // give one backslash and a quote, while the grouping state does not change.
    QTest::newRow("one backslash and quote") << R"(a\"b)" << QStringList{R"(a"b)"};
    // 2n backslashes before a quote give n backslashes, and the quote opens or closes a group. For
    // example, four give two, and the group closes.
    QTest::newRow("two backslashes and quote") << R"(a\\"b c")" << QStringList{R"(a\b c)"};
    QTest::newRow("three backslashes and quote") << R"(a\\\"b c)" << QStringList{R"(a\"b)", "c"};
    QTest::newRow("four backslashes and quote") << R"("a\\\\" b)" << QStringList{R"(a\\)", "b"};
    // The backslash makes that quote literal, so the group never closes and runs to the end.
    QTest::newRow("escaped closing quote") << R"("C:\Data\" x)" << QStringList{R"(C:\Data" x)"};

    // Command lines the backup builds.
    QTest::newRow("plain form") << R"( -add -max -dir=root A:\Letters "C:\Data\Letters\*.doc")"
                                << QStringList{"-add", "-max", "-dir=root", R"(A:\Letters)",
                                               R"(C:\Data\Letters\*.doc)"};
    QTest::newRow("exclusion form") << R"( -add -max -dir=root -rec -exc=*.tmp E:\Projects "D:\Projects\*.*")"
                                    << QStringList{
                                           "-add",       "-max",           "-dir=root",         "-rec",
                                           "-exc=*.tmp", R"(E:\Projects)", R"(D:\Projects\*.*)"};
    QTest::newRow("empty exclusion") << R"( -exc= A:\B "C:\*.*")"
                                     << QStringList{"-exc=", R"(A:\B)", R"(C:\*.*)"};
    // Two blanks after the base name separate just as one does.
    QTest::newRow("base name ending in a blank")
        << R"( A:\Letters  "C:\x\*.doc")" << QStringList{R"(A:\Letters)", R"(C:\x\*.doc)"};
    // An unquoted blank inside the base name splits it into two arguments.
    QTest::newRow("base name beginning with a blank")
        << R"( A:\ Letters "C:\x\*.doc")" << QStringList{R"(A:\)", "Letters", R"(C:\x\*.doc)"};
    QTest::newRow("linux paths") << R"( /media/usb/Letters "/home/ann/My Letters/*.odt")"
                                 << QStringList{"/media/usb/Letters", "/home/ann/My Letters/*.odt"};
    // Non-ASCII characters pass through the split unchanged.
    QTest::newRow("non-ASCII") << QStringLiteral(" /média/Åsa \"/home/Åsa/Brev/*.odt\"")
                               << QStringList{QStringLiteral("/média/Åsa"),
                                              QStringLiteral("/home/Åsa/Brev/*.odt")};
}

void TestWindowsArguments::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QCOMPARE(Process::splitWindowsArguments(text), arguments);
}

void TestWindowsArguments::commandLineQuotesTheProgram()
{
    const QString argumentText = QStringLiteral(R"( -add -max -dir=root A:\Letters "C:\Data\*.doc")");
    // Only the program path is quoted, because it holds a blank. The argument text is appended as
    // it is, including its own leading blank.
    QCOMPARE(
        Process::windowsCommandLine(QStringLiteral(R"(C:\Program Files\PKZIP\PKZIP25.EXE)"), argumentText),
        QStringLiteral(
            R"("C:\Program Files\PKZIP\PKZIP25.EXE" -add -max -dir=root A:\Letters "C:\Data\*.doc")"));
}

// This test defines its own main, so it builds as a separate test program.
QTEST_GUILESS_MAIN(TestWindowsArguments)
#include "TestWindowsArguments.moc"
