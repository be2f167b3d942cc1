// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ArchiveOptions.h"

#include <cstdio>

/// -versions, -prune and -repair: short runs on an archive that keeps its versions, told as text lines.
namespace maintenance {

/// Does what `options` asks; the exit status (0 done, 3 the archive or its record cannot be read or written).
int run(const ArchiveOptions& options, FILE* out, FILE* err);

} // namespace maintenance
