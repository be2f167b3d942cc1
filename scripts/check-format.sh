#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it.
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
exit $status
