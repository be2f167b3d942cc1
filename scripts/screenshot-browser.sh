#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/browser.png: the browser window on the product page, under a virtual X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --build "$root/build" --target TestWebEnginePageDisplay vostral_pages
VOSTRAL_TEST_PLATFORM=xcb VOSTRAL_SCREENSHOT="$root/docs/browser.png" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tests/run-isolated.sh" \
    "$root/build/tests/TestWebEnginePageDisplay" productPageOpensFromTheProgramFolder
