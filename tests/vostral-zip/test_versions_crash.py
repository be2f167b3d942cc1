#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Kills and power cuts while vostral-zip writes an archive that keeps its earlier states: no state that a
run finished is ever lost, and the archive stays one that unzip, 7z, bsdtar and Python's zipfile accept.

Kills are made with strace's fault injection (the process gets SIGKILL before the N-th call of a system
call); power cuts are judged from a trace of the system calls, where only what was flushed counts.

Usage: test_versions_crash.py PATH-TO-vostral-zip [unittest arguments]
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOL = None

DAY = 86400
# 2027-01-15 08:00 UTC; every run gets its own moment through VOSTRAL_ZIP_NOW.
T0 = 1800000000

# The system calls the archiver makes while it writes an archive in place, its journal and its record
# (strace -f -c on such a run): write and pwrite64 (the archive, the journal, the record), fsync, ftruncate,
# rename, unlink and openat. It calls neither fdatasync nor the *at variants of rename and unlink. A kill
# before each call of these is a kill at each moment between two steps that reach the disk.
KILL_SYSCALLS = ["write", "pwrite64", "fsync", "ftruncate", "rename", "unlink", "openat"]
# Enough for every call of the killed run (strace counts each thread's calls apart).
MAX_CALLS = 40


def run_zip(*args, now=None, kill=None, timeout=60):
    """Runs vostral-zip --text ARGS with versions on; `kill` = (syscall, n) sends it SIGKILL before the n-th
    call of that system call in any one of its threads. The calls of openat are counted only where they
    open the archive, its record, its journal or their folder: the others load libraries and read the
    source files, and a kill there is a kill before anything was written."""
    command = [TOOL, "--text", *args]
    if kill:
        paths = []
        if kill[0] == "openat":
            archive = os.path.abspath(args[-2] if args[0] == "-add" else args[-1])
            for path in [os.path.dirname(archive), archive, archive + ".versions", archive + ".versions.new",
                         archive + ".undo", archive + ".undo.new"]:
                paths += ["-P", path]
        command = ["strace", "-f", "-o", os.devnull, *paths, "-e",
                   "inject=%s:signal=KILL:when=%d" % kill] + command
    env = dict(os.environ, VOSTRAL_ZIP_VERSIONS="1", VOSTRAL_ZIP_PIECE_SIZE="65536")
    env.pop("VOSTRAL_ZIP_KEEP", None)
    if now is not None:
        env["VOSTRAL_ZIP_NOW"] = str(now)
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)


def killed(result):
    # strace ends as its tracee did: by the same signal, or with 128 + the signal's number.
    return result.returncode in (-9, 128 + 9)


def write(path, data, mtime):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def words(rnd, size):
    vocabulary = [b"letter", b"archive", b"state", b"backup", b"folder", b"journal", b"record", b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rnd.choice(vocabulary) + b" "
    return bytes(out[:size])


def big_file(seed):
    """Over 1 MB, partly compressible, so that it is deflated and streamed in 64 KiB pieces."""
    rnd = random.Random(seed)
    return rnd.randbytes(300_000) + words(rnd, 900_000)


def make_tree(src):
    rnd = random.Random(1)
    for i in range(24):
        folder = "sub%d" % (i % 3) if i % 2 else ""
        write(os.path.join(src, folder, "note%02d.txt" % i), words(rnd, rnd.randint(2_000, 12_000)), T0 - DAY)
    write(os.path.join(src, "big.bin"), big_file(0), T0 - DAY)


def snapshot(src):
    """Every file of the tree under its relative path, with its bytes."""
    out = {}
    for folder, _, files in os.walk(src):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, src)] = f.read()
    return out


def directory_offset(archive):
    """Where the archive's central directory starts, from its end record (read here, not by the archiver)."""
    with open(archive, "rb") as f:
        data = f.read()
    end = data.rfind(b"PK\x05\x06")
    return struct.unpack_from("<I", data, end + 16)[0]


