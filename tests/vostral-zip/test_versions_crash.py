#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Kills and power cuts while vostral-zip writes an archive that keeps its earlier states: no state that a
run finished is ever lost, and the archive stays one that unzip, 7z, bsdtar and Python's zipfile accept.

Kills are made with strace's fault injection (the process gets SIGKILL before the N-th call of a system
call), and so are stops asked for (strace holds the process there and the test sends SIGTERM); power cuts
are judged from a trace of the system calls, where only what was flushed counts.

Usage: test_versions_crash.py PATH-TO-vostral-zip [unittest arguments]
"""
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOOL = None

DAY = 86400
# 2026-01-15 08:00 UTC, in the past: files whose times lie ahead of the clock are read again at every run
# (they may change within the second a run reads them), which is not what these runs are about. Every run
# gets its own moment through VOSTRAL_ZIP_NOW.
T0 = 1768464000

# The system calls the archiver makes while it writes an archive in place, its journal and its record
# (strace -f -c on such a run): write and pwrite64 (the archive, the journal, the record), fsync, ftruncate,
# rename, unlink and openat. It calls neither fdatasync nor the *at variants of rename and unlink. A kill
# before each call of these is a kill at each moment between two steps that reach the disk.
KILL_SYSCALLS = ["write", "pwrite64", "fsync", "ftruncate", "rename", "unlink", "openat"]
# Enough for every call of the killed run (strace counts each thread's calls apart).
MAX_CALLS = 40


def run_zip(*args, now=None, kill=None, trace=None, timeout=60):
    """Runs vostral-zip --text ARGS with versions on; `kill` = (syscall, n) sends it SIGKILL before the n-th
    call of that system call in any one of its threads. The calls of openat are counted only where they
    open the archive, its record, its journal or their folder: the others load libraries and read the
    source files, and a kill there is a kill before anything was written. `trace` names the file where
    the calls that reach the disk are written (see power_cut_risk)."""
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
    if trace:
        command = ["strace", "-f", "-y", "-s", "4096", "-e", "trace=" + TRACED, "-o", trace] + command
    env = dict(os.environ, VOSTRAL_ZIP_VERSIONS="1", VOSTRAL_ZIP_PIECE_SIZE="65536")
    env.pop("VOSTRAL_ZIP_KEEP", None)
    if now is not None:
        env["VOSTRAL_ZIP_NOW"] = str(now)
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)


def run_stopped(*args, stop, now):
    """Runs vostral-zip --text ARGS with versions on; strace stops it (SIGSTOP) before the n-th call of a
    system call, `stop` = (syscall, n), and once its trace says so the program is asked to stop (SIGTERM)
    and let go on. Returns the finished run and whether it was stopped at all (a run that makes fewer
    calls is not)."""
    paths = []
    if stop[0] == "openat":
        archive = os.path.abspath(args[-2] if args[0] == "-add" else args[-1])
        paths = ["-P", os.path.dirname(archive), "-P", archive, "-P", archive + ".versions", "-P",
                 archive + ".undo", "-P", archive + ".undo.new"]
    reader, writer = os.pipe()
    env = dict(os.environ, VOSTRAL_ZIP_VERSIONS="1", VOSTRAL_ZIP_PIECE_SIZE="65536", VOSTRAL_ZIP_NOW=str(now))
    env.pop("VOSTRAL_ZIP_KEEP", None)
    command = ["strace", "-f", "-o", "/dev/fd/%d" % writer, *paths, "-e", "trace=" + stop[0], "-e",
               "inject=%s:signal=STOP:when=%d" % stop, TOOL, "--text", *args]
    with subprocess.Popen(command, pass_fds=(writer,), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, env=env) as p:
        os.close(writer)
        stopped = False
        with os.fdopen(reader) as trace:
            for line in trace:
                if "--- stopped by SIGSTOP ---" in line:
                    pid = int(line.split()[0])
                    os.kill(pid, signal.SIGTERM)
                    os.kill(pid, signal.SIGCONT)
                    stopped = True
                    break
            out, err = p.communicate(timeout=60)
    return subprocess.CompletedProcess(command, p.returncode, out, err), stopped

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


# What a power cut may keep is judged from these calls; lseek tells where a plain write lands.
TRACED = "openat,write,pwrite64,lseek,fsync,fdatasync,ftruncate,rename,renameat,renameat2,unlink,unlinkat,close"

CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)(?:<([^>]*)>)?")
UNFINISHED = re.compile(r"^(\d+)\s+(.*) <unfinished \.\.\.>$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. \w+ resumed>(.*)$")
FD_ARGUMENT = re.compile(r"^(\d+)<([^>]*)>")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def joined_calls(lines):
    """The calls of a trace of `strace -f -y` in the order they began, as [line number, text]; a call that
    other threads' lines split is joined and numbered where it began."""
    calls, pending = [], {}
    for number, line in enumerate(lines, 1):
        m = UNFINISHED.match(line)
        if m:
            pending[m.group(1)] = entry = [number, m.group(1) + " " + m.group(2)]
            calls.append(entry)
            continue
        m = RESUMED.match(line)
        if m:
            entry = pending.pop(m.group(1), None)
            if entry:
                entry[1] += m.group(2)
            continue
        calls.append([number, line])
    return calls


