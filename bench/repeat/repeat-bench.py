#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What repeated backups of one item cost: vostral-zip with and without kept versions beside Info-ZIP.

Default mode: a seeded tree of 300 files (about 60 MiB: text, random data, documents that mix both, and six
files of several MiB) is backed up four times by each tool, each into its own folder:

  first        the first, full backup
  unchanged    nothing changed since
  3 files      three of the 300 files rewritten with new content of the same size, their times moved
  1 % in one   1 % of the tree's bytes rewritten in the middle of the largest file, its time moved

The tools: `vostral-zip --text -add -max -dir=root -rec ARCHIVE TREE/*.*` with VOSTRAL_ZIP_VERSIONS=1 and
without it, `zip -q -9 -u -r` (Info-ZIP's update of the same archive) and `zip -q -9 -r` into a fresh archive
at every run. For each run: the wall time, the bytes the tool's process read and wrote as the kernel counts
them (/proc/PID/io), the archive's size and, with versions, the size of ARCHIVE.versions.

The counts are exact: the tool is a child of this script, which waits for its end with
waitid(WEXITED | WNOWAIT). That leaves the process a zombie whose /proc/PID/io still sums every thread it had
(threads that ended earlier are folded into the process's total when they end), and nothing runs in it any
more; only then is it reaped, with wait4, whose resource usage gives the block counts and CPU time beside.
Only root may open a zombie's file; for others the counts are the difference of this script's own
/proc/self/io across wait4, since reaping adds a child's counts to its parent's.

Cold and warm: as root, every run is made once after `sync` and dropping the page cache
(/proc/sys/vm/drop_caches), then repeated on the same starting archive with everything it reads in the cache.
Without that right only the warm runs are made, and the output says so.

--states N: N daily backups by vostral-zip with versions (VOSTRAL_ZIP_KEEP=all unless --keep says otherwise,
each run's moment one day later through VOSTRAL_ZIP_NOW) of a tree of 1 GiB times --scale (default 0.1) in
which 1 % of the files change every day; after each run the archive's and the record's size against the
tree's and against the first day's archive (--change bytes: each day files that together hold 1 % of the
bytes change instead). At the end, when the archiver keeps versions, -versions lists the states, and the
first, a middle and the last but one are extracted with -extract -as-of and compared with what the tree
held on those days.

    repeat-bench.py [--vostral-zip PATH] [--work DIR] [--json OUT] [--warm-only] [--runs N] [--tools LIST]
    repeat-bench.py --states 30 [--scale 0.1] [--change files|bytes] [--keep POLICY] [--vostral-zip PATH]
                    [--work DIR] [--json OUT]

Standard library only; every tool is started with an argument list.
"""
import argparse
import datetime
import json
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

MiB = 1 << 20
DAY = 86400
# The moment of the tree's files before any change (2026-11-01 09:00 UTC); the run of day k is an hour after
# day k begins, and the files changed for it are dated half an hour before that.
EPOCH = 1793523600
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def vocabulary(rng):
    letters = "etaoinshrdlucmfwypvbgkjqxz"
    weights = [13, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1]
    words = set()
    while len(words) < 4000:
        words.add("".join(rng.choices(letters, weights, k=rng.randint(2, 11))).encode())
    return sorted(words)


class Tree:
    """A deterministic tree of files of three kinds: text (compresses well), random (not at all) and
    documents of 64 KiB blocks of each in turn. It knows every file's kind, size and CRC-32."""

    KINDS = {"text": ".txt", "random": ".jpg", "mixed": ".odt"}

    def __init__(self, root, files, total, large, seed):
        self.root = root
        self.seed = seed
        self.rng = random.Random(seed)
        self.words = vocabulary(self.rng)
        self.generation = 0
        # The large files share 55 % of the bytes (each 3 to 8 shares of it), the other files the rest, their
        # sizes spread log-uniformly between 1 and 512 KiB before they are scaled to it.
        large_sizes = [self.rng.randint(3, 8) for _ in range(large)]
        large_total = total * 11 // 20
        large_sizes = [large_total * s // sum(large_sizes) for s in large_sizes]
        small = [2 ** self.rng.uniform(10, 19) for _ in range(files - large)]
        factor = (total - sum(large_sizes)) / sum(small)
        sizes = [max(1, int(s * factor)) for s in small] + large_sizes
        sizes[0] += total - sum(sizes)
        self.files = {}
        kinds = list(self.KINDS)
        for i, size in enumerate(sizes):
            kind = kinds[i % 3] if i < files - large else kinds[(i - files + large) % 3]
            if i < files - large:
                path = "%s/folder%02d/%s%04d%s" % (kind, i % 10, kind, i, self.KINDS[kind])
            else:
                path = "large/%s%d%s" % (kind, i - files + large, self.KINDS[kind])
            self.files[path] = {"kind": kind, "size": size, "crc": 0}

    def path(self, rel):
        return os.path.join(self.root, rel)

    def content(self, kind, size, rng):
        if kind == "random":
            return rng.randbytes(size)
        if kind == "text":
            out = bytearray()
            while len(out) < size:
                out += b" ".join(rng.choices(self.words, k=2048)) + b".\n"
            return bytes(out[:size])
        out = bytearray()
        block = 64 << 10
        while len(out) < size:
            out += self.content("text" if len(out) // block % 2 == 0 else "random", block, rng)
        return bytes(out[:size])

    def build(self):
        shutil.rmtree(self.root, ignore_errors=True)
        for rel, info in self.files.items():
            self.write(rel, self.content(info["kind"], info["size"], self.rng), EPOCH)

    def write(self, rel, data, moment):
        path = self.path(rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (moment, moment))
        self.files[rel]["crc"] = zlib.crc32(data)

    def bytes(self):
        return sum(info["size"] for info in self.files.values())

    def change_files(self, count, moment):
        """Rewrites `count` files chosen by the tree's generator with new content of the same size."""
        self.generation += 1
        rng = random.Random("%d/%d" % (self.seed, self.generation))
        chosen = rng.sample(sorted(self.files), count)
        for rel in chosen:
            info = self.files[rel]
            self.write(rel, self.content(info["kind"], info["size"], rng), moment)
        return chosen, sum(self.files[rel]["size"] for rel in chosen)

    def change_share(self, share, moment):
        """Rewrites files chosen by the tree's generator, none larger than `share` of the tree's bytes, until
        together they hold that share."""
        self.generation += 1
        rng = random.Random("%d/%d" % (self.seed, self.generation))
        want = self.bytes() * share
        candidates = [rel for rel in sorted(self.files) if self.files[rel]["size"] <= want]
        rng.shuffle(candidates)
        chosen, length = [], 0
        for rel in candidates:
            if length >= want:
                break
            info = self.files[rel]
            self.write(rel, self.content(info["kind"], info["size"], rng), moment)
            chosen.append(rel)
            length += info["size"]
        return chosen, length

    def change_region(self, share, moment):
        """Rewrites `share` of the tree's bytes in the middle of the largest file, in place."""
        self.generation += 1
        rng = random.Random("%d/%d" % (self.seed, self.generation))
        rel = max(self.files, key=lambda r: self.files[r]["size"])
        info = self.files[rel]
        length = min(int(self.bytes() * share), info["size"])
        with open(self.path(rel), "rb") as f:
            data = bytearray(f.read())
        start = (info["size"] - length) // 2
        data[start:start + length] = self.content(info["kind"], length, rng)
        self.write(rel, bytes(data), moment)
        return [rel], length

    def manifest(self):
        return {rel: (info["size"], info["crc"]) for rel, info in self.files.items()}


def read_io(path):
    """The counts of a /proc/.../io file, and the bytes of its text (reading it counts them as read)."""
    with open(path, "rb") as f:
        text = f.read()
    return {key.strip().decode(): int(value) for key, value in (line.split(b":") for line in text.splitlines())}, \
        len(text)


def measure(args, cwd, env, log):
    """Runs one tool; returns its exit status, wall time, /proc/PID/io at its end and its resource usage."""
    with open(log, "wb") as out:
        began = time.perf_counter()
        proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
        # Waits for the end without reaping: the zombie's /proc/PID/io holds the final counts.
        os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
        seconds = time.perf_counter() - began
        try:
            io, _ = read_io("/proc/%d/io" % proc.pid)
            counted = "zombie"
        except PermissionError:
            # Only root may read a zombie's file (it belongs to root once the process has no memory left).
            # Reaping adds the child's counts to those of this process, so the difference of its own counts
            # across wait4 is the child's, less the one read of the file before it (its text and two calls).
            io, counted = None, "reaper"
        mine, length = read_io("/proc/self/io")
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if io is None:
            after, _ = read_io("/proc/self/io")
            io = {key: after[key] - mine[key] for key in after}
            io["rchar"] -= length
            io["syscr"] -= 2
    return {
        "exit": proc.returncode,
        "seconds": round(seconds, 4),
        "rchar": io["rchar"],
        "wchar": io["wchar"],
        "read_bytes": io["read_bytes"],
        "write_bytes": io["write_bytes"],
        "cancelled_write_bytes": io["cancelled_write_bytes"],
        "syscr": io["syscr"],
        "syscw": io["syscw"],
        "blocks_in": usage.ru_inblock,
        "blocks_out": usage.ru_oublock,
        "cpu_seconds": round(usage.ru_utime + usage.ru_stime, 3),
        "peak_kib": usage.ru_maxrss,
        "counted": counted,
    }


def drop_caches():
    """Writes dirty pages out and empties the page cache; false when this user may not."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def warm_up(folders):
    """Reads every file below the folders, so that a run finds all it reads in the page cache."""
    for folder in folders:
        for parent, _, names in os.walk(folder):
            for name in names:
                with open(os.path.join(parent, name), "rb") as f:
                    while f.read(1 << 20):
                        pass


def copy_folder(source, target):
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)


def filesystem(path):
    """The type of the file system that holds `path`, from /proc/self/mountinfo."""
    path = os.path.realpath(path)
    best, kind = "", "?"
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            mount = fields[4]
            rest = fields[fields.index("-") + 1:]
            if (path == mount or path.startswith(mount.rstrip("/") + "/")) and len(mount) >= len(best):
                best, kind = mount, rest[0]
    return kind


class Tool:
    def __init__(self, key, label, archive_name, ok_exits=(0,)):
        self.key = key
        self.label = label
        self.archive_name = archive_name
        self.ok_exits = ok_exits

    def archive(self, out):
        return os.path.join(out, self.archive_name)


def startup_reads(tool, runs=3):
    """What the tool's start alone reads from the disk with cold caches (its program and libraries): the
    median of `runs` starts that only print the version."""
    args = [tool.program, "--version"] if isinstance(tool, VostralZip) else ["zip", "-v"]
    counts = []
    for _ in range(runs):
        drop_caches()
        with tempfile.NamedTemporaryFile() as log:
            counts.append(measure(args, "/", dict(os.environ), log.name)["read_bytes"])
    return sorted(counts)[len(counts) // 2]


class VostralZip(Tool):
    def __init__(self, program, versions):
        key = "vz-versions" if versions else "vz"
        label = "vostral-zip, versions" if versions else "vostral-zip"
        super().__init__(key, label, "Item.zip")
        self.program = program
        self.versions = versions

    def command(self, tree, out):
        return [self.program, "--text", "-add", "-max", "-dir=root", "-rec", self.archive(out),
                tree.root + "/*.*"]

    def prefix(self, tree):
        # -dir=root stores each path from the root, without the leading separator.
        return tree.root.lstrip("/") + "/"

    def env(self, base, moment, out, keep=None):
        env = {k: v for k, v in base.items() if not k.startswith("VOSTRAL_ZIP_")}
        env["VOSTRAL_ZIP_TEXT"] = "1"
        env["VOSTRAL_ZIP_NOW"] = str(moment)
        env["VOSTRAL_ZIP_RESULT"] = os.path.join(out, "..", self.key + ".result.json")
        if self.versions:
            env["VOSTRAL_ZIP_VERSIONS"] = "1"
            if keep:
                env["VOSTRAL_ZIP_KEEP"] = keep
        return env

    def before(self, out):
        pass


class InfoZip(Tool):
    def __init__(self, update):
        key = "zip-u" if update else "zip-full"
        label = "zip -9 -u -r" if update else "zip -9 -r, fresh"
        # zip -u ends with 12 ("nothing to do") when no file changed.
        super().__init__(key, label, "item.zip", (0, 12) if update else (0,))
        self.update = update

    def command(self, tree, out):
        return ["zip", "-q", "-9"] + (["-u"] if self.update else []) + ["-r", self.archive(out),
                                                                         os.path.basename(tree.root)]

    def prefix(self, tree):
        return os.path.basename(tree.root) + "/"

    def env(self, base, moment, out, keep=None):
        return {k: v for k, v in base.items() if not k.startswith("VOSTRAL_ZIP_") and k not in ("ZIP", "ZIPOPT")}

    def before(self, out):
        if not self.update and os.path.exists(self.archive(out)):
            os.remove(self.archive(out))


def check_archive(tool, tree, out):
    """The archive tests clean with `unzip -t` and holds exactly the tree's files with their CRC-32."""
    archive = tool.archive(out)
    tested = subprocess.run(["unzip", "-tqq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if tested.returncode != 0:
        return "unzip -t: " + tested.stdout.decode(errors="replace").strip()[:300]
    prefix = tool.prefix(tree)
    held = {}
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if info.filename.endswith("/"):
                continue
            if not info.filename.startswith(prefix):
                return "an entry outside the tree: " + info.filename
            held[info.filename[len(prefix):]] = (info.file_size, info.CRC)
    if os.path.exists(archive + ".undo"):
        return "the run left %s behind" % os.path.basename(archive + ".undo")
    expected = tree.manifest()
    if held != expected:
        wrong = sorted(set(held.items()) ^ set(expected.items()))[:3]
        return "entries differ from the tree: %s" % ", ".join(name for name, _ in wrong)
    return ""


def sizes(tool, out):
    archive = tool.archive(out)
    record = archive + ".versions"
    return {
        "archive_bytes": os.path.getsize(archive) if os.path.exists(archive) else 0,
        "record_bytes": os.path.getsize(record) if os.path.exists(record) else None,
        "undo_left": os.path.exists(archive + ".undo"),
    }


def tool_result(tool, out):
    """What vostral-zip's own result file says of the run: its state number and its byte counts."""
    path = os.path.join(out, "..", tool.key + ".result.json")
    if not isinstance(tool, VostralZip) or not os.path.exists(path):
        return {}
    with open(path) as f:
        result = json.load(f)
    os.remove(path)
    return {"state": result.get("state"), "tool_bytes_read": result.get("bytesRead"),
            "tool_bytes_written": result.get("bytesWritten")}


def run_once(tool, tree, out, moment, logs, label, keep=None):
    os.makedirs(out, exist_ok=True)
    tool.before(out)
    log = os.path.join(logs, "%s-%s.log" % (tool.key, label))
    result = measure(tool.command(tree, out), os.path.dirname(tree.root), tool.env(os.environ, moment, out, keep),
                     log)
    if result["exit"] not in tool.ok_exits:
        with open(log, errors="replace") as f:
            tail = f.read()[-2000:]
        raise SystemExit("%s ended with %d in the run '%s':\n%s" % (tool.label, result["exit"], label, tail))
    result.update(sizes(tool, out))
    result.update(tool_result(tool, out))
    return result


STEPS = [
    ("first", "first backup"),
    ("unchanged", "unchanged"),
    ("files", "3 files changed"),
    ("region", "1 % of the bytes, one file"),
]


def repeat_mode(args, work, tools):
    tree = Tree(os.path.join(work, "tree"), files=300, total=60 * MiB, large=6, seed=args.seed)
    print("Building the tree (%d files, %.1f MiB) in %s ..." % (len(tree.files), tree.bytes() / MiB, tree.root),
          file=sys.stderr)
    tree.build()
    logs = os.path.join(work, "logs")
    os.makedirs(logs, exist_ok=True)
    for tool in tools:
        shutil.rmtree(os.path.join(work, tool.key), ignore_errors=True)
    cold = not args.warm_only and drop_caches()
    startup = {tool.key: startup_reads(tool) for tool in tools} if cold else {}
    runs = []
    changes = {}
    for day, (step, title) in enumerate(STEPS):
        moment = EPOCH + day * DAY + 3600
        if step == "files":
            changed, length = tree.change_files(3, moment - 1800)
            changes[step] = {"files": changed, "bytes": length}
        elif step == "region":
            changed, length = tree.change_region(0.01, moment - 1800)
            changes[step] = {"files": changed, "bytes": length}
        for tool in tools:
            out = os.path.join(work, tool.key)
            saved = out + ".before"
            started = os.path.exists(out)
            if started:
                copy_folder(out, saved)
            caches = []
            sizes_seen = set()
            for cache in ("cold", "warm") if cold else ("warm",):
                tries = []
                for attempt in range(args.runs):
                    if tries or cache == "warm" and cold:
                        # Every run starts from the archive as the previous step left it.
                        shutil.rmtree(out, ignore_errors=True)
                        if started:
                            copy_folder(saved, out)
                    if cache == "cold":
                        drop_caches()
                    else:
                        os.sync()
                        warm_up([tree.root] + ([out] if started else []))
                    tries.append(run_once(tool, tree, out, moment, logs, "%s-%s-%d" % (step, cache, attempt)))
                    sizes_seen.add(tries[-1]["archive_bytes"])
                middle = dict(sorted(tries, key=lambda r: r["seconds"])[len(tries) // 2])
                middle["seconds_all"] = [r["seconds"] for r in tries]
                caches.append((cache, middle))
            shutil.rmtree(saved, ignore_errors=True)
            problem = check_archive(tool, tree, out)
            if len(sizes_seen) > 1:
                problem = (problem + "; " if problem else "") + "runs from the same start wrote archives of " \
                    "different sizes"
            for cache, result in caches:
                result.update({"run": step, "title": title, "cache": cache, "tool": tool.key,
                               "tool_label": tool.label, "problem": problem})
                runs.append(result)
            if problem:
                print("%s, %s: %s" % (tool.label, title, problem), file=sys.stderr)
    return {"tree": {"files": len(tree.files), "bytes": tree.bytes(), "seed": args.seed,
                     "kinds": {k: sum(i["size"] for i in tree.files.values() if i["kind"] == k)
                               for k in Tree.KINDS},
                     "changes": changes},
            "cold": cold, "startup_cold_read_bytes": startup, "runs": runs}


def mib(n):
    return "%.2f" % (n / MiB)


def record_text(run):
    """The record's size in KiB, and the state the run recorded when its result names one."""
    if run["record_bytes"] is None:
        return "–"
    state = " (state %d)" % run["state"] if run.get("state") is not None else ""
    return "%.1f%s" % (run["record_bytes"] / 1024, state)


def repeat_table(report):
    lines = ["| Run | Cache | Tool | Seconds | CPU s | rchar MiB | wchar MiB | disk read MiB | disk written MiB "
             "| Archive MiB | Record KiB |",
             "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in report["runs"]:
        record = record_text(r)
        lines.append("| %s | %s | %s | %.2f | %.2f | %s | %s | %s | %s | %s | %s |" % (
            r["title"], r["cache"], r["tool_label"] + (" (!)" if r["problem"] else ""), r["seconds"],
            r["cpu_seconds"], mib(r["rchar"]), mib(r["wchar"]), mib(r["read_bytes"]), mib(r["write_bytes"]),
            mib(r["archive_bytes"]), record))
    return "\n".join(lines)


def extract_state(program, archive, state, prefix, env):
    """The files of state `state` as -extract -as-of writes them: relative name -> (size, CRC-32)."""
    target = tempfile.mkdtemp(prefix="as-of-")
    try:
        done = subprocess.run([program, "--text", "-extract", "-as-of=%d" % state, "--", archive, target],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        if done.returncode != 0:
            return None, done.stdout.decode(errors="replace").strip()[-500:]
        files = {}
        base = os.path.join(target, prefix)
        for parent, _, names in os.walk(base):
            for name in names:
                path = os.path.join(parent, name)
                with open(path, "rb") as f:
                    data = f.read()
                files[os.path.relpath(path, base)] = (len(data), zlib.crc32(data))
        return files, ""
    finally:
        shutil.rmtree(target, ignore_errors=True)


def states_mode(args, work, program):
    total = int((1 << 30) * args.scale)
    files = max(100, round(5000 * args.scale))
    tree = Tree(os.path.join(work, "tree"), files=files, total=total, large=max(2, round(60 * args.scale)),
                seed=args.seed)
    print("Building the tree (%d files, %.1f MiB) in %s ..." % (files, tree.bytes() / MiB, tree.root),
          file=sys.stderr)
    tree.build()
    tool = VostralZip(program, versions=True)
    out = os.path.join(work, tool.key)
    shutil.rmtree(out, ignore_errors=True)
    logs = os.path.join(work, "logs")
    os.makedirs(logs, exist_ok=True)
    per_day = max(1, round(files / 100))
    manifests = {}
    days = []
    changed_total = 0
    for day in range(1, args.states + 1):
        moment = EPOCH + day * DAY + 3600
        if day == 1:
            changed, length = [], 0
        elif args.change == "bytes":
            changed, length = tree.change_share(0.01, moment - 1800)
        else:
            changed, length = tree.change_files(per_day, moment - 1800)
        changed_total += length
        manifests[day] = tree.manifest()
        os.sync()
        result = run_once(tool, tree, out, moment, logs, "day%02d" % day, args.keep)
        stored = result["archive_bytes"] + (result["record_bytes"] or 0)
        first = days[0]["archive_bytes"] if days else result["archive_bytes"]
        result.update({"day": day, "changed_files": len(changed), "changed_bytes": length,
                       "changed_bytes_so_far": changed_total,
                       "stored_bytes": stored, "vs_tree": round(stored / tree.bytes(), 4),
                       "vs_first_archive": round(stored / first, 4)})
        days.append(result)
        print("day %2d: %6.2f s, archive %s MiB, record %s KiB" % (
            day, result["seconds"], mib(result["archive_bytes"]),
            "%.1f" % (result["record_bytes"] / 1024) if result["record_bytes"] is not None else "-"),
            file=sys.stderr)
    problem = check_archive(tool, tree, out)
    checks = []
    listed = None
    if days[-1]["record_bytes"] is not None:
        env = tool.env(os.environ, EPOCH + (args.states + 1) * DAY, out)
        done = subprocess.run([program, "--text", "-versions", tool.archive(out)], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env)
        listed = [line for line in done.stdout.decode(errors="replace").splitlines() if line.strip()]
        if done.returncode != 0:
            problem = (problem + "; " if problem else "") + "-versions ended with %d" % done.returncode
        # The first token of each line is the state's number.
        kept = {int(line.split()[0]) for line in listed if line.split()[0].isdigit()}
        day_of = {d.get("state") or d["day"]: d["day"] for d in days}
        wanted = {days[day - 1].get("state") or day
                  for day in (1, (args.states + 1) // 2, args.states - 1) if day >= 1}
        # The oldest kept state, and those of the first, the middle and the last but one day that the policy kept.
        for state in sorted((wanted & kept) | ({min(kept)} if kept else set())):
            day = day_of.get(state)
            if day is None:
                continue
            files_then, error = extract_state(program, tool.archive(out), state, tool.prefix(tree), env)
            sound = files_then == manifests[day]
            checks.append({"day": day, "state": state, "sound": sound, "error": error})
            if not sound:
                print("state %d (day %d) extracted with -as-of does not match the tree of that day%s" % (
                    state, day, ": " + error if error else ""), file=sys.stderr)
    return {"tree": {"files": files, "bytes": tree.bytes(), "scale": args.scale, "seed": args.seed,
                     "changed_per_day": per_day,
                     "kinds": {k: sum(i["size"] for i in tree.files.values() if i["kind"] == k)
                               for k in Tree.KINDS}},
            "keep": args.keep or "all", "change": args.change, "days": days, "versions_listed": listed,
            "newest_problem": problem, "as_of_checks": checks}


def states_table(report):
    tree = report["tree"]["bytes"]
    lines = ["| Day | Changed files | Changed MiB | Seconds | rchar MiB | wchar MiB | Archive MiB | Record KiB "
             "| Archive + record MiB | vs tree | vs first archive |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for d in report["days"]:
        record = record_text(d)
        lines.append("| %d | %d | %s | %.2f | %s | %s | %s | %s | %s | %.3f | %.3f |" % (
            d["day"], d["changed_files"], mib(d["changed_bytes"]), d["seconds"], mib(d["rchar"]), mib(d["wchar"]),
            mib(d["archive_bytes"]), record, mib(d["stored_bytes"]), d["vs_tree"], d["vs_first_archive"]))
    last = report["days"][-1]
    lines.append("")
    lines.append("Tree %s MiB; %s MiB rewritten over the %d days. After them the archive and its record hold "
                 "%s MiB, %.2f times the tree (target: at most about 1.4) and %.2f times the first day's "
                 "archive." % (mib(tree), mib(last["changed_bytes_so_far"]), last["day"], mib(last["stored_bytes"]),
                               last["vs_tree"], last["vs_first_archive"]))
    if report["versions_listed"] is not None:
        lines.append("`vostral-zip -versions` lists %d states (keeping %s)." % (len(report["versions_listed"]),
                                                                                report["keep"]))
    for c in report["as_of_checks"]:
        lines.append("State %d (day %d) extracted with -as-of: %s." % (
            c["state"], c["day"], "the tree of that day" if c["sound"] else "DIFFERS from the tree of that day"))
    if report["newest_problem"]:
        lines.append("The newest archive: " + report["newest_problem"])
    return "\n".join(lines)


def version_of(args, marker=""):
    """The first line of the program's answer that holds `marker`, shortened to the version's words."""
    try:
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    except OSError:
        return "?"
    lines = [line.strip() for line in done.stdout.decode(errors="replace").splitlines() if line.strip()]
    line = next((line for line in lines if marker in line), "?")
    return line.replace("This is ", "").split(", by ")[0].rstrip(".")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    # The build puts the programs in build/bin; build/tools/vostral-zip is looked at too.
    built = [os.path.join(REPO, "build", p) for p in ("bin/vostral-zip", "tools/vostral-zip/vostral-zip")]
    parser.add_argument("--vostral-zip", default=next((p for p in built if os.path.exists(p)), built[0]),
                        help="the archiver (default: build/bin/vostral-zip of this source tree)")
    parser.add_argument("--work", default=os.environ.get("VZ_BENCH_DIR", "/tmp/vostral-repeat-bench"),
                        help="the folder for the tree and the archives (default $VZ_BENCH_DIR or "
                             "/tmp/vostral-repeat-bench); emptied first")
    parser.add_argument("--json", metavar="OUT", help="also write the figures as JSON to OUT")
    parser.add_argument("--warm-only", action="store_true", help="no cold runs, even as root")
    parser.add_argument("--runs", type=int, default=1,
                        help="runs of each tool, step and cache from the same start; the one of median time "
                             "is shown (default 1)")
    parser.add_argument("--tools", default="vz,vz-versions,zip-u,zip-full",
                        help="which tools, of vz, vz-versions, zip-u, zip-full (default: all)")
    parser.add_argument("--states", type=int, metavar="N", help="N daily backups with versions instead")
    parser.add_argument("--scale", type=float, default=0.1, help="--states: the tree is 1 GiB times this")
    parser.add_argument("--keep", help="--states: VOSTRAL_ZIP_KEEP (default: all)")
    parser.add_argument("--change", choices=("files", "bytes"), default="files",
                        help="--states: each day 1 %% of the files change (default), or files that together "
                             "hold 1 %% of the bytes")
    parser.add_argument("--seed", type=int, default=1999)
    args = parser.parse_args()

    program = os.path.abspath(args.vostral_zip)
    if not os.access(program, os.X_OK):
        raise SystemExit("no vostral-zip at %s (build it with scripts/build.sh or name it with --vostral-zip)"
                         % program)
    for need in ("zip", "unzip"):
        if not shutil.which(need):
            raise SystemExit("missing: %s (scripts/install-deps.sh --with-benchmarks)" % need)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    # The first child this process reaps adds a few hundred bytes of this process's own to its counts when
    # they are taken across wait4 (not as root); a throwaway run takes that.
    measure(["true"], "/", dict(os.environ), os.devnull)
    machine = {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "kernel": platform.release(), "cpus": os.cpu_count(), "filesystem": filesystem(work),
        "vostral_zip": version_of([program, "--version"]), "zip": version_of(["zip", "-v"], "This is Zip"),
        "load_average": open("/proc/loadavg").read().split()[:3],
    }
    if args.states:
        report = states_mode(args, work, program)
        report.update({"mode": "states", "machine": machine})
        print("## %d daily states by %s (%s, %s)\n" % (args.states, machine["vostral_zip"], machine["filesystem"],
                                                     machine["date"]))
        print(states_table(report))
    else:
        chosen = args.tools.split(",")
        every = {"vz": VostralZip(program, False), "vz-versions": VostralZip(program, True),
                 "zip-u": InfoZip(True), "zip-full": InfoZip(False)}
        unknown = [c for c in chosen if c not in every]
        if unknown:
            raise SystemExit("unknown tool: " + ", ".join(unknown))
        tools = [every[c] for c in chosen]
        report = repeat_mode(args, work, tools)
        report.update({"mode": "repeat", "machine": machine})
        tree = report["tree"]
        print("## Repeated backups: %s beside %s (%s, %d CPUs, %s)\n" % (
            machine["vostral_zip"], machine["zip"], machine["filesystem"], machine["cpus"], machine["date"]))
        print("Tree: %d files, %s MiB (text %s, random %s, mixed %s MiB); 3 files changed: %s MiB; one file "
              "changed in place: %s MiB.\n" % (
                  tree["files"], mib(tree["bytes"]), mib(tree["kinds"]["text"]), mib(tree["kinds"]["random"]),
                  mib(tree["kinds"]["mixed"]), mib(tree["changes"].get("files", {}).get("bytes", 0)),
                  mib(tree["changes"].get("region", {}).get("bytes", 0))))
        if not report["cold"]:
            print("Cold cache not measured: %s.\n" % ("--warm-only" if args.warm_only else
                                                       "no right to write /proc/sys/vm/drop_caches"))
        print(repeat_table(report))
        if report["cold"]:
            print("\nA cold start that only prints the version reads from the disk: %s." % ", ".join(
                "%s %s MiB" % (t.label, mib(report["startup_cold_read_bytes"][t.key])) for t in tools))
        if any(r["problem"] for r in report["runs"]):
            print("\n(!) the archive did not match the tree; see the JSON's \"problem\".")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)
            f.write("\n")
    if any(r.get("problem") for r in report.get("runs", [])) or report.get("newest_problem") or \
            any(not c["sound"] for c in report.get("as_of_checks", [])):
        sys.exit(1)


if __name__ == "__main__":
    main()
