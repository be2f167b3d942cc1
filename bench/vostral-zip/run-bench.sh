#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs vostral-zip (-add -max) and Info-ZIP `zip -9 -r` side by side on two corpora and prints, for each,
# the median time of each tool, the time ratio, the archive sizes and their ratio, and the peak memory:
#
#   files  about 15,000 text, source and documentation files (about 250 MB) copied from /usr
#   large  two mixed files of about 528 MB each: pieces of programs and libraries from /usr/lib and
#          /usr/bin, source text from /usr/include and /usr/lib/python3, and about 14 % random blocks
#
#   run-bench.sh PATH-TO-vostral-zip [--runs N] [--only files|large] [--again] [--huge]
#
# Each run starts both tools on the same corpus one after the other, so that the load of a shared machine
# weighs on both; the load average is printed with every run. After the many-files corpus, its archive is
# extracted once with `vostral-zip -extract` and once with Info-ZIP `unzip`, side by side. --again also
# times a repeated backup of the unchanged many-files corpus; --huge adds one run on a sparse 5 GiB file to
# show that memory stays bounded whatever the file size. The corpora are built once under $VZ_BENCH_DIR (default
# /tmp/vostral-zip-bench) and reused.
# Needs: zip, GNU time (/usr/bin/time), python3 (scripts/install-deps.sh --with-benchmarks).
set -euo pipefail

tool=$(readlink -f "${1:?usage: run-bench.sh PATH-TO-vostral-zip [--runs N] [--only files|large] [--again] [--huge]}")
shift
runs=3
only=
again=0
huge=0
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --again) again=1; shift ;;
        --huge) huge=1; shift ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
for need in zip unzip /usr/bin/time python3; do
    command -v "$need" >/dev/null || { echo "missing: $need (scripts/install-deps.sh --with-benchmarks)" >&2; exit 1; }
done

work=${VZ_BENCH_DIR:-/tmp/vostral-zip-bench}
mkdir -p "$work"

build_files() {
    local corpus=$work/files
    echo "Building the many-files corpus in $corpus ..."
    rm -rf "$corpus"
    mkdir -p "$corpus"
    (cd /usr && find include -type f -exec cp --parents -p -t "$corpus" {} +)
    (cd /usr/share && find doc -type f ! -name '*.gz' -exec cp --parents -p -t "$corpus" {} +)
    (cd /usr/lib && find python3* -type f -name '*.py' -exec cp --parents -p -t "$corpus" {} +)
    python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
# Keep about 250 MB in a fixed order; drop the rest.
total = 0
for path in sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs):
    size = os.path.getsize(path)
    if total + size > 250_000_000:
        os.remove(path)
    else:
        total += size
PY
    find "$corpus" -type d -empty -delete
}

build_large() {
    local corpus=$work/large
    echo "Building the large-file corpus in $corpus ..."
    rm -rf "$corpus"
    mkdir -p "$corpus"
    python3 - "$corpus" <<'PY'
import os, random, sys
corpus = sys.argv[1]
rng = random.Random(2024)

def files(roots, keep):
    found = []
    for root in roots:
        for d, dirs, fs in os.walk(root):
            dirs.sort()
            for f in sorted(fs):
                p = os.path.join(d, f)
                if not os.path.islink(p) and os.path.isfile(p) and keep(p):
                    found.append(p)
    return found

def is_program(p):
    try:
        with open(p, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False

programs = files(["/usr/lib", "/usr/bin"], lambda p: os.path.getsize(p) > 16384 and is_program(p))
sources = files(["/usr/include", "/usr/lib/python3"], lambda p: p.endswith((".h", ".hpp", ".py")))
rng.shuffle(programs)
rng.shuffle(sources)

def pieces(paths, piece):
    """Endless pieces of about `piece` bytes, each from consecutive files of the list."""
    while True:
        for p in paths:
            with open(p, "rb") as f:
                data = f.read()
            for i in range(0, len(data), piece):
                yield data[i:i + piece]

kinds = {"program": (0.43, pieces(programs, 2 << 20)), "source": (0.43, pieces(sources, 1 << 20)),
         "random": (0.14, None)}
for name in ["mixed-1.bin", "mixed-2.bin"]:
    size = 528_000_000
    done = {k: 0 for k in kinds}
    with open(os.path.join(corpus, name), "wb") as out:
        total = 0
        while total < size:
            # The kind furthest behind its share comes next.
            kind = min(kinds, key=lambda k: done[k] / (kinds[k][0] * size))
            if kind == "random":
                data = rng.randbytes(rng.randrange(16 << 10, 1 << 20))
            else:
                data = b""
                want = rng.randrange(64 << 10, 4 << 20)
                while len(data) < want:
                    data += next(kinds[kind][1])
            data = data[:size - total]
            out.write(data)
            done[kind] += len(data)
            total += len(data)
    print("  %s: %s" % (name, ", ".join("%s %.1f %%" % (k, 100 * done[k] / size) for k in kinds)))
PY
}

[ -f "$work/files.done" ] || { build_files && touch "$work/files.done"; }
[ -f "$work/large.done" ] || { build_large && touch "$work/large.done"; }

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
load() { cut -d' ' -f1 /proc/loadavg; }

# report LABEL VZ-TIMES IZ-TIMES BYTES [VZ-ARCHIVE IZ-ARCHIVE]
report() {
    local label=$1 vz=$2 iz=$3 bytes=$4
    awk -v l="$label" -v tv="$(median "$vz" 1)" -v ti="$(median "$iz" 1)" -v mv="$(median "$vz" 2)" \
        -v mi="$(median "$iz" 2)" -v cv="$(median "$vz" 3)" -v ci="$(median "$iz" 3)" -v b="$bytes" 'BEGIN {
        printf "%s\n  vostral-zip %7.2f s (%6.1f MB/s), CPU %7.2f s, peak %4.0f MB\n", l, tv, b / 1e6 / tv, cv, mv / 1024
        printf "  zip -9 -r   %7.2f s (%6.1f MB/s), CPU %7.2f s, peak %4.0f MB\n", ti, b / 1e6 / ti, ci, mi / 1024
        printf "  time ratio (zip / vostral-zip) %.2fx, CPU ratio %.2fx\n", ti / tv, ci / cv }'
    if [ $# -ge 6 ]; then
        awk -v v="$(stat -c %s "$5")" -v i="$(stat -c %s "$6")" 'BEGIN {
            printf "  archive     vostral-zip %d bytes, zip -9 %d bytes, size ratio %.4f\n", v, i, v / i }'
    fi
}

