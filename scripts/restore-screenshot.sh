#!/usr/bin/env bash
# Takes docs/restore-window.png (the Restore window over a small archive, part of its tree deleted or
# changed on the disk) under a virtual X display. Extra arguments (--large, --dark) are passed on, for a
# look at the window with a large font or a dark colour scheme; with them, name another picture:
#     scripts/restore-screenshot.sh /tmp/large.png --large
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/restore-window.png}"
shift || true
cmake --build "$root/build" --target vostral-restore-screenshot
VOSTRAL_TEST_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tests/run-isolated.sh" \
    "$root/build/tools/vostral-restore-screenshot" "$out" "$@"