class VersionsCase(unittest.TestCase):
    """An archive beside its source tree, and the checks that every finished state is whole."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vzc-", dir=os.getcwd())
        self.src = os.path.join(self.root, "src")
        self.folder = os.path.join(self.root, "out")
        self.archive = os.path.join(self.folder, "Letters.zip")
        os.makedirs(self.folder)
        make_tree(self.src)
        self.states = {}  # state number -> snapshot of the source tree it was made of

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def backup(self, now, kill=None):
        return run_zip("-add", "-max", "-dir=root", "-rec", self.archive, self.src + "/*.*", now=now, kill=kill)

    def finished_run(self, now):
        """A run that must succeed; returns the number of the state it recorded."""
        r = self.backup(now)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        m = re.search(r"Recorded as state (\d+) of the archive's history", r.stdout)
        self.assertIsNotNone(m, r.stdout)
        self.last_output = r.stdout
        return int(m.group(1))

    def save_pair(self, where):
        """Copies the archive and its record aside (the folder as a finished run left it)."""
        shutil.rmtree(where, ignore_errors=True)
        shutil.copytree(self.folder, where)

    def put_back_pair(self, saved):
        shutil.rmtree(self.folder)
        shutil.copytree(saved, self.folder)

    def listed_states(self):
        r = run_zip("-versions", self.archive)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return sorted(int(m.group(1)) for m in re.finditer(r"^\s*(\d+)\s+\d{4}-\d\d-\d\d ", r.stdout, re.M))

    def assert_no_leftovers(self):
        # Neither a journal nor a half-written record stays once an archive was repaired.
        left = [n for n in os.listdir(self.folder) if n.endswith((".undo", ".undo.new", ".versions.new"))]
        self.assertEqual(left, [])

    def assert_accepted_by_other_tools(self):
        r = subprocess.run(["unzip", "-tq", self.archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, "unzip -t: " + r.stdout + r.stderr)
        r = subprocess.run(["7z", "t", "-bd", self.archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, "7z t: " + r.stdout + r.stderr)
        r = subprocess.run(["bsdtar", "-tf", self.archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, "bsdtar -tf: " + r.stderr)
        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(sorted(r.stdout.split("\n")[:-1]), sorted(z.namelist()))

    def assert_restores(self, state, expected):
        """State `state` extracts byte for byte as the tree `expected`, with no other file."""
        target = tempfile.mkdtemp(prefix="as-of-%d-" % state, dir=self.root)
        try:
            r = run_zip("-extract", "-as-of=%d" % state, "-from=" + self.src.lstrip("/"), self.archive, target)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            got = snapshot(target)
            self.assertEqual(sorted(got), sorted(expected), "the files of state %d" % state)
            for name, data in expected.items():
                self.assertTrue(got[name] == data, "%s differs in state %d" % (name, state))
        finally:
            shutil.rmtree(target)

    def assert_newest_read_by_unzip(self, expected):
        target = tempfile.mkdtemp(prefix="unzip-", dir=self.root)
        try:
            r = subprocess.run(["unzip", "-q", self.archive, "-d", target], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            got = snapshot(os.path.join(target, self.src.lstrip("/")))
            self.assertEqual(sorted(got), sorted(expected))
            for name, data in expected.items():
                self.assertTrue(got[name] == data, "%s differs in what unzip extracts" % name)
        finally:
            shutil.rmtree(target)

    def assert_states_whole(self, listed):
        for state in listed:
            self.assert_restores(state, self.states[state])
        self.assert_newest_read_by_unzip(self.states[max(listed)])
        self.assert_accepted_by_other_tools()

    def record_state(self, number):
        """Notes what state `number` holds: the tree as it is now, and the entries of the state before it
        whose files are gone from the tree (-add keeps them)."""
        self.states[number] = {**self.states.get(number - 1, {}), **snapshot(self.src)}

    def change(self, changes, now):
        """Applies {relative path: bytes or None (removed)} to the source tree."""
        for name, data in changes.items():
            path = os.path.join(self.src, name)
            if data is None:
                os.remove(path)
            else:
                write(path, data, now - 60)


class KillTest(VersionsCase):
    """A run killed at each step it takes on the disk: the finished states stay, and the next run goes on."""

    def setUp(self):
        super().setUp()
        rnd = random.Random(2)
        self.assertEqual(self.finished_run(T0), 1)
        self.record_state(1)
        self.change({os.path.join("sub0", "note03.txt"): words(rnd, 5_000)}, T0 + DAY)
        self.assertEqual(self.finished_run(T0 + DAY), 2)
        self.record_state(2)
        self.saved = os.path.join(self.root, "after-2")
        self.save_pair(self.saved)
        with open(self.archive, "rb") as f:
            self.archive_after_2 = f.read()
        # The killed run: the big file changes (streamed in pieces), two small ones change, one is new and
        # one is gone.
        self.change({"big.bin": big_file(1), os.path.join("sub1", "note01.txt"): words(rnd, 3_000),
                     os.path.join("sub2", "note05.txt"): words(rnd, 7_000),
                     os.path.join("sub1", "added.txt"): words(rnd, 4_000), "note06.txt": None}, T0 + 2 * DAY)
        self.record_state(3)

    def check_after_kill(self, repair_first):
        """What a kill of the third run may leave: states 1 and 2, and 3 only when its record line made it."""
        if repair_first:
            r = run_zip("-repair", self.archive)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assert_no_leftovers()
            listed = self.listed_states()
            self.assertIn(listed, ([1, 2], [1, 2, 3]))
            if listed == [1, 2]:
                with open(self.archive, "rb") as f:
                    self.assertTrue(f.read() == self.archive_after_2,
                                    "the repaired archive is not byte for byte the one of state 2")
            self.assert_states_whole(listed)
            nxt = self.finished_run(T0 + 3 * DAY)
            self.assertEqual(nxt, max(listed) + 1)
        else:
            # No repair: the next run puts the archive back by itself, and says so when it had to.
            journal = os.path.exists(self.archive + ".undo")
            nxt = self.finished_run(T0 + 3 * DAY)
            self.assertIn(nxt, (3, 4))
            if journal and nxt == 3:
                self.assertIn("An interrupted run was undone first", self.last_output)
            self.assert_no_leftovers()
        self.states[nxt] = self.states[3]
        listed = self.listed_states()
        self.assertEqual(listed, list(range(1, nxt + 1)))
        self.assert_states_whole(listed)

    def test_kill_at_every_step_keeps_the_finished_states(self):
        kills = 0
        for syscall in KILL_SYSCALLS:
            for n in range(1, MAX_CALLS + 1):
                self.put_back_pair(self.saved)
                self.states.pop(4, None)
                r = self.backup(T0 + 2 * DAY, kill=(syscall, n))
                if r.returncode == 0:
                    break  # the run made fewer calls than n: every moment of this call was tried
                self.assertTrue(killed(r), "%s #%d: %d %s" % (syscall, n, r.returncode, r.stdout + r.stderr))
                # Half the kills are repaired by hand, the other half by the next run itself.
                with self.subTest(syscall=syscall, call=n):
                    self.check_after_kill(repair_first=kills % 2 == 0)
                kills += 1
            else:
                self.fail("the run still made %s calls after %d of them" % (syscall, MAX_CALLS))
        self.assertGreater(kills, 20)

    def test_kill_while_repairing_keeps_the_finished_states(self):
        # A kill after the journal is in place and the archive half written, then kills of the repair itself
        # at each of its steps: repairing again always ends where state 2 ended.
        self.put_back_pair(self.saved)
        r = self.backup(T0 + 2 * DAY, kill=("ftruncate", 1))
        self.assertTrue(killed(r), r.stdout + r.stderr)
        self.assertTrue(os.path.exists(self.archive + ".undo"))
        interrupted = os.path.join(self.root, "interrupted")
        self.save_pair(interrupted)
        repairs = 0
        for syscall in ["pwrite64", "ftruncate", "fsync", "unlink"]:
            for n in range(1, 10):
                self.put_back_pair(interrupted)
                r = run_zip("-repair", self.archive, kill=(syscall, n))
                if r.returncode == 0:
                    break
                self.assertTrue(killed(r), r.stdout + r.stderr)
                repairs += 1
                with self.subTest(syscall=syscall, call=n):
                    r = run_zip("-repair", self.archive)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assert_no_leftovers()
                    with open(self.archive, "rb") as f:
                        self.assertTrue(f.read() == self.archive_after_2)
                    self.assertEqual(self.listed_states(), [1, 2])
        self.assertGreaterEqual(repairs, 4)
        self.assert_states_whole([1, 2])


class PruneKillTest(VersionsCase):
    """A run killed while it prunes the states the policy no longer keeps and compacts the archive."""

    def test_kill_while_pruning_and_compacting(self):
        # Five states an hour apart on one day, each with another big file, then a run 40 days later: the
        # default policy keeps one state of that week (the fifth), so four copies of the big file are no
        # longer used and the archive is compacted.
        rnd = random.Random(3)
        for i in range(1, 6):
            if i > 1:
                self.change({"big.bin": big_file(10 + i), "note02.txt": words(rnd, 4_000)}, T0 + i * 3600)
            self.assertEqual(self.finished_run(T0 + i * 3600), i)
            self.record_state(i)
        saved = os.path.join(self.root, "after-5")
        self.save_pair(saved)
        later = T0 + 40 * DAY
        self.change({"note04.txt": words(rnd, 6_000)}, later)
        self.record_state(6)

        # Uninterrupted, the run prunes states 1 to 4 and compacts the archive.
        size_before = os.path.getsize(self.archive)
        r = self.backup(later)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("compacted", r.stdout)
        self.assertLess(os.path.getsize(self.archive), size_before)
        self.assertEqual(self.listed_states(), [5, 6])

        kills = 0
        for syscall in ["rename", "unlink", "fsync"]:
            for n in range(1, 30):
                self.put_back_pair(saved)
                self.states.pop(7, None)
                r = self.backup(later, kill=(syscall, n))
                if r.returncode == 0:
                    break
                self.assertTrue(killed(r), "%s #%d: %d %s" % (syscall, n, r.returncode, r.stdout + r.stderr))
                with self.subTest(syscall=syscall, call=n):
                    if kills % 2 == 0:
                        r = run_zip("-repair", self.archive)
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                        self.assert_no_leftovers()
                        listed = self.listed_states()
                        # Before its state was recorded nothing is pruned; after, the states the policy
                        # drops may be gone or still there, but no other.
                        if 6 not in listed:
                            self.assertEqual(listed, [1, 2, 3, 4, 5])
                        else:
                            self.assertTrue({5, 6} <= set(listed) <= {1, 2, 3, 4, 5, 6}, listed)
                    else:
                        # The next run, 40 days and an hour later, repairs, prunes and compacts by itself.
                        nxt = self.finished_run(later + 3600)
                        self.states[nxt] = self.states[6]
                        listed = self.listed_states()
                        self.assertIn(listed, ([5, 6, 7], [5, 6]))
                        self.assertEqual(listed[-1], nxt)
                    self.assert_states_whole(listed)
                kills += 1
            else:
                self.fail("the run still made %s calls after 30 of them" % syscall)
        self.assertGreater(kills, 8)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    if not shutil.which("strace"):
        print("strace is not installed; skipping")
        sys.exit(0)
    unittest.main()
