// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileSystem.h"

#include <sys/stat.h>

namespace filesystem {

/// The status that a stat() or fstat() call reported.
FileStatus fromStat(const struct stat& st);

} // namespace filesystem
