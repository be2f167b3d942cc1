#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it.
set -u
fmt=${1:-clang-format}
cd "$(dirname "$0")/.." || exit 1
status=0
while IFS= read -r -d '' f; do
    if ! "$fmt" --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "needs formatting: $f"
        status=1
    fi
done < <(find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $status
