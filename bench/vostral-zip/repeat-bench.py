#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a repeated backup costs: vostral-zip -add -max beside Info-ZIP `zip -u -9 -r` (an update) and a full
`zip -9 -r` (everything again), on a tree of 300 files of about 60 MB in all, in two cases:

  unchanged   nothing changed since the last backup
  1 % changed three of the 300 files were rewritten (about 0.6 MB)

For each tool and case it prints the time, the bytes the tool read and wrote (the kernel's count of the
process, /proc/PID/io: rchar/wchar, what went through read and write calls, and read_bytes/write_bytes,
what reached the disk), once with a warm cache and once with the caches dropped (cold; needs the right to
write /proc/sys/vm/drop_caches, as root: otherwise said and left out).

    repeat-bench.py PATH-TO-vostral-zip [--runs N]

The tree is made under $VZ_BENCH_DIR (default /tmp/vostral-zip-bench/repeat) and reused; every case starts
from a fresh copy of the archives of the first backup.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

FILES = 300
TOTAL = 60 << 20
CHANGED = 3


def make_tree(root):
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(1999)
    words = [b"letter", b"invoice", b"backup", b"archive", b"holiday", b"report", b"tax", b"photo", b"\n"]
    for i in range(FILES):
        folder = os.path.join(root, "src", "folder%02d" % (i % 12))
        os.makedirs(folder, exist_ok=True)
        size = TOTAL // FILES
        with open(os.path.join(folder, "file%03d.dat" % i), "wb") as f:
            if i % 4 == 0:  # a quarter does not compress (photos, archives)
                f.write(rng.randbytes(size))
            else:
                f.write(b" ".join(rng.choice(words) for _ in range(size // 6))[:size])
        # One time for every file, set again after a case changed some, so that unchanged looks unchanged.
        os.utime(os.path.join(folder, "file%03d.dat" % i), (1e9, 1e9))
    open(marker, "w").close()


def drop_caches():
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def measure(args, cwd):
    """Runs a command; returns seconds and its I/O counts, read before the process is reaped."""
    began = time.perf_counter()
    proc = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=dict(os.environ, VOSTRAL_ZIP_TEXT="1"))
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
    seconds = time.perf_counter() - began
    io = {}
    with open("/proc/%d/io" % proc.pid) as f:
        for line in f:
            key, value = line.split(":")
            io[key.strip()] = int(value)
    status = proc.wait()
    if status not in (0, 12):  # zip -u ends with 12 when there was nothing to do
        raise SystemExit("%s ended with %d" % (args[0], status))
    return seconds, io


def mb(n):
    return "%8.1f" % (n / 1048576)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
    if not shutil.which("zip"):
        raise SystemExit("missing: zip (scripts/install-deps.sh --with-benchmarks)")
    work = os.path.join(os.environ.get("VZ_BENCH_DIR", "/tmp/vostral-zip-bench"), "repeat")
    make_tree(work)
    src = os.path.join(work, "src")
    first = os.path.join(work, "first")
    os.makedirs(first, exist_ok=True)
    # The first backup of each, kept to start every case from.
    if not os.path.exists(os.path.join(first, "vz.zip")):
        subprocess.run([tool, "-add", "-max", "-rec", os.path.join(first, "vz.zip"), src + "/*.*"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, VOSTRAL_ZIP_TEXT="1"))
        subprocess.run(["zip", "-q", "-9", "-r", os.path.join(first, "info.zip"), "src"], cwd=work, check=True)
    originals = {}
    changed = [os.path.join(src, "folder%02d" % (i % 12), "file%03d.dat" % i) for i in range(0, FILES, 100)][:CHANGED]
    for path in changed:
        with open(path, "rb") as f:
            originals[path] = f.read()

    tools = {
        "vostral-zip -add": lambda out: [tool, "-add", "-max", "-rec", os.path.join(out, "vz.zip"), src + "/*.*"],
        "zip -u -9 -r": lambda out: ["zip", "-q", "-u", "-9", "-r", os.path.join(out, "info.zip"), "src"],
        "zip -9 -r (full)": lambda out: ["zip", "-q", "-9", "-r", os.path.join(out, "full.zip"), "src"],
    }
    cold_possible = drop_caches()
    print("tree: %d files, %.0f MB; %d changed in the second case; %d runs each, median shown"
          % (FILES, TOTAL / 1048576, CHANGED, runs))
    if not cold_possible:
        print("cold cache: not measured (no right to write /proc/sys/vm/drop_caches)")
    print("%-12s %-5s %-18s %8s %9s %9s %9s %9s" % ("case", "cache", "tool", "seconds", "read MB", "written",
                                                 "disk rd", "disk wr"))
    for case in ("unchanged", "1 % changed"):
        for cache in ("warm", "cold") if cold_possible else ("warm",):
            for name, command in tools.items():
                results = []
                for _ in range(runs):
                    out = os.path.join(work, "run")
                    shutil.rmtree(out, ignore_errors=True)
                    shutil.copytree(first, out)
                    if name.endswith("(full)"):
                        os.remove(os.path.join(out, "info.zip"))
                    for path, data in originals.items():
                        with open(path, "wb") as f:
                            f.write(data)
                        # The first backup saw these times; an unchanged file must look unchanged.
                        os.utime(path, (1e9, 1e9))
                    if case != "unchanged":
                        for path in changed:
                            with open(path, "r+b") as f:
                                f.seek(1000)
                                f.write(b"changed on a Monday")
                    if cache == "cold":
                        drop_caches()
                    else:
                        subprocess.run(["cat"] + [os.path.join(d, n) for d, _, ns in os.walk(src) for n in ns],
                                       stdout=subprocess.DEVNULL)
                    results.append(measure(command(out), work))
                seconds = statistics.median(r[0] for r in results)
                middle = sorted(results, key=lambda r: r[0])[len(results) // 2][1]
                print("%-12s %-5s %-18s %8.2f %s %s %s %s" % (case, cache, name, seconds, mb(middle["rchar"]),
                                                             mb(middle["wchar"]), mb(middle["read_bytes"]),
                                                             mb(middle["write_bytes"])))
    for path, data in originals.items():
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (1e9, 1e9))


if __name__ == "__main__":
    main()
