// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSearch.h"

#include <QDir>

#include <string>
#include <windows.h>

namespace FileSearch {

bool findNormalFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // A missing or unreadable path yields INVALID_FILE_ATTRIBUTES and counts as not found.
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // Any one of the directory, hidden or system bits rules the path out; read-only or archive
    // files still count as normal.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

} // namespace FileSearch
