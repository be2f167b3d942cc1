#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a picture of the Restore window over a small archive, part of its tree deleted or changed on the
# disk, under a virtual X display. Extra arguments (--large, --dark, --shared, --versions, --file-versions)
# are passed on, for a look at the window with a 15-point font, a dark colour scheme, an archive shared with
# another item, an archive that keeps its earlier states, or the versions of one of its files:
#     scripts/restore-screenshot.sh /tmp/large.png --large
# With no argument at all it takes the pictures of docs/: the shared archive and the archive that keeps its
# states at the desktop's font, at 15 points and dark, and the versions of a file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --build "$root/build" --target vostral-restore-screenshot
take() {
    VOSTRAL_TEST_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tests/run-isolated.sh" \
        "$root/build/tools/vostral-restore-screenshot" "$@"
}
if [ $# -eq 0 ]; then
    take "$root/docs/restore-window.png" --shared
    take "$root/docs/restore-window-15pt.png" --shared --large
    take "$root/docs/restore-window-dark.png" --shared --dark
    take "$root/docs/restore-versions.png" --versions
    take "$root/docs/restore-versions-15pt.png" --versions --large
    take "$root/docs/restore-versions-dark.png" --versions --dark
    take "$root/docs/restore-file-versions.png" --versions --file-versions
else
    take "$@"
fi
