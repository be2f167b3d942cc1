#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the dBase reader fuzz target with clang (libFuzzer + AddressSanitizer) and runs it.
#   fuzz/run-dbf-fuzz.sh [seconds]   (default 600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-600}
out="$root/build-fuzz"
mkdir -p "$out/corpus"
cp "$root"/tests/data/*.dbf "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
    -I"$root/src" $(pkg-config --cflags Qt6Core) \
    "$root/fuzz/dbf_fuzzer.cpp" "$root/src/app/core/DbfReader.cpp" "$root/src/app/core/CodePage.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out/dbf_fuzzer"
cd "$out"
./dbf_fuzzer -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus
