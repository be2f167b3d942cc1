// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifier.h"

namespace DesktopNotifier {

bool notify(const QString&, const QString&, Urgency, const QString&)
{
    // Windows shows a run's end in the item list and the archiver's own window; toast notifications need
    // a registered application identity, which a portable program does not have.
    return false;
}

} // namespace DesktopNotifier
