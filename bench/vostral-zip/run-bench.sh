#!/usr/bin/env bash
# Runs vostral-zip and Info-ZIP `zip -9 -r` side by side on the same tree and prints the median time
# ratio, the size ratio and the peak memory of each, for a first backup and for a repeated backup of the
# unchanged tree (where `zip` replaces every entry); then extracts the archive once with
# `vostral-zip -extract` and once with Info-ZIP `unzip`, side by side.
#
#   run-bench.sh PATH-TO-vostral-zip [--runs N] [--huge]
#
# The corpus (about 230 MB of text, source and documentation files copied from /usr, plus three large
# mixed files) is built once under $VZ_BENCH_DIR (default /tmp/vostral-zip-bench) and reused.
# --huge adds one run on a sparse 5 GiB file to show that memory stays bounded.
# Needs: zip, GNU time (/usr/bin/time), python3. Figures depend on the machine's load: run it when
# nothing else is building.
set -euo pipefail

tool=$(readlink -f "${1:?usage: run-bench.sh PATH-TO-vostral-zip [--runs N] [--huge]}")
shift
runs=3
huge=0
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --huge) huge=1; shift ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
for need in zip unzip /usr/bin/time python3; do
    command -v "$need" >/dev/null || { echo "missing: $need (scripts/install-deps.sh --with-benchmarks)" >&2; exit 1; }
done

work=${VZ_BENCH_DIR:-/tmp/vostral-zip-bench}
corpus=$work/corpus
mkdir -p "$work"

if [ ! -f "$work/corpus.done" ]; then
    echo "Building the corpus in $corpus ..."
    rm -rf "$corpus"
    mkdir -p "$corpus"
    (cd /usr && find include -type f -exec cp --parents -p -t "$corpus" {} +)
    (cd /usr/share && find doc -type f ! -name '*.gz' -exec cp --parents -p -t "$corpus" {} +)
    (cd /usr/lib && find python3* -type f -name '*.py' -exec cp --parents -p -t "$corpus" {} +)
    python3 - "$corpus" <<'PY'
import os, random, sys
corpus = sys.argv[1]
# Trim the text part to about 230 MB, dropping the largest folders' tails in a fixed order.
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs)
total = 0
for path in files:
    size = os.path.getsize(path)
    if total + size > 230_000_000:
        os.remove(path)
    else:
        total += size
# Three large mixed files: text taken from the corpus interleaved with random data.
rng = random.Random(1999)
text = bytearray()
for path in files:
    if os.path.exists(path) and len(text) < 64 << 20:
        with open(path, "rb") as f:
            text += f.read()
os.makedirs(os.path.join(corpus, "large"), exist_ok=True)
for name, size in [("mixed-48m.bin", 48 << 20), ("mixed-20m.bin", 20 << 20), ("mixed-10m.bin", 10 << 20)]:
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.75:
            start = rng.randrange(0, len(text) - (1 << 20))
            out += text[start:start + rng.randrange(64 << 10, 1 << 20)]
        else:
            out += rng.randbytes(rng.randrange(16 << 10, 256 << 10))
    with open(os.path.join(corpus, "large", name), "wb") as f:
        f.write(out[:size])
PY
    touch "$work/corpus.done"
