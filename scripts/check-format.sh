#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file of the project differs from what clang-format makes of it, or when a source file
# does not state its licence at its top.
# All files go to clang-format in a few large batches: one process per file is slow.
set -u
fmt=${1:-clang-format}
cd "$(dirname "$0")/.." || exit 1
report=$(find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
         xargs -0 -r "$fmt" --dry-run --Werror 2>&1 >/dev/null)
status=$?
if [ -n "$report" ]; then
    # clang-format names each file it would change as "path:line:col: error: ..."
    printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/needs formatting: \1/p' | sort -u
    status=1
fi
# Every source file states its licence in one line at its top (after a #! line).
licence_missing=$(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o -path ./.cache -prune -o -type f \
                      \( -name '*.cpp' -o -name '*.h' -o -name '*.py' -o -name '*.sh' -o -name '*.cmake' \
                         -o -name CMakeLists.txt -o -path ./.ci/run \) -print |
                  while read -r f; do head -n 2 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' ||
                      echo "no SPDX-License-Identifier line: $f"; done)
if [ -n "$licence_missing" ]; then
    printf '%s\n' "$licence_missing" | sort
    status=1
fi
exit $status
