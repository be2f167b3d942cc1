// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

struct StoredState;

/// How the Restore window names the kept states of an archive and the moments they were written.
namespace StateLabel {

/// "18 Dec 2026 14:05": a moment (seconds since 1970, UTC) in local time.
QString moment(int64_t seconds);

/// "18 Dec 2026 14:05 · 212 files · 31 MB · 3 changed"; the newest state begins with "Newest: ".
QString of(const StoredState& state, bool newest);

} // namespace StateLabel
