#include "platform/Process.h"

namespace Process {

qint64 startDetachedWithArgumentText(const QString& program, const QString& argumentText)
{
    return startDetached(program, splitWindowsArguments(argumentText));
}

QStringList splitWindowsArguments(const QString& argumentText)
{
    // To be replaced by the full Windows rules.
    return argumentText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace Process
