#include "app/core/CommandLineOptions.h"

#include <QCoreApplication>
#include <QTest>

using Action = CommandLineOptions::Action;
Q_DECLARE_METATYPE(CommandLineOptions::Action)

/// The program's command line, read without an application object.
class TestCommandLineOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vostral"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));
    }

    void actions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("error");
        const auto row = [](const char* name, const QStringList& args, Action action,
                            const char* error = "") {
            QTest::newRow(name) << args << action << QString::fromUtf8(error);
        };
        row("none", {}, Action::OpenWindow);
        row("--help", {"--help"}, Action::ShowHelp);
        row("-h", {"-h"}, Action::ShowHelp);
        row("--version", {"--version"}, Action::ShowVersion);
        row("help wins", {"--version", "--help"}, Action::ShowHelp);
        row("hidden --paths", {"--paths"}, Action::ShowPaths);
        row("toolkit option with its value", {"-style", "fusion"}, Action::OpenWindow);
        row("toolkit option, two dashes", {"--platform=offscreen", "-reverse"}, Action::OpenWindow);
        row("unknown long", {"--bogus"}, Action::UsageError, "Unknown option 'bogus'.");
        row("unknown short", {"-x"}, Action::UsageError, "Unknown option 'x'.");
        row("value for a flag", {"--version=2"}, Action::UsageError, "Unexpected value after '--version'.");
        row("missing value", {"-style"}, Action::UsageError, "Missing value after '-style'.");
        row("argument", {"Backup.mdb"}, Action::UsageError, "Unexpected argument 'Backup.mdb'.");
        row("argument after help", {"--help", "x"}, Action::UsageError, "Unexpected argument 'x'.");
    }

    void actions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, error);
        const CommandLineOptions options(QStringList{QStringLiteral("/usr/bin/vostral")} + arguments);
        QCOMPARE(options.action(), action);
        QCOMPARE(options.errorText(), error);
    }

    void helpListsTheOptionsButNotTheHiddenOnes()
    {
        const QString help = CommandLineOptions({QStringLiteral("vostral"), QStringLiteral("-h")}).helpText();
        QVERIFY2(help.startsWith(QStringLiteral("Usage: vostral [OPTION]\n")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("\n  -h, --help  show this text and exit\n")),
                 qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("\n  --version   show the program's version and exit\n")),
                 qPrintable(help));
        for (const char* hidden : {"--paths", "platform", "style", "reverse", "VALUE"})
            QVERIFY2(!help.contains(QLatin1String(hidden)), hidden);
    }

    void versionIsTitleAndVersion()
    {
        QCOMPARE(CommandLineOptions::versionText(), QStringLiteral("Vostral 2.0.1\n"));
    }
};

QTEST_APPLESS_MAIN(TestCommandLineOptions)
#include "TestCommandLineOptions.moc"
