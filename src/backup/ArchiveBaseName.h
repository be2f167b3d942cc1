// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The archive's base name for an item name: in effect the name's first word. The scan for a space starts
/// at the second character; a name whose first such space is its last character, or that has none, is
/// returned whole; a one-character name gives "Backup". Archives already on a backup device are found
/// again only through this exact rule, so it must not be "improved".
QString ArchiveBaseName(const QString& name);
