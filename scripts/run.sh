#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts Vostral in its per-user data folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Vostral is built (build/bin/vostral) but cannot start: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
    exit 1
fi

# The program works in its data folder, as a desktop shortcut's start folder would have it.
data="${XDG_DATA_HOME:-$HOME/.local/share}/Vostral"
mkdir -p "$data"
cd "$data"
exec "$root/build/bin/vostral"
