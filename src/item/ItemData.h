// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

// The item that the add and edit commands hand to the item editor and take back from it. There is one for
// the whole program; each use of the editor overwrites it.

/// Name, path, mask, group, backup date and backup time, by index 0 to 5.
inline std::array<QString, 6> ItemData;
/// The item includes sub-folders.
inline bool ItemSubFolders = false;
/// The user left the editor without confirming it.
inline bool ItemCancelled = false;
/// The caption the editor shows this time.
inline QString ItemCaption;
