#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

/// The program's command line: what one start is asked to do. Reading it needs no application object, so
/// that --help and --version answer without a display.
class CommandLineOptions
{
public:
    enum class Action
    {
        OpenWindow,  ///< no option: the main window
        ShowHelp,    ///< --help
        ShowVersion, ///< --version
        ShowPaths,   ///< --paths (hidden): where this start finds its files, for tests and support
        UsageError   ///< a command line the program cannot act on; errorText() says why
    };

    /// Exit status of a start whose command line was a usage error.
    static constexpr int UsageErrorStatus = 2;

    /// Reads the arguments, the program's own name first.
    explicit CommandLineOptions(const QStringList& arguments);

    Action action() const { return m_action; }
    /// What is wrong with the command line, in one line, for a usage error.
    QString errorText() const { return m_errorText; }

    /// The text of --help: usage, what the program does, and every option that is not hidden.
    QString helpText() const;
    /// The text of --version: the program's title and version.
    static QString versionText();

private:
    QCommandLineOption addOption(const QStringList& names, const QString& description,
                                 const QString& valueName = QString(), bool hidden = false);

    QCommandLineParser m_parser;
    QList<QCommandLineOption> m_options;
    Action m_action = Action::OpenWindow;
    QString m_errorText;
};
