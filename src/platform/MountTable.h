// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

/// The system's table of mounts (/proc/self/mountinfo, /proc/mounts), as far as the readers of it share.
namespace MountTable {

/// A field of the table: blanks and the like are written as three octal digits after a backslash.
QString decodeField(const QByteArray& field);

} // namespace MountTable
