// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// Looking for one file by its full path, as a directory search with normal attributes does.
namespace FileSearch {

/// True when the path names an ordinary file: not a folder, and not hidden (nor a system file on Windows).
bool findNormalFile(const QString& path);

} // namespace FileSearch
