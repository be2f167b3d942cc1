#include "app/core/CommandLineOptions.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString withDashes(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString optionColumn(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names << withDashes(name);
    QString column = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        column += QLatin1Char(' ') + option.valueName();
    return column;
}

} // namespace

CommandLineOptions::CommandLineOptions(const QStringList& arguments)
{
    // Qt's own options ("-style fusion") are written with one dash.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help =
        addOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this text and exit"));
    const QCommandLineOption version =
        addOption({QStringLiteral("version")}, QStringLiteral("show the program's version and exit"));
    const QCommandLineOption paths =
        addOption({QStringLiteral("paths")}, QStringLiteral("show where this start finds its files and exit"),
                  {}, true);
    // Options that the toolkit reads itself when the window opens; accepted here so that they keep working.
    for (const char* name : {"platform", "style", "stylesheet", "qwindowgeometry", "qwindowtitle", "display"})
        addOption({QString::fromLatin1(name)}, QString(), QStringLiteral("VALUE"), true);
    addOption({QStringLiteral("reverse")}, QString(), {}, true);

    if (!m_parser.parse(arguments)) {
        m_action = Action::UsageError;
        m_errorText = m_parser.errorText();
        return;
    }
    if (!m_parser.positionalArguments().isEmpty()) {
        m_action = Action::UsageError;
        m_errorText =
            QStringLiteral("Unexpected argument '%1'.").arg(m_parser.positionalArguments().constFirst());
        return;
    }
    if (m_parser.isSet(help))
        m_action = Action::ShowHelp;
    else if (m_parser.isSet(version))
        m_action = Action::ShowVersion;
    else if (m_parser.isSet(paths))
        m_action = Action::ShowPaths;
}

QCommandLineOption CommandLineOptions::addOption(const QStringList& names, const QString& description,
                                                 const QString& valueName, bool hidden)
{
    QCommandLineOption option(names, description, valueName);
    if (hidden)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    m_parser.addOption(option);
    m_options << option;
    return option;
}

QString CommandLineOptions::helpText() const
{
    QList<QCommandLineOption> shown;
    std::copy_if(
        m_options.cbegin(), m_options.cend(), std::back_inserter(shown),
        [](const QCommandLineOption& o) { return !(o.flags() & QCommandLineOption::HiddenFromHelp); });
    qsizetype width = 0;
    for (const QCommandLineOption& option : shown)
        width = std::max(width, optionColumn(option).size());

    QString text =
        QStringLiteral("Usage: vostral [OPTION]\n"
                       "\n"
                       "Keeps a catalogue of backup items and backs each one up into a ZIP archive.\n"
                       "Without an option it opens its main window.\n"
                       "\n"
                       "Options:\n");
    for (const QCommandLineOption& option : shown)
        text += QStringLiteral("  %1  %2\n").arg(optionColumn(option), -int(width)).arg(option.description());
    return text;
}

QString CommandLineOptions::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
           QLatin1Char('\n');
}
