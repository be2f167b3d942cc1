// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSearch.h"

#include <QDir>
#include <QFileInfo>

namespace FileSearch {

bool findNormalFile(const QString& path)
{
    // An empty path is answered false before QFileInfo is asked.
    if (path.isEmpty())
        return false;
    const QFileInfo info(QDir::fromNativeSeparators(path));
    // Hidden is what QFileInfo reports, which on Unix means a name starting with a dot.
    return info.exists() && !info.isDir() && !info.isHidden();
}

} // namespace FileSearch