def traced_calls(lines):
    """The completed calls of a trace: (line number, text, name, arguments, result, path of the result)."""
    for number, text in joined_calls(lines):
        m = CALL.match(text)
        if m:
            yield number, text, m.group(2), m.group(3), int(m.group(4)), m.group(5)


def power_cut_risk(lines, archive, old_directory, existing, summary="Recorded as state"):
    """Reads the trace of one run into `archive` and says what a power cut at some moment could take from a
    finished state, naming the trace line; None when nothing. A power cut keeps only what was flushed:
    - the journal (the old directory and end records) is flushed and has its name, and the folder is
      flushed after that, before any byte of the archive at or after the old directory offset is written;
      nothing before that offset is ever written in place;
    - a file gets a name by rename only once its contents are flushed;
    - the archive is flushed (and, when it was replaced, the folder after that) before the record's line
      is written; the record's line and the archive are flushed before the journal is removed;
    - the archive is replaced only when the record prepared for it is flushed into the folder too, or a
      power cut could keep the new archive without the record that describes it;
    - when the summary (`summary`: "Recorded as state N" for a backup) goes to standard output, the
      archive and the record are flushed and so is every change of the folder's names.
    `existing` are the files of the folder before the run; a journal among them was put in place by an
    earlier run, which flushed it."""
    folder = os.path.dirname(archive)
    record, journal = archive + ".versions", archive + ".undo"
    fds = {}  # descriptor -> [path, position]
    unsynced = {}  # path -> trace line of its first write not yet flushed
    folder_change = None  # trace line of the first change of the folder's names not yet flushed
    created = set()  # files created since the folder was last flushed
    names = set(existing)
    journal_durable = journal in names
    for number, text, name, args, result, result_path in traced_calls(lines):
        if result < 0:
            continue
        at = " (trace line %d: %s)" % (number, text[:160])
        fd_argument = FD_ARGUMENT.match(args)
        fd = int(fd_argument.group(1)) if fd_argument else None
        path = fd_argument.group(2) if fd_argument else None
        if name == "openat" and result_path:
            fds[result] = [result_path, 0]
            if "O_CREAT" in args and result_path not in names:
                names.add(result_path)
                created.add(result_path)
                folder_change = folder_change or number
            if "O_TRUNC" in args:
                unsynced.setdefault(result_path, number)
        elif name == "close":
            fds.pop(fd, None)
        elif name == "lseek" and fd in fds:
            fds[fd][1] = result
        elif name == "write" and fd == 1:
            if summary not in args:
                continue
            for p in (archive, record):
                if unsynced.get(p):
                    return "the run reported its state done before %s was flushed%s" % (p, at)
            if folder_change:
                return ("the run reported its state done before the folder was flushed after the change of "
                        "its names at trace line %d%s" % (folder_change, at))
        elif name in ("write", "pwrite64", "ftruncate") and fd in fds:
            if name == "write":
                start = fds[fd][1]
                fds[fd][1] += result
            else:
                start = int(args.rsplit(",", 1)[1])
            if path == archive:
                if not journal_durable:
                    return ("the archive was written in place before its journal was flushed, had its "
                            "name and the folder was flushed%s" % at)
                if start < old_directory:
                    return ("the archive was written at byte %d, before its old central directory at %d: "
                            "entries of a finished state were overwritten%s" % (start, old_directory, at))
            if path == record:
                if unsynced.get(archive):
                    return "the record's line was written before the archive was flushed" + at
                if archive in created:
                    return ("the record's line was written before the folder was flushed after the archive "
                            "was replaced" + at)
            unsynced.setdefault(path, number)
        elif name in ("fsync", "fdatasync") and fd in fds:
            if path == folder:
                folder_change = None
                created.clear()
                journal_durable = journal in names and not unsynced.get(journal)
            else:
                unsynced.pop(path, None)
        elif name.startswith("rename"):
            source, target = (os.path.join(folder, q) if not q.startswith("/") else q
                              for q in QUOTED.findall(args)[:2])
            if unsynced.get(source):
                return "%s was renamed to %s before its contents were flushed%s" % (source, target, at)
            if target == archive and record + ".new" in created:
                return ("the archive was replaced before the record prepared for it was flushed into the "
                        "folder%s" % at)
            unsynced.pop(target, None)  # what was there is gone; what takes its place was flushed
            names.discard(source)
            names.add(target)
            created.discard(source)
            created.add(target)
            folder_change = folder_change or number
            if target == journal:
                journal_durable = False
        elif name.startswith("unlink"):
            target = QUOTED.findall(args)[0]
            if target == journal:
                for p in (record, archive):
                    if unsynced.get(p):
                        return "the journal was removed before %s was flushed%s" % (p, at)
                journal_durable = False
            names.discard(target)
            created.discard(target)
            folder_change = folder_change or number
    return None


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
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

    def backup(self, now, kill=None, trace=None):
        return run_zip("-add", "-max", "-dir=root", "-rec", self.archive, self.src + "/*.*", now=now, kill=kill,
                       trace=trace)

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

    def assert_no_leftovers(self, after_a_run=False):
        # Neither a journal nor a half-written record stays once an archive was repaired, and a run into
        # the folder also removes the temporary archive that a killed run left.
        ends = (".undo", ".undo.new", ".versions.new") + ((".vztmp",) if after_a_run else ())
        self.assertEqual([n for n in os.listdir(self.folder) if n.endswith(ends)], [])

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

    def two_states_and_a_change(self):
        """States 1 and 2 (kept aside in self.saved), then the tree of a third run: the big file changes
        (streamed in pieces), two small ones change, one is new and one is gone."""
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
        self.change({"big.bin": big_file(1), os.path.join("sub1", "note01.txt"): words(rnd, 3_000),
                     os.path.join("sub2", "note05.txt"): words(rnd, 7_000),
                     os.path.join("sub1", "added.txt"): words(rnd, 4_000), "note06.txt": None}, T0 + 2 * DAY)
        self.record_state(3)

    def five_states_of_one_day(self):
        """Five states an hour apart on one day, each with another big file (kept aside in self.saved), and
        the tree of a run 40 days later: the default policy keeps one state of that week (the fifth), so
        four copies of the big file are no longer used and that run compacts the archive."""
        rnd = random.Random(3)
        for i in range(1, 6):
            if i > 1:
                self.change({"big.bin": big_file(10 + i), "note02.txt": words(rnd, 4_000)}, T0 + i * 3600)
            self.assertEqual(self.finished_run(T0 + i * 3600), i)
            self.record_state(i)
        self.saved = os.path.join(self.root, "after-5")
        self.save_pair(self.saved)
        self.later = T0 + 40 * DAY
        self.change({"note04.txt": words(rnd, 6_000)}, self.later)
        self.record_state(6)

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
        self.two_states_and_a_change()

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
            self.assert_no_leftovers(after_a_run=True)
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

    def test_stop_at_every_step_undoes_the_run_or_finishes_it(self):
        # A stop asked for (SIGTERM) at each step: the run either finishes and says so, or puts the archive
        # back by itself and says it was cancelled; no repair is needed either way.
        stops = 0
        for syscall in KILL_SYSCALLS:
            for n in range(1, MAX_CALLS + 1):
                self.put_back_pair(self.saved)
                r, stopped = run_stopped("-add", "-max", "-dir=root", "-rec", self.archive, self.src + "/*.*",
                                         stop=(syscall, n), now=T0 + 2 * DAY)
                if not stopped:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    break
                stops += 1
                with self.subTest(syscall=syscall, call=n):
                    self.assert_no_leftovers()
                    listed = self.listed_states()
                    if r.returncode == 0:
                        self.assertIn("Recorded as state 3", r.stdout)
                        self.assertEqual(listed, [1, 2, 3])
                    else:
                        self.assertIn("the run was cancelled", r.stderr)
                        self.assertEqual(listed, [1, 2], "a run that says it was cancelled recorded a state")
                        with open(self.archive, "rb") as f:
                            self.assertTrue(f.read() == self.archive_after_2,
                                            "the cancelled run left the archive otherwise than state 2")
                    self.assert_states_whole(listed)
            else:
                self.fail("the run still made %s calls after %d of them" % (syscall, MAX_CALLS))
        self.assertGreater(stops, 20)

    def test_kill_of_a_run_that_changed_nothing(self):
        # After state 3, a run over the same tree only adds its line to the record: killed at each step of
        # that, state 4 is there whole or not at all, and the others stay.
        self.assertEqual(self.finished_run(T0 + 2 * DAY), 3)
        self.states[4] = self.states[3]
        after_3 = os.path.join(self.root, "after-3")
        self.save_pair(after_3)
        kills = 0
        for syscall in ["openat", "pwrite64", "fsync", "write"]:
            for n in range(1, MAX_CALLS + 1):
                self.put_back_pair(after_3)
                r = self.backup(T0 + 3 * DAY, kill=(syscall, n))
                if r.returncode == 0:
                    break
                self.assertTrue(killed(r), "%s #%d: %d %s" % (syscall, n, r.returncode, r.stdout + r.stderr))
                kills += 1
                with self.subTest(syscall=syscall, call=n):
                    listed = self.listed_states()
                    self.assertIn(listed, ([1, 2, 3], [1, 2, 3, 4]))
                    self.assert_states_whole(listed)
                    self.assertEqual(self.finished_run(T0 + 4 * DAY), max(listed) + 1)
        self.assertGreaterEqual(kills, 4)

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


