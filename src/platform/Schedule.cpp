// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Schedule.h"

#include <QStringList>

QString dayName(int day)
{
    static const QStringList names = {QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                      QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                      QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                      QStringLiteral("Sunday")};
    // A day outside 1 to 7 gives an empty name: value() returns a default QString for an index out
    // of range.
    return names.value(day - 1);
}

QString scheduleText(const Schedule& schedule)
{
    // 24-hour and zero-padded: 2:30 in the morning gives "02:30".
    const QString time = schedule.time.toString(QStringLiteral("HH:mm"));
    switch (schedule.when) {
    case Schedule::When::Daily:
        return QStringLiteral("daily at %1").arg(time);
    case Schedule::When::Weekly:
        // Example: day 1 at 02:30 gives "every Monday at 02:30".
        return QStringLiteral("every %1 at %2").arg(dayName(schedule.day), time);
    case Schedule::When::AtLogIn:
        return QStringLiteral("at log-in");
    case Schedule::When::Off:
        // Off leaves the switch and gives "off", as any value outside the enum would.
        break;
    }
    return QStringLiteral("off");
}