fi
files=$(find "$corpus" -type f | wc -l)
bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "Corpus: $files files, $((bytes / 1000000)) MB in $corpus"
echo "Machine: $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# measure NAME COMMAND...: runs the command under GNU time, appends "seconds peak-KB cpu-seconds" to
# $work/NAME.times. CPU time shows the work done independently of other load on a shared machine.
measure() {
    local name=$1; shift
    if ! /usr/bin/time -f '%e %M %U %S' -o "$work/last.time" "$@" >/dev/null 2>"$work/last.err"; then
        echo "$name failed:" >&2; cat "$work/last.err" >&2; exit 1
    fi
    awk '{print $1, $2, $3 + $4}' "$work/last.time" >> "$work/$name.times"
}
median() { awk '{print $'"$2"'}' "$work/$1.times" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

rm -f "$work"/*.times
export VOSTRAL_ZIP_TEXT=1
for i in $(seq "$runs"); do
    echo "Run $i of $runs ..."
    rm -f "$work/vz.zip" "$work/iz.zip"
    measure vz-first "$tool" -add -max -dir=root -rec "$work/vz" "$corpus/*.*"
    (cd "$work" && measure iz-first zip -9 -r -q "$work/iz.zip" corpus)
    measure vz-again "$tool" -add -max -dir=root -rec "$work/vz" "$corpus/*.*"
    (cd "$work" && measure iz-again zip -9 -r -q "$work/iz.zip" corpus)
done
unzip -tq "$work/vz.zip" >/dev/null || { echo "vostral-zip's archive does not test clean" >&2; exit 1; }

# Extraction of the first backup's archive into an empty folder, side by side with Info-ZIP unzip, one run
# each; the two trees must be the same.
rm -rf "$work/vz-out" "$work/iz-out"
measure vz-extract "$tool" -extract "$work/vz.zip" "$work/vz-out"
measure iz-extract unzip -q "$work/vz.zip" -d "$work/iz-out"
diff -r "$work/vz-out" "$work/iz-out" >/dev/null || { echo "the extracted trees differ" >&2; exit 1; }
rm -rf "$work/vz-out" "$work/iz-out"

vz_size=$(stat -c %s "$work/vz.zip")
iz_size=$(stat -c %s "$work/iz.zip")
report() {
    local label=$1 vz=$2 iz=$3
    local tv ti
    tv=$(median "$vz" 1); ti=$(median "$iz" 1)
    awk -v l="$label" -v tv="$tv" -v ti="$ti" -v mv="$(median "$vz" 2)" -v mi="$(median "$iz" 2)" \
        -v cv="$(median "$vz" 3)" -v ci="$(median "$iz" 3)" -v b="$bytes" 'BEGIN {
        printf "%s\n  vostral-zip %6.2f s (%5.1f MB/s), CPU %6.2f s, peak %4.0f MB\n", l, tv, b / 1e6 / tv, cv, mv / 1024
        printf "  zip -9 -r   %6.2f s (%5.1f MB/s), CPU %6.2f s, peak %4.0f MB\n", ti, b / 1e6 / ti, ci, mi / 1024
        printf "  time ratio (zip / vostral-zip) %.2fx, CPU ratio %.2fx\n", ti / tv, ci / cv }'
}
echo
echo "Median of $runs runs on $files files, $((bytes / 1000000)) MB:"
report "First backup" vz-first iz-first
report "Repeated backup" vz-again iz-again
awk -v tv="$(median vz-extract 1)" -v ti="$(median iz-extract 1)" -v cv="$(median vz-extract 3)" \
    -v ci="$(median iz-extract 3)" -v mv="$(median vz-extract 2)" -v mi="$(median iz-extract 2)" -v b="$bytes" 'BEGIN {
    printf "Extraction (one run each)\n"
    printf "  vostral-zip -extract %6.2f s (%5.1f MB/s), CPU %6.2f s, peak %4.0f MB\n", tv, b / 1e6 / tv, cv, mv / 1024
    printf "  unzip                %6.2f s (%5.1f MB/s), CPU %6.2f s, peak %4.0f MB\n", ti, b / 1e6 / ti, ci, mi / 1024
    printf "  time ratio (unzip / vostral-zip) %.2fx, CPU ratio %.2fx\n", ti / tv, ci / cv }'
awk -v v="$vz_size" -v i="$iz_size" 'BEGIN { printf "Archive size     vostral-zip %d bytes   zip -9 %d bytes   ratio %.4f\n", v, i, v / i }'

if [ "$huge" = 1 ]; then
    echo
    echo "One run on a sparse 5 GiB file ..."
    mkdir -p "$work/huge"
    rm -f "$work/huge.zip"
    truncate -s 5G "$work/huge/five.img"
    printf 'marker' | dd of="$work/huge/five.img" bs=1 seek=$((3 << 30)) conv=notrunc status=none
    /usr/bin/time -f '%e %M' -o "$work/last.time" "$tool" -add -max "$work/huge" "$work/huge/*.*" >/dev/null
    read -r secs kb < "$work/last.time"
    echo "5 GiB file: $secs s, peak memory $((kb / 1024)) MB, archive $(stat -c %s "$work/huge.zip") bytes"
    rm -rf "$work/huge" "$work/huge.zip"
fi
