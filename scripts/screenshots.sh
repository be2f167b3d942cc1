#!/usr/bin/env bash
# Takes docs/main-window.png (the main window in details view with three items) and docs/item-editor.png
# (the item editor over one of them) and docs/history.png (the History window) under a virtual X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --build "$root/build" --target vostral-screenshots
VOSTRAL_TEST_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tests/run-isolated.sh" \
    "$root/build/tools/vostral-screenshots" "$root/docs/main-window.png" "$root/docs/item-editor.png" \
    "$root/docs/history.png"