def joined_trace(lines):
    """The trace with every call on one line, as a doctored trace is easiest to make from."""
    return [text for _, text in joined_calls(lines)]


def find(lines, pattern, start=0):
    """The index of the first line from `start` on that matches `pattern`."""
    for i in range(start, len(lines)):
        if re.search(pattern, lines[i]):
            return i
    raise AssertionError("no line of the trace matches %s" % pattern)


class PowerCutTest(VersionsCase):
    """The order in which a run reaches the disk, from a trace: a power cut at any moment keeps every
    finished state."""

    def traced_backup(self, now):
        """Runs a backup under strace; returns the trace's lines and what the checker needs to judge it."""
        existing = {os.path.join(self.folder, n) for n in os.listdir(self.folder)}
        old_directory = directory_offset(self.archive)
        trace = os.path.join(self.root, "trace-%d.txt" % now)
        r = self.backup(now, trace=trace)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Recorded as state", r.stdout)
        with open(trace, errors="replace") as f:
            lines = f.read().split("\n")
        return lines, old_directory, existing

    def calls_on(self, lines, pattern):
        return [t for t in joined_trace(lines) if re.search(pattern, t)]

    def test_runs_reach_the_disk_in_an_order_that_survives_a_power_cut(self):
        self.two_states_and_a_change()
        lines, old_directory, existing = self.traced_backup(T0 + 2 * DAY)
        self.assertIsNone(power_cut_risk(lines, self.archive, old_directory, existing))
        # The trace holds what the rules are about: the journal put in place, the archive written in place,
        # the record's line, the journal removed and the summary.
        a = re.escape(self.archive)
        self.assertTrue(self.calls_on(lines, r'rename\("%s\.undo\.new", "%s\.undo"\) = 0' % (a, a)))
        self.assertTrue(self.calls_on(lines, r"^\d+\s+(write|pwrite64)\(\d+<%s>" % a))
        self.assertTrue(self.calls_on(lines, r"^\d+\s+pwrite64\(\d+<%s\.versions>" % a))
        self.assertTrue(self.calls_on(lines, r'unlink\("%s\.undo"\) = 0' % a))

        # A run that nothing changed writes only the record's line, flushed before the summary.
        lines, old_directory, existing = self.traced_backup(T0 + 3 * DAY)
        self.assertIsNone(power_cut_risk(lines, self.archive, old_directory, existing))
        self.assertTrue(self.calls_on(lines, r"^\d+\s+pwrite64\(\d+<%s\.versions>" % a))
        self.assertEqual(self.calls_on(lines, r"^\d+\s+(write|pwrite64|ftruncate)\(\d+<%s>" % a), [])
        self.assertEqual(self.calls_on(lines, r"%s\.undo.*\) = \d+" % a), [])  # only looked for
        self.assertEqual(self.listed_states(), [1, 2, 3, 4])

    def test_first_run_and_repair_reach_the_disk_in_a_safe_order(self):
        a = re.escape(self.archive)
        # The first run writes the archive whole and then starts the record: the new archive's name is
        # flushed before the record is written, the record's before the summary.
        trace = os.path.join(self.root, "trace-first.txt")
        r = self.backup(T0, trace=trace)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(trace, errors="replace") as f:
            lines = f.read().split("\n")
        self.assertIsNone(power_cut_risk(lines, self.archive, 0, set()))
        self.assertTrue(self.calls_on(lines, r'rename\("[^"]*\.vztmp", "%s"\) = 0' % a))
        self.assertTrue(self.calls_on(lines, r'openat\(.*"%s\.versions", O_WRONLY\|O_CREAT' % a))

        # A repair writes the old directory back and flushes the archive before the journal goes, and the
        # folder before it says it is done.
        self.record_state(1)
        write(os.path.join(self.src, "note00.txt"), b"changed", T0 + DAY)
        old_directory = directory_offset(self.archive)
        r = self.backup(T0 + DAY, kill=("ftruncate", 1))
        self.assertTrue(killed(r), r.stdout + r.stderr)
        existing = {os.path.join(self.folder, n) for n in os.listdir(self.folder)}
        self.assertIn(self.archive + ".undo", existing)
        r = run_zip("-repair", self.archive, trace=trace)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(trace, errors="replace") as f:
            lines = f.read().split("\n")
        self.assertIsNone(power_cut_risk(lines, self.archive, old_directory, existing, summary="was put back"))
        self.assertTrue(self.calls_on(lines, r"^\d+\s+pwrite64\(\d+<%s>, .*, %d\) = " % (a, old_directory)))
        self.assertTrue(self.calls_on(lines, r'unlink\("%s\.undo"\) = 0' % a))
        self.assertEqual(self.listed_states(), [1])
        self.assert_states_whole([1])

    def traced_compaction(self):
        self.five_states_of_one_day()
        lines, old_directory, existing = self.traced_backup(self.later)
        self.assertEqual(self.listed_states(), [5, 6])
        lines = joined_trace(lines)
        replace = find(lines, r'rename\("[^"]*\.vztmp", "%s"\) = 0' % re.escape(self.archive))
        return lines, old_directory, existing, replace

    # The compaction prepares the record that describes the new archive as "Letters.zip.versions.new" before
    # the new archive is renamed over the old one. A power cut that kept the rename but not the prepared
    # record's name would leave the compacted archive beside the record of the old one, and the next run
    # would set the record aside and start a new history: the folder is flushed before the rename.
    def test_a_run_that_prunes_and_compacts_survives_a_power_cut(self):
        lines, old_directory, existing, _ = self.traced_compaction()
        self.assertIsNone(power_cut_risk(lines, self.archive, old_directory, existing))

    def test_a_run_that_prunes_and_compacts_is_otherwise_in_order(self):
        # With the folder flushed before the compacted archive replaces the old one, nothing else in that
        # run is at risk.
        lines, old_directory, existing, replace = self.traced_compaction()
        pid = lines[replace].split()[0]
        flushed = lines[:replace] + ["%s openat(AT_FDCWD</>, \"%s\", O_RDONLY|O_DIRECTORY) = 99<%s>" %
                                     (pid, self.folder, self.folder),
                                     "%s fsync(99<%s>) = 0" % (pid, self.folder)] + lines[replace:]
        self.assertIsNone(power_cut_risk(flushed, self.archive, old_directory, existing))

    def test_checker_names_the_call_that_comes_too_early(self):
        # The trace of a real run, doctored into each wrong order: the checker names the call where the
        # damage would begin.
        self.two_states_and_a_change()
        raw, old_directory, existing = self.traced_backup(T0 + 2 * DAY)
        changed = joined_trace(raw)
        raw, _, existing_unchanged = self.traced_backup(T0 + 3 * DAY)
        unchanged = joined_trace(raw)
        a = re.escape(self.archive)
        folder = re.escape(self.folder)
        journal_rename = find(changed, r'rename\("%s\.undo\.new"' % a)
        in_place = find(changed, r"^\d+\s+(write|pwrite64)\(\d+<%s>" % a)
        record_write = find(changed, r"^\d+\s+pwrite64\(\d+<%s\.versions>" % a)
        journal_unlink = find(changed, r'unlink\("%s\.undo"\)' % a)
        summary = find(changed, r"^\d+\s+write\(1<.*Recorded as state")

        def without(lines, i):
            return lines[:i] + lines[i + 1:]

        def moved(lines, i, after):
            line = lines[i]
            rest = without(lines, i)
            j = rest.index(lines[after]) + 1
            return rest[:j] + [line] + rest[j:]

        def seek_below(lines):
            i = find(lines, r"^\d+\s+lseek\(\d+<%s>, \d+, SEEK_SET\)" % a)
            return lines[:i] + [re.sub(r"\d+, SEEK_SET\) = \d+", "%d, SEEK_SET) = %d" % ((old_directory - 100,) * 2),
                                       lines[i])] + lines[i + 1:]

        journal_sync = find(changed, r"^\d+\s+fsync\(\d+<%s\.undo\.new>" % a)
        folder_sync_after_rename = find(changed, r"^\d+\s+fsync\(\d+<%s>\)" % folder, journal_rename)
        archive_sync = find(changed, r"^\d+\s+fsync\(\d+<%s>\)" % a, in_place)
        record_sync = find(changed, r"^\d+\s+fsync\(\d+<%s\.versions>" % a, record_write)
        folder_sync_after_unlink = find(changed, r"^\d+\s+fsync\(\d+<%s>\)" % folder, journal_unlink)
        unchanged_record_sync = find(unchanged, r"^\d+\s+fsync\(\d+<%s\.versions>" % a)
        unchanged_summary = find(unchanged, r"^\d+\s+write\(1<.*Recorded as state")
        # (what is wrong, the doctored trace, the files before that run, the line named (0-based), a part of
        # the message)
        cases = [
            ("journal flushed after its rename", moved(changed, journal_sync, journal_rename), existing,
             journal_rename - 1, "before its contents were flushed"),
            ("folder not flushed after the journal's rename", without(changed, folder_sync_after_rename),
             existing, in_place - 1, "before its journal was flushed"),
            ("written below the old directory", seek_below(changed), existing, in_place,
             "before its old central directory"),
            ("archive not flushed", without(changed, archive_sync), existing, record_write - 1,
             "before the archive was flushed"),
            ("record flushed after the journal is removed", moved(changed, record_sync, journal_unlink),
             existing, journal_unlink - 1, "journal was removed before"),
            ("folder not flushed after the unlink", without(changed, folder_sync_after_unlink), existing,
             summary - 1, "before the folder was flushed"),
            ("unchanged run: record not flushed", without(unchanged, unchanged_record_sync),
             existing_unchanged, unchanged_summary - 1, "Letters.zip.versions was flushed"),
        ]
        for what, lines, files, named, message in cases:
            with self.subTest(what):
                risk = power_cut_risk(lines, self.archive, old_directory, files)
                self.assertIsNotNone(risk)
                self.assertIn(message, risk)
                self.assertIn("(trace line %d: %s" % (named + 1, lines[named][:40]), risk)


