#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Archives that keep their earlier states: every state restores byte for byte, other tools read the newest,
a repeat costs what changed, pruning keeps what the policy says, and a verify's findings reach the next run.
The run dates are injected (VOSTRAL_ZIP_NOW), never waited for.

Usage: test_versions.py PATH-TO-vostral-zip [unittest arguments]
"""
import base64
import datetime
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

TOOL = None
DAY = 86400
# A Monday, noon UTC: the runs' dates count from here.
BASE = int(datetime.datetime(2026, 1, 5, 12, 0, tzinfo=datetime.timezone.utc).timestamp())


def write(path, data, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(folder):
    """{relative path: (size, SHA-256)} of the files below a folder: byte for byte, and short in a failure."""
    out = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            out[os.path.relpath(path, folder)] = fingerprint(read(path))
    return out


def fingerprint(data):
    return len(data), hashlib.sha256(data).hexdigest()


class VersionsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vv-", dir=os.getcwd())
        self.src = os.path.join(self.root, "src")
        self.out = os.path.join(self.root, "out")
        os.makedirs(self.src)
        os.makedirs(self.out)
        self.archive = os.path.join(self.out, "Letters.zip")
        self.record = self.archive + ".versions"
        self.rng = random.Random(7)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def tool(self, *args, now=None, env=None):
        e = dict(os.environ, VOSTRAL_ZIP_TEXT="1", VOSTRAL_ZIP_VERSIONS="1", TZ="UTC",
                 VOSTRAL_ZIP_PIECE_SIZE="65536")
        if now is not None:
            e["VOSTRAL_ZIP_NOW"] = str(now)
        e.update(env or {})
        return subprocess.run([TOOL, "--text", *args], capture_output=True, text=True, env=e, timeout=120)

    def backup(self, now, env=None, status=0):
        r = self.tool("-add", "-max", "-dir=root", "-rec", self.archive, self.src + "/*.*", now=now, env=env)
        self.assertEqual(r.returncode, status, r.stdout + r.stderr)
        return r

    def restore(self, state=None):
        target = tempfile.mkdtemp(dir=self.root)
        args = ["-extract", "-from=" + self.src] + (["-as-of=%d" % state] if state else [])
        r = self.tool(*args, self.archive, target)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return tree(target)

    def states(self):
        r = self.tool("-versions", self.archive)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return [int(line.split()[0]) for line in r.stdout.splitlines() if re.match(r"\s*\d+\s", line)]

    def change(self, rel, data, when):
        write(os.path.join(self.src, rel), data, when)

    def others_read(self, expected):
        """unzip, 7-Zip, Python's zipfile and bsdtar see the newest state: its names, once each, and its data."""
        r = subprocess.run(["unzip", "-t", self.archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = subprocess.run(["7z", "t", self.archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Everything is Ok", r.stdout)
        self.assertNotIn("Warnings", r.stdout)
        prefix = self.src.lstrip("/") + "/"
        want = sorted(prefix + k for k in expected)
        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            files = sorted(n for n in z.namelist() if not n.endswith("/"))
            self.assertEqual(files, want)
            for k, v in expected.items():
                self.assertEqual(fingerprint(z.read(prefix + k)), v, k)
        # 7-Zip lists each name once: it takes the newest directory for the whole file.
        r = subprocess.run(["7z", "l", "-slt", self.archive], capture_output=True, text=True)
        listed = sorted(l[7:] for l in r.stdout.splitlines() if l.startswith("Path = ") and l[7:] != self.archive)
        self.assertEqual(sorted(n for n in listed if n in want), want)
        self.assertEqual(len(listed), len(set(listed)), "7-Zip lists some names twice")
        r = subprocess.run(["bsdtar", "-tf", self.archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(n for n in r.stdout.splitlines() if not n.endswith("/")), want)
        unzipped = tempfile.mkdtemp(dir=self.root)
        subprocess.run(["unzip", "-q", self.archive, "-d", unzipped], check=True)
        self.assertEqual(tree(os.path.join(unzipped, prefix)), expected)

    def test_every_state_restores_byte_for_byte_and_other_tools_read_the_newest(self):
        t = BASE - 10 * DAY
        for i in range(12):
            self.change("text/note%02d.txt" % i, (b"note %d " % i) * (200 + 50 * i), t)
        for i in range(4):
            self.change("data/r%d.bin" % i, self.rng.randbytes(30000), t)
        # Streamed in pieces (VOSTRAL_ZIP_PIECE_SIZE), so that it is written with a data descriptor.
        self.change("data/large.bin", self.rng.randbytes(300000) * 2, t)
        os.makedirs(os.path.join(self.src, "empty"))
        expected = {}

        def run(day):
            self.backup(BASE + day * DAY)
            state = dict(expected[max(expected)]) if expected else {}
            state.update(tree(self.src))
            expected[len(expected) + 1] = state
            self.others_read(state)

        run(0)
        run(1)  # nothing changed
        self.change("text/note03.txt", b"rewritten\n" * 300, t + 100)
        self.change("data/r1.bin", self.rng.randbytes(30000), t + 100)  # same size, new content
        self.change("text/new.txt", b"a new file\n", t + 100)
        os.chmod(os.path.join(self.src, "text/note05.txt"), 0o600)  # only the mode changes
        run(2)
        os.remove(os.path.join(self.src, "text/note07.txt"))  # stays in the archive: adding never drops
        self.change("empty/now-full.txt", b"the folder's entry goes\n", t + 200)
        run(3)
        self.change("data/large.bin", self.rng.randbytes(600000), t + 300)
        run(4)
        self.assertEqual(self.states(), [5, 4, 3, 2, 1])
        for state, files in expected.items():
            with self.subTest(state=state):
                self.assertEqual(self.restore(state), files)
        self.assertEqual(self.restore(), expected[5])
        # Without Vostral: the script beside the archiver reads the record with Python alone.
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "vostral-zip",
                              "extras", "vostral-state.py")
        listed = subprocess.run([sys.executable, script, self.archive], capture_output=True, text=True, check=True)
        self.assertEqual([int(l.split()[0]) for l in listed.stdout.splitlines()], [5, 4, 3, 2, 1])
        for state, files in expected.items():
            with self.subTest(state=state, reader="vostral-state.py"):
                target = tempfile.mkdtemp(dir=self.root)
                subprocess.run([sys.executable, script, self.archive, str(state), target], check=True)
                self.assertEqual(tree(os.path.join(target, self.src.lstrip("/"))), files)
        with zipfile.ZipFile(self.archive) as z:
            names = z.namelist()
            # The folder the backup starts from is the archive's first entry, at the start of the file,
            # in every state (readers that look at the first local header need it there).
            self.assertEqual(names[0], self.src.lstrip("/") + "/")
            self.assertEqual(z.infolist()[0].header_offset, 0)
            self.assertNotIn(self.src.lstrip("/") + "/empty/", names)

    def test_a_repeat_reads_and_writes_only_what_changed(self):
        t = BASE - DAY
        for i in range(40):
            self.change("f%02d.bin" % i, self.rng.randbytes(20000), t)
        self.backup(BASE)
        first = read(self.archive)

        def opened_files(now):
            trace = os.path.join(self.root, "trace")
            r = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, TOOL, "--text", "-add",
                                "-max", "-dir=root", "-rec", self.archive, self.src + "/*.*"],
                               capture_output=True, text=True, timeout=120,
                               env=dict(os.environ, VOSTRAL_ZIP_VERSIONS="1", VOSTRAL_ZIP_NOW=str(now)))
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            with open(trace) as f:
                return [m.group(1) for m in re.finditer(r'openat\([^"]*"([^"]*)"(?![^\n]*O_DIRECTORY)', f.read())
                        if m.group(1).startswith(self.src + "/")]

        self.assertEqual(opened_files(BASE + DAY), [])
        original = tree(self.src)
        self.change("f07.bin", self.rng.randbytes(20000), t + 50)
        self.assertEqual(opened_files(BASE + 2 * DAY), [os.path.join(self.src, "f07.bin")])
        now = read(self.archive)
        # What was there stays byte for byte up to the old directory; what follows is the one new entry and
        # the new directory.
        with zipfile.ZipFile(self.archive) as z:
            entry = z.getinfo(self.src.lstrip("/") + "/f07.bin")
        old_directory = entry.header_offset
        self.assertEqual(now[:old_directory], first[:old_directory])
        self.assertLess(len(now) - len(first), 20000 + 200 + 41 * 120)
        self.assertEqual(self.restore(1), original)
        self.assertEqual(self.restore(3), tree(self.src))

    def test_a_file_changed_again_within_the_second_it_was_read_is_read_once_more(self):
        # Saved, backed up and saved again within one second with the same size: its size and time tell
        # nothing, so the next run reads it instead of trusting them. The file's time is a minute ahead of
        # the clock, so that it is not before any of these runs however slowly they start.
        now = int(time.time()) + 60
        self.change("db.bin", b"A" * 4096, now)
        self.change("old.txt", b"settled long ago", now - 30 * DAY)
        self.backup(BASE)
        self.change("db.bin", b"B" * 4096, now)
        self.backup(BASE + DAY)
        self.assertEqual(self.restore(), tree(self.src))
        self.assertEqual(self.restore(1)["db.bin"], fingerprint(b"A" * 4096))
        # Read again and found as it was: no new copy, and the record says when it was looked at.
        size = os.path.getsize(self.archive)
        self.backup(BASE + 2 * DAY)
        self.assertEqual(self.restore(), tree(self.src))
        newest = [json.loads(l) for l in read(self.record).splitlines()][-1]
        self.assertEqual(newest["state"], 3)
        self.assertEqual(newest["written"], [])
        self.assertEqual([base64.b64decode(n).decode() for n in newest["confirmed"]],
                         [self.src.lstrip("/") + "/db.bin"])
        self.assertLess(os.path.getsize(self.archive) - size, 200)

    def test_pruning_keeps_what_the_policy_says(self):
        saved = {}
        self.change("fixed.txt", b"x" * 1000, BASE - DAY)
        for day in range(0, 120, 1):
            self.change("daily.bin", self.rng.randbytes(8000), BASE + day * DAY - 600)
            self.backup(BASE + day * DAY)
            saved[day + 1] = tree(self.src)
        now = datetime.datetime.fromtimestamp(BASE + 119 * DAY, datetime.timezone.utc)

        # The same rule, written again from its description: every run of the last 7 days, the newest of each
        # day for 30 days, of each ISO week for 26 weeks, of each month for 24 months.
        days = {n: datetime.datetime.fromtimestamp(BASE + (n - 1) * DAY, datetime.timezone.utc) for n in saved}
        keep = {n for n, d in days.items() if now - d < datetime.timedelta(days=7)}
        newest = {}
        for n, d in sorted(days.items()):
            newest[("d", d.date())] = n
            newest[("w", d.isocalendar()[:2])] = n
            newest[("m", (d.year, d.month))] = n
        for (kind, key), n in newest.items():
            d = days[n].date()
            if kind == "d" and (now.date() - d).days < 30:
                keep.add(n)
            if kind == "w" and (now.date() - d).days < 7 * 26 + 7:
                keep.add(n)
            if kind == "m" and (now.year - d.year) * 12 + now.month - d.month <= 24:
                keep.add(n)
        self.assertEqual(self.states(), sorted(keep, reverse=True))
        self.assertLess(len(keep), 60)
        for state in sorted(keep)[:3] + [max(keep)]:
            with self.subTest(state=state):
                self.assertEqual(self.restore(state), saved[state])
        # Dropped states freed their copies: the archive was compacted along the way.
        record = [json.loads(l) for l in read(self.record).splitlines()]
        self.assertLess(record[0]["unused"] * 4, os.path.getsize(self.archive))
        self.assertLess(os.path.getsize(self.archive), 60 * 8100)
        self.others_read(saved[120])

    def test_the_newest_and_the_newest_verified_state_are_never_pruned(self):
        self.change("a.txt", b"one", BASE - DAY)
        self.backup(BASE, env={"VOSTRAL_ZIP_KEEP": "all"})
        r = self.tool("-test", self.archive)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for day in (1, 2, 3):
            self.change("a.txt", b"day %d" % day, BASE + day * DAY - 60)
            self.backup(BASE + day * DAY, env={"VOSTRAL_ZIP_KEEP": "all"})
        self.assertEqual(self.states(), [4, 3, 2, 1])
        r = self.tool("-prune", "-keep=0,0,0,0", "-dry-run", self.archive, now=BASE + 400 * DAY)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(re.findall(r"state (\d+) of .*would be removed", r.stdout), ["2", "3"])
        self.assertEqual(self.states(), [4, 3, 2, 1])
        r = self.tool("-prune", "-keep=0,0,0,0", self.archive, now=BASE + 400 * DAY)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.states(), [4, 1])
        self.assertEqual(self.restore(1), {"a.txt": fingerprint(b"one")})
        self.assertEqual(self.restore(4), {"a.txt": fingerprint(b"day 3")})

    def test_a_damaged_copy_is_found_by_verify_and_stored_afresh_by_the_next_run(self):
        self.change("a.bin", self.rng.randbytes(5000), BASE - DAY)
        self.change("b.txt", b"b" * 5000, BASE - DAY)
        self.backup(BASE)
        with zipfile.ZipFile(self.archive) as z:
            info = z.getinfo(self.src.lstrip("/") + "/a.bin")
        with open(self.archive, "r+b") as f:
            f.seek(info.header_offset + 30 + len(info.filename) + len(info.extra) + 100)
            byte = f.read(1)
            f.seek(-1, 1)
            f.write(bytes([byte[0] ^ 0xFF]))
        r = self.tool("-test", self.archive)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("a.bin", r.stdout)
        r = self.backup(BASE + DAY)  # the file itself did not change
        self.assertNotIn("Nothing changed", r.stdout)
        self.assertEqual(self.restore(), tree(self.src))
        r = self.tool("-test", self.archive)
        # The newest state is sound now; the first state's copy stays damaged, and says so.
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("a.bin (its copy in state 1)", r.stdout)
        self.assertEqual(subprocess.run(["unzip", "-tq", self.archive], capture_output=True).returncode, 0)

    def test_a_run_that_will_not_fit_says_so_before_writing(self):
        self.change("a.bin", self.rng.randbytes(50000), BASE - DAY)
        self.backup(BASE)
        before = read(self.archive), read(self.record)
        self.change("a.bin", self.rng.randbytes(50000), BASE)
        r = self.backup(BASE + DAY, env={"VOSTRAL_ZIP_TEST_FREE_BYTES": "30000"}, status=3)
        self.assertRegex(r.stderr, r"not enough space for this backup in .*: it needs about [\d.]+ KB, and "
                                   r"29.3 KB is free\. Nothing was written\. Pruning .* would free about")
        self.assertEqual((read(self.archive), read(self.record)), before)
        self.assertFalse(os.path.exists(self.archive + ".undo"))

    def test_an_archive_written_since_by_another_tool_starts_a_new_history(self):
        self.change("a.txt", b"one", BASE - DAY)
        self.backup(BASE)
        self.change("a.txt", b"two", BASE)
        self.backup(BASE + DAY)
        extra = os.path.join(self.root, "extra.txt")
        write(extra, b"added by hand")
        subprocess.run(["zip", "-q", "-j", self.archive, extra], check=True)
        r = self.backup(BASE + 2 * DAY)
        self.assertIn("set aside", r.stdout)
        self.assertTrue(os.path.exists(self.record + ".unmatched"))
        self.assertEqual(self.states(), [1])
        self.assertEqual(self.restore(1), {"a.txt": fingerprint(b"two")})

    def test_an_interrupted_run_is_undone_even_when_the_record_got_its_state(self):
        # A disk that says it flushed what it did not can leave the record with a run the archive lacks:
        # undoing the run takes the state out of the record too, so both tell the same again.
        self.change("a.txt", b"one", BASE - DAY)
        self.backup(BASE)
        self.change("a.txt", b"two", BASE)
        self.backup(BASE + DAY)
        archive2 = read(self.archive)
        with zipfile.ZipFile(self.archive) as z:
            directory = z.start_dir
        self.change("a.txt", b"three", BASE + DAY)
        self.backup(BASE + 2 * DAY)
        with open(self.archive, "r+b") as f:
            f.seek(directory)
            f.write(b"\0" * (os.path.getsize(self.archive) - directory))  # what the disk never kept
        journal = {"state": 3, "length": len(archive2), "directory": directory,
                   "tail": base64.b64encode(archive2[directory:]).decode()}
        with open(self.archive + ".undo", "w") as f:
            f.write(json.dumps(journal) + "\n")
        r = self.tool("-repair", self.archive)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(read(self.archive), archive2)
        self.assertFalse(os.path.exists(self.archive + ".undo"))
        self.assertEqual(self.states(), [2, 1])
        self.assertEqual(self.restore(), {"a.txt": fingerprint(b"two")})
        self.backup(BASE + 3 * DAY)
        self.assertEqual(self.states(), [3, 2, 1])
        self.assertEqual(self.restore(), {"a.txt": fingerprint(b"three")})

    def test_without_the_variable_an_archive_keeps_no_versions(self):
        self.change("a.txt", b"one", BASE - DAY)
        r = self.tool("-add", "-dir=root", self.archive, self.src + "/*.*", env={"VOSTRAL_ZIP_VERSIONS": ""})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(self.record))
        self.assertIn("keeps no earlier states", self.tool("-versions", self.archive).stdout)
        r = self.tool("-extract", "-as-of=1", self.archive, os.path.join(self.root, "t"))
        self.assertEqual(r.returncode, 3)
        self.assertIn("keeps no earlier states", r.stderr)


def main():
    global TOOL
    args = sys.argv[1:]
    TOOL = args.pop(0)
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
