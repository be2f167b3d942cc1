#include "platform/Process.h"

namespace Process {

qint64 startDetachedWithArgumentText(const QString& program, const QString& argumentText)
{
    // No shell: the text is split as the program's counterpart on Windows would see it.
    return startDetached(program, splitWindowsArguments(argumentText));
}

} // namespace Process
