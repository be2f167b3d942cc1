// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemdUnits.h"

namespace {

/// A text for a line of a unit file where specifiers are expanded but nothing is quoted (Description=):
/// "%" doubled, line breaks and other control characters made blanks.
QString plainValue(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (c.category() == QChar::Other_Control)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

QString unitSection(const QString& description)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Vostral: %1\n"
                          "Documentation=man:vostral(1)\n")
        .arg(plainValue(description));
}

} // namespace

namespace SystemdUnits {

namespace {

/// The Environment= lines and the ExecStart= line of a command.
QString commandLines(const ScheduledCommand& command)
{
    QString text;
    for (const auto& [name, value] : command.environment)
        text += QStringLiteral("Environment=%1\n")
                    .arg(quoted(name + QLatin1Char('=') + value, Context::Assignment));
    QStringList words{quoted(command.program, Context::Command)};
    for (const QString& argument : command.arguments)
        words << quoted(argument, Context::Command);
    return text + QStringLiteral("ExecStart=%1\n").arg(words.join(QLatin1Char(' ')));
}

/// A timer's [Timer] and [Install] sections.
QString timerSections(const QString& calendar, const QString& unit)
{
    return QStringLiteral("\n[Timer]\n"
                          "OnCalendar=%1\n"
                          // A start missed while the computer was off or asleep is made up at the next start.
                          "Persistent=true\n"
                          "Unit=%2\n"
                          "\n[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(calendar, unit);
}

/// The [Service] section that runs the command: its variables, and the program with its arguments.
QString serviceSection(const ScheduledCommand& command)
{
    // A run that takes long must not hold up the log-in, so the manager only waits for the start.
    return QStringLiteral("\n[Service]\nType=exec\n") + commandLines(command);
}

} // namespace

QString quoted(const QString& word, Context context)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '%':
            // Specifiers are expanded in every setting.
            out += QStringLiteral("%%");
            break;
        case '$':
            // Only a command line expands variables.
            out += context == Context::Command ? QStringLiteral("$$") : QStringLiteral("$");
            break;
        default:
            if (c.category() == QChar::Other_Control && c.unicode() < 0x80)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString calendarEvent(const Schedule& schedule)
{
    static const char* const days[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QString time = schedule.time.toString(QStringLiteral("HH:mm:00"));
    if (schedule.when == Schedule::When::Weekly && schedule.day >= 1 && schedule.day <= 7)
        return QStringLiteral("%1 *-*-* %2").arg(QLatin1String(days[schedule.day - 1]), time);
    return QStringLiteral("*-*-* %1").arg(time);
}

QString serviceUnit(const Schedule& schedule, const ScheduledCommand& command)
{
    QString text = unitSection(command.description) + serviceSection(command);
    if (schedule.when == Schedule::When::AtLogIn)
        text += QStringLiteral("\n[Install]\nWantedBy=default.target\n");
    return text;
}

QString mountUnitName(const QString& mountPoint)
{
    QStringList parts = mountPoint.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("-.mount");
    QString name;
    const QByteArray path = parts.join(QLatin1Char('/')).toUtf8();
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char c = path.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == ':' || c == '_' || (c == '.' && i > 0);
        if (c == '/')
            name += QLatin1Char('-');
        else if (plain)
            name += QLatin1Char(c);
        else
            name += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return name + QStringLiteral(".mount");
}

QString driveServiceUnit(const QString& mountPoint, const ScheduledCommand& command)
{
    const QString mount = mountUnitName(mountPoint);
    // Started once the mount is made; a user unit never holds up the computer's start.
    QString text = unitSection(command.description) + QStringLiteral("After=%1\n").arg(mount);
    text += serviceSection(command);
    text += QStringLiteral("\n[Install]\nWantedBy=%1\n").arg(mount);
    return text;
}

QString timerUnit(const Schedule& schedule, const ScheduledCommand& command)
{
    if (schedule.when != Schedule::When::Daily && schedule.when != Schedule::When::Weekly)
        return {};
    return unitSection(command.description + QStringLiteral(", ") + scheduleText(schedule)) +
           timerSections(calendarEvent(schedule), ServiceName);
}

QString checkServiceUnit(const ScheduledCommand& command)
{
    // The check ends within moments; the manager waits for its end, so that a check still at work is
    // never started twice.
    return unitSection(command.description) + QStringLiteral("\n[Service]\nType=oneshot\n") +
           commandLines(command);
}

QString checkTimerUnit(const ScheduledCommand& command)
{
    return unitSection(command.description + QStringLiteral(", daily")) +
           timerSections(QStringLiteral("daily"), CheckServiceName);
}

} // namespace SystemdUnits
