// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Notifications on the desktop: the freedesktop notification service over the session bus where one
/// runs. Where there is no session bus or no notification service, nothing is shown and nothing fails.
namespace DesktopNotifier {

enum class Urgency
{
    Low = 0,
    Normal = 1,
    Critical = 2
};

/// Shows one notification of the application; true when the desktop took it.
bool notify(const QString& summary, const QString& body, Urgency urgency, const QString& iconName);

} // namespace DesktopNotifier