class PruneKillTest(VersionsCase):
    """A run killed while it prunes the states the policy no longer keeps and compacts the archive."""

    def test_kill_while_pruning_and_compacting(self):
        self.five_states_of_one_day()
        saved, later = self.saved, self.later

        # Uninterrupted, the run prunes states 1 to 4 and compacts the archive.
        size_before = os.path.getsize(self.archive)
        r = self.backup(later)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("compacted", r.stdout)
        self.assertLess(os.path.getsize(self.archive), size_before)
        self.assertEqual(self.listed_states(), [5, 6])

        kills = 0
        for syscall in ["rename", "unlink", "fsync", "write", "pwrite64"]:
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
                        self.assertIn(nxt, (6, 7))  # never a new history
                        self.assert_no_leftovers(after_a_run=True)
                        self.states[nxt] = self.states[6]
                        listed = self.listed_states()
                        self.assertIn(listed, ([5, 6, 7], [5, 6]))
                        self.assertEqual(listed[-1], nxt)
                    self.assert_states_whole(listed)
                kills += 1
            else:
                self.fail("the run still made %s calls after 30 of them" % syscall)
        self.assertGreater(kills, 8)


    def test_stop_while_pruning_and_compacting(self):
        # Asked to stop at each step, the run is cancelled with the archive untouched before it starts
        # writing in place; once it has, it finishes, pruning and compacting included.
        self.five_states_of_one_day()
        stops = 0
        for syscall in ["write", "pwrite64", "fsync", "rename", "unlink"]:
            for n in range(1, 30):
                self.put_back_pair(self.saved)
                r, stopped = run_stopped("-add", "-max", "-dir=root", "-rec", self.archive, self.src + "/*.*",
                                         stop=(syscall, n), now=self.later)
                if not stopped:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    break
                stops += 1
                with self.subTest(syscall=syscall, call=n):
                    self.assert_no_leftovers(after_a_run=True)
                    listed = self.listed_states()
                    self.assertEqual(listed, [5, 6] if r.returncode == 0 else [1, 2, 3, 4, 5], r.stderr)
                    self.assert_states_whole(listed)
            else:
                self.fail("the run still made %s calls after 30 of them" % syscall)
        self.assertGreater(stops, 15)

    def test_kill_while_the_prune_command_compacts(self):
        # vostral-zip -prune on the five states, 40 days later: states 1 to 4 go and the archive is
        # compacted. Killed at each step, the record lists all five states or the fifth alone, each whole.
        self.five_states_of_one_day()
        r = run_zip("-prune", self.archive, now=self.later)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("The archive was compacted", r.stdout)
        self.assertEqual(self.listed_states(), [5])
        kills = 0
        for syscall in ["openat", "write", "pwrite64", "fsync", "rename", "unlink"]:
            for n in range(1, 30):
                self.put_back_pair(self.saved)
                r = run_zip("-prune", self.archive, now=self.later, kill=(syscall, n))
                if r.returncode == 0:
                    break
                self.assertTrue(killed(r), "%s #%d: %d %s" % (syscall, n, r.returncode, r.stdout + r.stderr))
                with self.subTest(syscall=syscall, call=n):
                    if kills % 2 == 0:
                        r = run_zip("-repair", self.archive)
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                        self.assert_no_leftovers()
                    listed = self.listed_states()
                    self.assertIn(listed, ([1, 2, 3, 4, 5], [5]))
                    self.assert_states_whole(listed)
                    r = run_zip("-prune", self.archive, now=self.later)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertEqual(self.listed_states(), [5])
                    self.assert_states_whole([5])
                kills += 1
            else:
                self.fail("-prune still made %s calls after 30 of them" % syscall)
        self.assertGreater(kills, 8)

if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
