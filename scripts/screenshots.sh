#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the pictures in docs/: the main window in details view, the item editor over one of its items, the
# Options dialog, the History window and the main window over an empty catalogue, at the desktop's font, at a
# 15-point font (-15pt) and in a dark colour scheme (-dark), under a virtual X display. The Restore window's
# pictures are taken by scripts/restore-screenshot.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --build "$root/build" --target vostral-screenshots
VOSTRAL_TEST_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tests/run-isolated.sh" \
    "$root/build/tools/vostral-screenshots" "$root/docs"