# goals NAME SPEED: whether the first backup of $work/NAME meets its goals: at least SPEED times as fast as
# zip -9 (wall time; the CPU ratio beside it), an archive no larger than zip -9's, peak memory under 256 MB.
goals() {
    local name=$1 speed=$2
    awk -v g="$speed" -v tv="$(median "$name-vz" 1)" -v ti="$(median "$name-iz" 1)" -v cv="$(median "$name-vz" 3)" \
        -v ci="$(median "$name-iz" 3)" -v mv="$(median "$name-vz" 2)" -v v="$(stat -c %s "$work/vz-$name.zip")" \
        -v i="$(stat -c %s "$work/iz-$name.zip")" 'function verdict(ok) { return ok ? "met" : "MISSED" } BEGIN {
        printf "  goals: >= %.1fx faster %s (%.2fx; CPU %.2fx), size <= zip -9 %s, peak < 256 MB %s\n", g,
            verdict(ti / tv >= g), ti / tv, ci / cv, verdict(v <= i), verdict(mv / 1024 < 256) }'
}

# bench NAME: both tools on $work/NAME, $runs times, then the figures.
bench() {
    local name=$1 corpus=$work/$1
    local files bytes
    files=$(find "$corpus" -type f | wc -l)
    bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
    echo
    echo "Corpus '$name': $files files, $((bytes / 1000000)) MB; $(nproc) cores"
    rm -f "$work/$name"-*.times
    for i in $(seq "$runs"); do
        local before
        before=$(load)
        rm -f "$work/vz-$name.zip" "$work/iz-$name.zip"
        measure "$name-vz" "$tool" -add -max -rec "$work/vz-$name" "$corpus/*.*"
        (cd "$corpus" && measure "$name-iz" zip -9 -r -q "$work/iz-$name.zip" .)
        if [ "$again" = 1 ] && [ "$name" = files ]; then
            measure "$name-vz-again" "$tool" -add -max -rec "$work/vz-$name" "$corpus/*.*"
            (cd "$corpus" && measure "$name-iz-again" zip -9 -r -q "$work/iz-$name.zip" .)
        fi
        echo "  run $i of $runs: vostral-zip $(tail -n1 "$work/$name-vz.times" | cut -d' ' -f1) s," \
            "zip $(tail -n1 "$work/$name-iz.times" | cut -d' ' -f1) s; load average $before -> $(load)"
    done
    unzip -tq "$work/vz-$name.zip" >/dev/null || { echo "vostral-zip's archive does not test clean" >&2; exit 1; }
    echo "Median of $runs runs:"
    report "First backup" "$name-vz" "$name-iz" "$bytes" "$work/vz-$name.zip" "$work/iz-$name.zip"
    goals "$name" "$([ "$name" = large ] && echo 4 || echo 2.5)"
    if [ "$again" = 1 ] && [ "$name" = files ]; then
        report "Repeated backup of the unchanged tree" "$name-vz-again" "$name-iz-again" "$bytes"
    fi
}

# extract NAME: vostral-zip's archive of $work/NAME extracted into an empty folder by both tools, one run
# each; the two trees must be the same.
extract() {
    local name=$1 archive=$work/vz-$1.zip
    local bytes
    bytes=$(find "$work/$name" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
    rm -rf "$work/vz-out" "$work/iz-out" "$work"/*-extract.times
    measure vz-extract "$tool" -extract "$archive" "$work/vz-out"
    measure iz-extract unzip -q "$archive" -d "$work/iz-out"
    diff -r "$work/vz-out" "$work/iz-out" >/dev/null || { echo "the extracted trees differ" >&2; exit 1; }
    rm -rf "$work/vz-out" "$work/iz-out"
    echo
    awk -v tv="$(median vz-extract 1)" -v ti="$(median iz-extract 1)" -v cv="$(median vz-extract 3)" \
        -v ci="$(median iz-extract 3)" -v mv="$(median vz-extract 2)" -v mi="$(median iz-extract 2)" -v b="$bytes" 'BEGIN {
        printf "Extraction of the many-files archive (one run each)\n"
        printf "  vostral-zip -extract %6.2f s (%5.1f MB/s), CPU %6.2f s, peak %4.0f MB\n", tv, b / 1e6 / tv, cv, mv / 1024
        printf "  unzip                %6.2f s (%5.1f MB/s), CPU %6.2f s, peak %4.0f MB\n", ti, b / 1e6 / ti, ci, mi / 1024
        printf "  time ratio (unzip / vostral-zip) %.2fx, CPU ratio %.2fx\n", ti / tv, ci / cv }'
}

export VOSTRAL_ZIP_TEXT=1
echo "vostral-zip: $tool"
echo "zip: $(zip -v | sed -n 2p | sed 's/^ *//')"
if [ "$only" != large ]; then
    bench files
    extract files
fi
[ "$only" = files ] || bench large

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
