#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the vostral-zip program on real folders and checks its archives with independent tools:
Info-ZIP's unzip and zipinfo, and Python's zipfile.

Usage: test_vostral_zip.py PATH-TO-vostral-zip [--large] [unittest arguments]
"""
import contextlib
import fcntl
import hashlib
import pty
import os
import random
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile
import zlib

from unseekable import Unseekable

TOOL = None
LARGE = False


def run_tool(*args, env_extra=None, preexec=None, timeout=120):
    env = dict(os.environ)
    env["VOSTRAL_ZIP_TEXT"] = "1"
    env.update(env_extra or {})
    return subprocess.run([TOOL, *args], capture_output=True, text=True, env=env, timeout=timeout,
                          preexec_fn=preexec)


def write(path, data, mtime=None, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    if mode is not None:
        os.chmod(path, mode)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def text_corpus(size, seed=0):
    """Compressible but not trivial text: a pseudo-random word block of 256 KiB, repeated further apart than
    the deflate window reaches, so that compressing it is real work."""
    words = [b"alpha", b"beta", b"gamma", b"delta", b"backup", b"archive", b"letters", b"vostral",
             b"folder", b"record", b"\n", b"1999", b"catalogue"]
    block = bytearray()
    x = seed * 7919 + 1
    while len(block) < min(size, 256 << 10):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        block += words[x % len(words)] + b" "
    return (bytes(block) * (size // len(block) + 1))[:size]


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vz-", dir=os.getcwd())
        self.src = os.path.join(self.root, "src")
        self.out = os.path.join(self.root, "out")
        os.makedirs(self.src)
        os.makedirs(self.out)

    def unzip_ok(self, archive):
        r = subprocess.run(["unzip", "-t", archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout

    def names(self, archive):
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            return sorted(z.namelist())

    def rel_names(self, archive, base=None):
        base = (base or self.src).lstrip("/") + "/"
        return sorted(n[len(base):] if n.startswith(base) else n for n in self.names(archive))

    def leftovers(self):
        return [n for n in os.listdir(self.out) if n.endswith(".vztmp")]

    def previous_archive(self):
        write(os.path.join(self.root, "prev", "old.txt"), "previous content")
        archive = os.path.join(self.out, "Prev.zip")
        subprocess.run(["zip", "-q", "-j", archive, os.path.join(self.root, "prev", "old.txt")], check=True)
        return archive, digest(archive)

    def start_slow_run(self, archive):
        for i in range(16):
            write(os.path.join(self.src, "part%02d.txt" % i), text_corpus(4 << 20, 10 + i))
        env = dict(os.environ, VOSTRAL_ZIP_TEXT="1")
        return subprocess.Popen([TOOL, "-add", "-max", archive, self.src + "/*.*"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait_for_temporary(self, proc):
        deadline = time.time() + 60
        while time.time() < deadline:
            temps = self.leftovers()
            if temps and os.path.getsize(os.path.join(self.out, temps[0])) > (256 << 10):
                return temps[0]
            self.assertIsNone(proc.poll(), "the run ended before it could be interrupted")
            time.sleep(0.02)
        self.fail("no temporary archive appeared")

    @contextlib.contextmanager
    def folder_held(self, folder):
        """Holds the lock that runs into `folder` take turns with, as another run would."""
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            yield
        finally:
            os.close(fd)

    def finish(self, proc, timeout=60):
        """Waits for a run to end; one that does not end is killed and the test fails."""
        try:
            return proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            self.fail("the run did not stop")


class SelectionTest(ArchiveTest):
    def make_tree(self):
        for rel in ["a.DOC", "b.doc", "c.txt", "noext", "x.tmp", "sub/d.doc", "sub/e.TMP", "sub/deep/f.doc",
                    "sub/deep/g.txt"]:
            write(os.path.join(self.src, rel), "content of " + rel)
        outside = os.path.join(self.root, "outside")
        write(os.path.join(outside, "secret.doc"), "must not be archived")
        os.symlink(self.src, os.path.join(self.src, "sub", "loop"))  # a loop back to the top
        os.symlink(outside, os.path.join(self.src, "to-outside"))  # a folder outside the source
        os.symlink(os.path.join(self.src, "c.txt"), os.path.join(self.src, "link.doc"))  # a file link

    def test_mask_recursion_and_exclusion(self):
        self.make_tree()
        cases = [
            # (options, mask, expected names below the source)
            ([], "*.doc", ["a.DOC", "b.doc", "link.doc"]),
            ([], "*.*", ["a.DOC", "b.doc", "c.txt", "link.doc", "noext", "x.tmp"]),
            ([], "?.TXT", ["c.txt"]),
            (["-rec"], "*.doc", ["a.DOC", "b.doc", "link.doc", "sub/d.doc", "sub/deep/f.doc"]),
            (["-REC", "-exc=*.tmp"], "*.*",
             ["a.DOC", "b.doc", "c.txt", "link.doc", "noext", "sub/d.doc", "sub/deep/f.doc", "sub/deep/g.txt"]),
            (["-rec", "-exc=*.tmp", "-exc=*.DOC"], "*.*", ["c.txt", "noext", "sub/deep/g.txt"]),
            (["-rec", "-exc=sub/deep/*"], "*.txt", ["c.txt"]),
            (["-rec", "-exc="], "*.tmp", ["sub/e.TMP", "x.tmp"]),
        ]
        for i, (options, mask, expected) in enumerate(cases):
            with self.subTest(options=options, mask=mask):
                archive = os.path.join(self.out, "case%d" % i)
                r = run_tool("-add", "-max", "-dir=root", *options, archive, os.path.join(self.src, mask))
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.unzip_ok(archive + ".zip")
                self.assertEqual(self.rel_names(archive + ".zip"), sorted(expected))

    def test_names_with_wildcard_characters_are_stored(self):
        # "*" and "?" are ordinary characters of a file name on this system; the mask must not lose them.
        names = ["*a.txt", "x.*y", "notes.*bak", "**", "what?.txt", "plain.txt"]
        for name in names:
            write(os.path.join(self.src, name), name)
        cases = [([], sorted(names)), (["-exc=*.*bak"], sorted(set(names) - {"notes.*bak"})),
                 (["-exc=x.*y", "-exc=**a*"], ["**"])]
        for i, (options, expected) in enumerate(cases):
            with self.subTest(options=options):
                archive = os.path.join(self.out, "stars%d.zip" % i)
                r = run_tool("-add", *options, archive, self.src + "/*.*")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("Stored %d of %d files" % (len(expected), len(expected)), r.stdout)
                self.unzip_ok(archive)
                listed = subprocess.run(["zipinfo", "-1", archive], capture_output=True, text=True)
                self.assertEqual(sorted(listed.stdout.splitlines()), expected)
                self.assertEqual(self.names(archive), expected)

    def test_names_from_root_and_relative(self):
        write(os.path.join(self.src, "sub", "a.txt"), "a")
        archive = os.path.join(self.out, "rooted.zip")
        r = run_tool("-dir=root", "-rec", archive, self.src + "/*.*")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.names(archive), [self.src.lstrip("/") + "/sub/a.txt"])
        zipinfo = subprocess.run(["zipinfo", "-1", archive], capture_output=True, text=True).stdout
        self.assertFalse(zipinfo.startswith("/"))
        archive = os.path.join(self.out, "relative.zip")
        self.assertEqual(run_tool("-rec", archive, self.src + "/*.*").returncode, 0)
        self.assertEqual(self.names(archive), ["sub/a.txt"])

    def test_utf8_flag_only_on_valid_utf8_names(self):
        # A name is marked as UTF-8 only when it is: a name of other bytes (Latin-1, an overlong form, a
        # surrogate) marked so would make strict readers reject the whole archive.
        names = {b"Gr\xc3\xbc\xc3\x9fe.txt": True, b"plain.txt": False, b"latin\xe9.txt": False,
                 b"overlong\xc0\xaf.txt": False, b"surrogate\xed\xa0\x80.txt": False,
                 b"beyond\xf4\x90\x80\x80.txt": False}
        for name in names:
            with open(os.path.join(os.fsencode(self.src), name), "wb") as f:
                f.write(name)
        archive = os.path.join(self.out, "names.zip")
        r = run_tool(archive, self.src + "/*.*")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        t = subprocess.run(["unzip", "-t", archive], capture_output=True)  # the names are not all text
        self.assertEqual(t.returncode, 0, t.stdout + t.stderr)
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            flags = {}
            for info in z.infolist():
                utf8 = bool(info.flag_bits & 0x800)
                flags[info.filename.encode("utf-8" if utf8 else "cp437")] = utf8
        self.assertEqual(flags, names)
        dest = os.path.join(self.root, "x")
        subprocess.run(["unzip", "-q", archive, "Gr\u00fc\u00dfe.txt", "-d", dest], check=True)
        self.assertTrue(os.path.exists(os.path.join(dest, "Gr\u00fc\u00dfe.txt")))

    def test_paths_that_are_not_utf8_keep_their_bytes(self):
        # Names reach the program as bytes: a source folder, file, archive, mask or exclusion that is not
        # valid UTF-8 (Latin-1 and stray bytes here) is used with exactly the bytes it was given.
        src = os.path.join(os.fsencode(self.root), b"src-\xff\xfe")
        os.makedirs(os.path.join(src, b"sub\xe9"))
        for name in [b"caf\xe9.txt", b"cafe.txt", b"sub\xe9/deep\xff.txt"]:
            with open(os.path.join(src, name), "wb") as f:
                f.write(name)
        everything = [b"caf\xe9.txt", b"cafe.txt", b"sub\xe9/deep\xff.txt"]
        cases = [(["-dir=root"], b"*.*", everything), ([], b"*\xe9.TXT", [b"caf\xe9.txt"]),
                 ([b"-exc=*\xff*"], b"*.*", [b"caf\xe9.txt", b"cafe.txt"])]
        for i, (options, mask, expected) in enumerate(cases):
            with self.subTest(options=options, mask=mask):
                archive = os.path.join(os.fsencode(self.out), b"arch\xe9%d" % i)
                r = subprocess.run([TOOL, "-add", "-rec", *options, archive, os.path.join(src, mask)],
                                   capture_output=True, env=dict(os.environ, VOSTRAL_ZIP_TEXT="1"), timeout=60)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn(b"Stored %d of %d files" % (len(expected), len(expected)), r.stdout)
                self.assertTrue(os.path.isfile(archive + b".zip"), os.listdir(os.fsencode(self.out)))
                t = subprocess.run(["unzip", "-t", archive + b".zip"], capture_output=True)
                self.assertEqual(t.returncode, 0, t.stdout + t.stderr)
                prefix = src.lstrip(b"/") + b"/" if "-dir=root" in options else b""
                with open(archive + b".zip", "rb") as f, zipfile.ZipFile(f) as z:
                    self.assertIsNone(z.testzip())
                    stored = sorted(info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
                                    for info in z.infolist())
                    self.assertEqual(stored, sorted(prefix + name for name in expected))

    def test_empty_folders_get_folder_entries(self):
        # A folder with nothing in it is recorded, so that a restore makes it again; only with -rec, never
        # the source folder itself, and an exclusion leaves one out as it does a file.
        mtime = 946684800 + 5 * 3600 + 42
        write(os.path.join(self.src, "a.txt"), "a")
        write(os.path.join(self.src, "sub", "deep", "f.txt"), "f")
        for folder, mode in [("empty", 0o750), ("sub/also-empty", 0o700), ("sub/cache.tmp", 0o755)]:
            path = os.path.join(self.src, folder)
            os.makedirs(path)
            os.chmod(path, mode)
            os.utime(path, (mtime, mtime))
        base = self.src.lstrip("/") + "/"
        cases = [
            (["-rec"], "", ["a.txt", "empty/", "sub/also-empty/", "sub/cache.tmp/", "sub/deep/f.txt"]),
            (["-rec", "-dir=root"], base, ["a.txt", "empty/", "sub/also-empty/", "sub/cache.tmp/", "sub/deep/f.txt"]),
            (["-rec", "-exc=*.tmp"], "", ["a.txt", "empty/", "sub/also-empty/", "sub/deep/f.txt"]),
            ([], "", ["a.txt"]),
        ]
        for i, (options, prefix, expected) in enumerate(cases):
            with self.subTest(options=options):
                archive = os.path.join(self.out, "folders%d.zip" % i)
                r = run_tool("-add", *options, archive, self.src + "/*.*")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                folders = sum(name.endswith("/") for name in expected)
                if folders:
                    self.assertIn("Stored 2 of 2 files and %d empty folders" % folders, r.stdout)
                self.unzip_ok(archive)
                self.assertEqual(self.names(archive), sorted(prefix + name for name in expected))
                listing = subprocess.run(["zipinfo", archive], capture_output=True, text=True).stdout
                with zipfile.ZipFile(archive) as z:
                    for name in expected:
                        info = z.getinfo(prefix + name)
                        self.assertEqual(info.is_dir(), name.endswith("/"))
                        if not info.is_dir():
                            continue
                        folder = os.path.join(self.src, name)
                        self.assertEqual((info.file_size, info.compress_size), (0, 0))
                        self.assertEqual(info.external_attr >> 16, os.stat(folder).st_mode)
                        local = time.localtime(mtime)
                        self.assertEqual(info.date_time, tuple(local)[:5] + (local.tm_sec - local.tm_sec % 2,))
                        self.assertRegex(listing, r"\n%s .* %s\n" % (re.escape(stat.filemode(os.stat(folder).st_mode)),
                                                                     re.escape(prefix + name)))
                if "-dir=root" not in options and folders:
                    # A restore (ours, and unzip) makes the folders again, with their permissions and time.
                    for extractor in ["vostral-zip", "unzip"]:
                        dest = os.path.join(self.root, "x%d-%s" % (i, extractor))
                        if extractor == "unzip":
                            subprocess.run(["unzip", "-q", archive, "-d", dest], check=True)
                        else:
                            restored = run_tool("-extract", archive, dest)
                            self.assertEqual(restored.returncode, 0, restored.stdout + restored.stderr)
                        for name in expected:
                            if name.endswith("/"):
                                made = os.stat(os.path.join(dest, name))
                                self.assertTrue(stat.S_ISDIR(made.st_mode), (extractor, name))
                                self.assertEqual(stat.S_IMODE(made.st_mode),
                                                 stat.S_IMODE(os.stat(os.path.join(self.src, name)).st_mode))
                                self.assertEqual(int(made.st_mtime), mtime)

    def test_zip_extension_added_only_without_extension(self):
        write(os.path.join(self.src, "a.txt"), "a")
        for given, expected in [("Letters", "Letters.zip"), ("Letters.bak", "Letters.bak"),
                                ("Letters.", "Letters.zip"), ("my.letters", "my.letters")]:
            with self.subTest(given=given):
                r = run_tool("-add", os.path.join(self.out, given), self.src + "/*.*")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(os.path.isfile(os.path.join(self.out, expected)), os.listdir(self.out))
                self.unzip_ok(os.path.join(self.out, expected))

    def test_backslash_paths_and_blank_mask(self):
        write(os.path.join(self.src, "a.txt"), "a")
        write(os.path.join(self.src, "b.doc"), "b")
        archive = os.path.join(self.out, "win")
        r = run_tool("-add", "-dir=root", archive.replace("/", "\\"), (self.src + "/*.doc").replace("/", "\\"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.rel_names(archive + ".zip"), ["b.doc"])
        # A blank mask (an item without one) selects every file.
        r = run_tool("-add", archive + "2", self.src + "/ ")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.names(archive + "2.zip"), ["a.txt", "b.doc"])

    def test_archive_inside_the_source_is_not_archived(self):
        write(os.path.join(self.src, "a.txt"), "a" * 1000)
        archive = os.path.join(self.src, "Self.zip")
        for _ in range(2):
            r = run_tool("-add", "-rec", archive, self.src + "/*.*")
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(self.names(archive), ["a.txt"])

    def test_time_and_permissions_are_kept(self):
        mtime = 946684800 + 3 * 3600 + 17  # 2000-01-01 03:00:17 UTC, odd second
        write(os.path.join(self.src, "run.sh"), "#!/bin/sh\n", mtime=mtime, mode=0o751)
        write(os.path.join(self.src, "ro.txt"), "read only", mtime=mtime, mode=0o440)
        archive = os.path.join(self.out, "meta.zip")
        self.assertEqual(run_tool("-max", archive, self.src + "/*.*").returncode, 0)
        zipinfo = subprocess.run(["zipinfo", archive], capture_output=True, text=True).stdout
        self.assertRegex(zipinfo, r"-rwxr-x--x .* run\.sh")
        self.assertRegex(zipinfo, r"-r--r----- .* ro\.txt")
        with zipfile.ZipFile(archive) as z:
            info = z.getinfo("run.sh")
            local = time.localtime(mtime)
            self.assertEqual(info.date_time, (local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour,
                                              local.tm_min, local.tm_sec - local.tm_sec % 2))
        # unzip restores the exact time from the extended timestamp.
        dest = os.path.join(self.root, "x")
        subprocess.run(["unzip", "-q", archive, "-d", dest], check=True)
        self.assertEqual(int(os.stat(os.path.join(dest, "run.sh")).st_mtime), mtime)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(dest, "run.sh")).st_mode), 0o751)


class PresentationTest(ArchiveTest):
    def run_on_terminal(self, controlling):
        """Runs the program in a session of its own with its output on a new terminal, which is its
        controlling terminal or (as for a program a desktop program starts) not."""
        write(os.path.join(self.src, "a.txt"), "a")
        master, slave = pty.openpty()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VOSTRAL_ZIP_TEXT")}
        env["QT_QPA_PLATFORM"] = "offscreen"
        def session():
            os.setsid()
            if controlling:
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen([TOOL, "-add", os.path.join(self.out, "T"), self.src + "/*.*"], stdout=slave,
                                stderr=slave, env=env, preexec_fn=session)
        os.close(slave)
        output = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        self.assertEqual(proc.wait(timeout=30), 0, output)
        self.assertIn(b"Stored 1 of 1 files", output)
        return output

    def test_terminal_gets_a_progress_line(self):
        self.assertIn(b"\x1b[K", self.run_on_terminal(controlling=True))

    def test_detached_run_does_not_draw_on_a_foreign_terminal(self):
        # The terminal its output happens to go to is not where the user watches: no progress line there.
        self.assertNotIn(b"\x1b[K", self.run_on_terminal(controlling=False))


class UpdateTest(ArchiveTest):
    def test_update_replaces_one_entry_and_keeps_the_others(self):
        base = self.src.lstrip("/")
        write(os.path.join(self.src, "keep.txt"), "kept " * 100)
        write(os.path.join(self.src, "change.txt"), "old text")
        archive = os.path.join(self.out, "upd.zip")
        # The previous archive is written by Info-ZIP, with an entry the source no longer has.
        other = os.path.join(self.root, "other")
        write(os.path.join(other, "elsewhere.bin"), os.urandom(5000))
        subprocess.run(["zip", "-q", "-9", archive, os.path.join(self.src, "keep.txt"),
                        os.path.join(self.src, "change.txt"), os.path.join(other, "elsewhere.bin")], check=True)
        with zipfile.ZipFile(archive) as z:
            before = {i.filename: (i.CRC, z.read(i.filename)) for i in z.infolist()}
        write(os.path.join(self.src, "change.txt"), "new, longer text")
        write(os.path.join(self.src, "added.txt"), "added")
        r = run_tool("-add", "-max", "-dir=root", archive, self.src + "/*.txt")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.unzip_ok(archive)
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            self.assertEqual(names, [base + "/keep.txt", base + "/change.txt", other.lstrip("/") + "/elsewhere.bin",
                                     base + "/added.txt"])
            self.assertEqual(z.read(base + "/change.txt"), b"new, longer text")
            self.assertEqual(z.read(base + "/added.txt"), b"added")
            for name in [base + "/keep.txt", other.lstrip("/") + "/elsewhere.bin"]:
                self.assertEqual(z.read(name), before[name][1])

    def test_archive_reached_through_a_link_is_updated_where_it_lies(self):
        # The archive name is a symbolic link to an archive on another folder (a backup drive).
        drive = os.path.join(self.root, "drive")
        write(os.path.join(self.src, "old.txt"), "old")
        os.makedirs(drive)
        real = os.path.join(drive, "Real.zip")
        subprocess.run(["zip", "-q", "-j", real, os.path.join(self.src, "old.txt")], check=True)
        link = os.path.join(self.out, "Link.zip")
        os.symlink(real, link)
        write(os.path.join(self.src, "new.txt"), "new")
        r = run_tool("-add", link, self.src + "/new.txt")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(os.path.islink(link))
        self.unzip_ok(real)
        self.assertEqual(self.names(real), ["new.txt", "old.txt"])
        self.assertEqual([n for n in os.listdir(drive) if n.endswith(".vztmp")], [])

    def test_entries_written_with_data_descriptors_are_kept(self):
        # An archive written to a pipe has data descriptors after each entry's data.
        archive = os.path.join(self.out, "streamed.zip")

        with open(archive, "wb") as f, zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("x.txt", "hello " * 100)
            z.writestr("y.txt", "world " * 100)
        write(os.path.join(self.src, "c.txt"), "c")
        self.assertEqual(run_tool("-add", archive, self.src + "/*.*").returncode, 0)
        self.unzip_ok(archive)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), ["x.txt", "y.txt", "c.txt"])
            self.assertEqual(z.read("y.txt"), b"world " * 100)

    def test_unchanged_files_keep_their_data_and_changes_are_seen(self):
        write(os.path.join(self.src, "same.txt"), text_corpus(200000, 1))
        mtime = 1600000000
        write(os.path.join(self.src, "sneaky.txt"), "AAAA" * 1000, mtime=mtime)
        archive = os.path.join(self.out, "re.zip")
        self.assertEqual(run_tool("-add", "-max", archive, self.src + "/*.*").returncode, 0)
        r = run_tool("-add", "-max", archive, self.src + "/*.*")
        self.assertEqual(r.returncode, 0)
        self.assertIn("Nothing changed: 2 selected files", r.stdout)
        # Same size and time, other content: the CRC-32 tells, and the new content is stored.
        write(os.path.join(self.src, "sneaky.txt"), "BBBB" * 1000, mtime=mtime)
        r = run_tool("-add", "-max", archive, self.src + "/*.*")
        self.assertEqual(r.returncode, 0)
        self.assertIn("1 unchanged", r.stdout)
        self.unzip_ok(archive)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.read("sneaky.txt"), b"BBBB" * 1000)
            self.assertEqual(z.read("same.txt"), text_corpus(200000, 1))

    def test_unchanged_tree_leaves_the_archive_untouched(self):
        write(os.path.join(self.src, "a.txt"), text_corpus(300000, 3))
        write(os.path.join(self.src, "sub", "b.txt"), "b")
        os.makedirs(os.path.join(self.src, "empty"))
        archive = os.path.join(self.out, "same.zip")
        self.assertEqual(run_tool("-add", "-rec", archive, self.src + "/*.*").returncode, 0)
        before = os.stat(archive)
        content = digest(archive)
        r = run_tool("-add", "-rec", archive, self.src + "/*.*")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Nothing changed: 2 selected files and 1 empty folder are already in %s as they are now, so the "
                      "archive was left untouched." % archive, r.stdout)
        after = os.stat(archive)
        self.assertEqual((after.st_ino, after.st_mtime_ns, after.st_ctime_ns), (before.st_ino, before.st_mtime_ns,
                                                                                before.st_ctime_ns))
        self.assertEqual(digest(archive), content)
        self.assertEqual(self.leftovers(), [])

    def test_repeated_backups_keep_and_drop_folder_entries(self):
        # The entries of the folders a run walks through follow them: an empty folder keeps its entry, one
        # that has something in it now loses it (the paths of what it holds make it again). Entries of
        # folders that are gone stay, as entries of files that are gone do.
        write(os.path.join(self.src, "a.txt"), "a")
        for folder in ["one", "two"]:
            os.makedirs(os.path.join(self.src, folder))
        archive = os.path.join(self.out, "tree.zip")
        steps = [
            (lambda: None, ["a.txt", "one/", "two/"]),
            (lambda: write(os.path.join(self.src, "one", "new.txt"), "new"), ["a.txt", "one/new.txt", "two/"]),
            (lambda: os.rmdir(os.path.join(self.src, "two")), ["a.txt", "one/new.txt", "two/"]),
            (lambda: os.makedirs(os.path.join(self.src, "three", "four")), ["a.txt", "one/new.txt", "three/four/", "two/"]),
            (lambda: os.remove(os.path.join(self.src, "one", "new.txt")), ["a.txt", "one/", "one/new.txt", "three/four/", "two/"]),
        ]
        for i, (change, expected) in enumerate(steps):
            with self.subTest(step=i):
                change()
                r = run_tool("-add", "-rec", archive, self.src + "/*.*")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.unzip_ok(archive)
                self.assertEqual(self.names(archive), expected)

    def test_large_files_are_streamed_and_reused(self):
        # Over the whole-file limit (32 MiB): compressed as one stream in chunks. One size is an exact
        # multiple of the chunk size, so its stream ends with an empty last chunk.
        big = text_corpus(34 << 20, 2)
        write(os.path.join(self.src, "big.txt"), big)
        write(os.path.join(self.src, "exact.bin"), (os.urandom(1 << 16) + big[: 1 << 16]) * 264)
        archive = os.path.join(self.out, "big.zip")
        r = run_tool("-add", archive, self.src + "/*.*", timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.unzip_ok(archive)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(hashlib.sha256(z.read("big.txt")).digest(), hashlib.sha256(big).digest())
            self.assertLess(z.getinfo("big.txt").compress_size, len(big) // 3)
            self.assertEqual(z.getinfo("exact.bin").file_size, 33 << 20)
        # A new file makes the archive be written again; the streamed entries are carried over.
        write(os.path.join(self.src, "new.txt"), "new")
        r = run_tool("-add", archive, self.src + "/*.*", timeout=300)
        self.assertIn("Stored 3 of 3 files in %s (2 unchanged)." % archive, r.stdout)
        self.unzip_ok(archive)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(hashlib.sha256(z.read("big.txt")).digest(), hashlib.sha256(big).digest())


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


class StreamTest(ArchiveTest):
    """Files streamed in pieces that are compressed separately and joined into one deflate stream, each
    stored or compressed as it turns out. A piece size of 64 KiB (set through the environment) puts many
    piece boundaries into files of a few hundred KiB; the usual size is tested by
    test_large_files_are_streamed_and_reused."""

    PIECE = 65536

    def archive_pieces(self, files, *options):
        for name, data in files.items():
            write(os.path.join(self.src, name), data)
        archive = os.path.join(self.out, "pieces.zip")
        r = run_tool("-add", *options, archive, self.src + "/*.*",
                     env_extra={"VOSTRAL_ZIP_PIECE_SIZE": str(self.PIECE)})
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return archive

    def read_back(self, archive, files):
        """Every entry, byte for byte, as unzip, 7-Zip and Python's zipfile read it; the listing as
        zipinfo shows it. Returns the compression method of each entry."""
        self.unzip_ok(archive)
        seven = subprocess.run(["7z", "t", archive], capture_output=True, text=True)
        self.assertEqual(seven.returncode, 0, seven.stdout + seven.stderr)
        self.assertIn("Everything is Ok", seven.stdout)
        methods = {}
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            for name, data in files.items():
                self.assertEqual(z.read(name), data, name)
                info = z.getinfo(name)
                methods[name] = info.compress_type
                if info.compress_type == zipfile.ZIP_STORED:
                    self.assertEqual(info.compress_size, len(data), name)
        for name, data in files.items():
            for command in (["unzip", "-p", archive, name], ["7z", "x", "-so", archive, name]):
                got = subprocess.run(command, capture_output=True).stdout
                self.assertEqual(hashlib.sha256(got).hexdigest(), hashlib.sha256(data).hexdigest(),
                                 " ".join(command[:2]) + " " + name)
        listing = subprocess.run(["zipinfo", "-l", archive], capture_output=True, text=True)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        for name, data in files.items():
            method = "stor" if methods[name] == zipfile.ZIP_STORED else "def[XN]"
            self.assertRegex(listing.stdout, r"\b%d\s.*\s%s\s.*\s%s\n" % (len(data), method, re.escape(name)))
        return methods

    def raw_data(self, archive, name):
        """The entry's data as it lies in the archive."""
        with zipfile.ZipFile(archive) as z:
            info = z.getinfo(name)
        with open(archive, "rb") as f:
            f.seek(info.header_offset)
            header = f.read(30)
            name_len, extra_len = struct.unpack("<HH", header[26:30])
            f.seek(info.header_offset + 30 + name_len + extra_len)
            return f.read(info.compress_size)

    def test_pieces_join_into_one_stream(self):
        P = self.PIECE
        text = text_corpus(6 * P, 3)
        files = {
            # Piece by piece: text, all random, all zeros, half text and half random, text, and a short
            # last piece.
            "chunked.bin": text[:P] + random_bytes(P, 1) + bytes(P) + text[P:P + P // 2] + random_bytes(P // 2, 2)
                           + text[2 * P:3 * P] + text[3 * P:3 * P + 777],
            # Ends exactly on a piece boundary.
            "exact.bin": random_bytes(P, 3) + text[:3 * P],
            "zeros.bin": bytes(5 * P + 1),
        }
        for options in ([], ["-max"]):
            with self.subTest(options=options):
                archive = self.archive_pieces(files, *options)
                methods = self.read_back(archive, files)
                self.assertEqual(set(methods.values()), {zipfile.ZIP_DEFLATED})
                with zipfile.ZipFile(archive) as z:
                    self.assertLess(z.getinfo("zeros.bin").compress_size, 5 * P // 100)
                    # The random parts are stored: the rest shrinks as text does.
                    self.assertLess(z.getinfo("chunked.bin").compress_size, 2 * P + 4 * P // 3)
                # Each compressed piece but the last is closed by an empty stored block (the random piece
                # is stored blocks): the file really went through in pieces.
                self.assertGreaterEqual(self.raw_data(archive, "chunked.bin").count(b"\0\0\xff\xff"), 4)
                os.remove(archive)

    def test_stored_or_deflated(self):
        P = self.PIECE
        text = text_corpus(8 * P, 4)
        noise = random_bytes(8 * P, 5)
        files = {
            "noise.bin": noise[:6 * P + 5],  # nothing compresses: stored, and its pieces never compressed
            "text.txt": text[:5 * P],
            # Random first: the entry starts stored, and the text that follows turns it into a deflate
            # stream, the random part framed as stored blocks.
            "late-text.bin": noise[:3 * P] + text[:4 * P],
            "early-text.bin": text[:2 * P] + noise[:5 * P],
            "small-noise.bin": noise[:P],  # not streamed
        }
        archive = self.archive_pieces(files, "-max")
        methods = self.read_back(archive, files)
        self.assertEqual(methods, {"noise.bin": zipfile.ZIP_STORED, "text.txt": zipfile.ZIP_DEFLATED,
                                   "late-text.bin": zipfile.ZIP_DEFLATED, "early-text.bin": zipfile.ZIP_DEFLATED,
                                   "small-noise.bin": zipfile.ZIP_STORED})
        with zipfile.ZipFile(archive) as z:
            sizes = {i.filename: i.compress_size for i in z.infolist()}
        self.assertLess(sizes["text.txt"], 5 * P // 3)
        # The random part costs its size and a few bytes of framing; the text shrinks.
        self.assertLess(sizes["late-text.bin"], 3 * P + 4 * P // 3)
        self.assertLess(sizes["early-text.bin"], 5 * P + 2 * P // 3)
        self.assertGreater(sizes["late-text.bin"], 3 * P)


class FailureTest(ArchiveTest):
    def test_usage_errors_touch_nothing(self):
        write(os.path.join(self.src, "a.txt"), "a")
        archive, before = self.previous_archive()
        cases = [
            (["-add", "-bogus", archive, self.src + "/*.*"], "Unknown option: -bogus"),
            (["-add", "-exc", archive, self.src + "/*.*"], "-exc needs a pattern"),
            (["-add", "-dir=current", archive, self.src + "/*.*"], "-dir=current"),
            (["-add", archive], "No source"),
            (["-add"], "No archive"),
            (["-add", archive, self.src + "/*.*", "extra"], "Too many arguments"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run_tool(*args)
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertIn("Usage:", r.stderr)
                self.assertEqual(digest(archive), before)
                self.assertEqual(sorted(os.listdir(self.out)), ["Prev.zip"])

    def test_help_and_version_answer_on_standard_output_without_a_window(self):
        # No terminal, and a display that seems to be there: a run would show its window, which cannot
        # open here. --help and --version must answer on standard output instead.
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=":4711")
        env.pop("VOSTRAL_ZIP_TEXT", None)
        env.pop("WAYLAND_DISPLAY", None)
        for args, expected in ((["--version"], r"vostral-zip \d+\.\d+\.\d+\n"),
                               (["--help"], r"Usage: vostral-zip (.|\n)*--version"),
                               (["-ADD", "--help"], r"Usage: vostral-zip")):
            with self.subTest(args=args):
                r = subprocess.run([TOOL, *args], capture_output=True, text=True, env=env, timeout=60,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertRegex(r.stdout, "^" + expected)

    def test_missing_source_folder(self):
        archive, before = self.previous_archive()
        r = run_tool("-add", "-rec", archive, os.path.join(self.root, "nowhere") + "/*.*")
        self.assertEqual(r.returncode, 3)
        self.assertIn("nowhere does not exist", r.stderr)
        self.assertEqual(digest(archive), before)
        r = run_tool("-add", os.path.join(self.out, "New"), os.path.join(self.root, "nowhere") + "/*.*")
        self.assertEqual(r.returncode, 3)
        self.assertFalse(os.path.exists(os.path.join(self.out, "New.zip")))

    def test_existing_file_that_is_not_a_zip_is_left_alone(self):
        write(os.path.join(self.src, "a.txt"), "a")
        archive = os.path.join(self.out, "Notes.zip")
        for content in [b"these are my notes, not an archive\n" * 50, b"", b"PK\x05\x06" + b"\xff" * 18]:
            with self.subTest(content=content[:10]):
                write(archive, content)
                r = run_tool("-add", archive, self.src + "/*.*")
                self.assertEqual(r.returncode, 3)
                self.assertIn("is not a ZIP archive", r.stderr)
                with open(archive, "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(self.leftovers(), [])

    def test_unreadable_files_are_reported_and_the_others_stored(self):
        # Root reads every file whatever its permission bits: these fail for everyone.
        write(os.path.join(self.src, "good.txt"), "good")
        write(os.path.join(self.src, "sub", "good2.txt"), "good too")
        os.mkfifo(os.path.join(self.src, "pipe.txt"))
        os.symlink(os.path.join(self.root, "vanished.txt"), os.path.join(self.src, "gone.txt"))
        archive = os.path.join(self.out, "Part")
        r = run_tool("-add", "-rec", "-dir=root", archive, self.src + "/*.txt", timeout=30)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(os.path.join(self.src, "pipe.txt") + ": it is not a regular file", r.stdout)
        self.assertIn(os.path.join(self.src, "gone.txt") + ": it is a symbolic link whose target", r.stdout)
        self.assertIn("No such file or directory", r.stdout)
        self.assertIn("Stored 2 of 4 files", r.stdout)
        self.assertIn("cannot store " + os.path.join(self.src, "pipe.txt"), r.stderr)
        self.unzip_ok(archive + ".zip")
        self.assertEqual(self.rel_names(archive + ".zip"), ["good.txt", "sub/good2.txt"])

    def test_file_unreadable_on_update_keeps_its_previous_entry(self):
        # A file archived before that cannot be opened now: its entry from the earlier run stays. One is
        # small (read whole), one is over the whole-file limit (streamed).
        write(os.path.join(self.src, "diary.txt"), "dear diary")
        with open(os.path.join(self.src, "disk.img"), "wb") as f:
            f.truncate(33 << 20)
        write(os.path.join(self.src, "other.txt"), "other")
        archive = os.path.join(self.out, "Keep.zip")
        self.assertEqual(run_tool("-add", archive, self.src + "/*.*").returncode, 0)
        with zipfile.ZipFile(archive) as z:
            before = {n: (z.getinfo(n).CRC, z.read(n)) for n in ["diary.txt", "disk.img"]}
        write(os.path.join(self.src, "other.txt"), "other, changed")
        for name in ["diary.txt", "disk.img"]:
            os.chmod(os.path.join(self.src, name), 0)
        preexec = None
        if os.getuid() == 0:  # root reads anything: run as nobody, with the folders open to it
            for folder in [os.getcwd(), self.root, self.src, self.out]:
                os.chmod(folder, 0o777)
            os.chmod(archive, 0o666)

            def preexec():
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)

        r = run_tool("-add", archive, self.src + "/*.*", preexec=preexec)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(os.path.join(self.src, "diary.txt") + ": Permission denied", r.stdout)
        self.assertIn(os.path.join(self.src, "disk.img") + ": Permission denied", r.stdout)
        self.unzip_ok(archive)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), ["diary.txt", "disk.img", "other.txt"])
            for name, (crc, data) in before.items():
                self.assertEqual((z.getinfo(name).CRC, z.read(name)), (crc, data))
            self.assertEqual(z.read("other.txt"), b"other, changed")
        self.assertEqual(self.leftovers(), [])

    def test_nothing_matches(self):
        # A run with nothing to store has backed nothing up: a failure, whatever lies in the folder.
        write(os.path.join(self.src, "a.txt"), "a")
        write(os.path.join(self.src, "deep", "b.xyz"), "b")
        for i in range(3):
            write(os.path.join(self.src, "deeper", "x", "%d.XYZ" % i), "c")
        r = run_tool("-add", os.path.join(self.out, "Empty"), self.src + "/*.xyz")
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("Nothing backed up: no file in %s/ matches *.xyz, but 4 matching files are in "
                      "sub-folders; turn on Sub-folders to include them.\nNo archive was written." % self.src,
                      r.stderr)
        self.assertEqual(os.listdir(self.out), [])
        # With sub-folders looked into, nothing is said about them.
        r = run_tool("-add", "-rec", os.path.join(self.out, "Empty"), self.src + "/*.none")
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("Nothing backed up: no file in %s/ matches *.none.\n" % self.src, r.stderr)
        # An archive of earlier runs stays as it was, and the run still wrote nothing.
        archive = os.path.join(self.out, "Kept.zip")
        self.assertEqual(run_tool("-add", archive, self.src + "/*.txt").returncode, 0)
        before = os.stat(archive)
        r = run_tool("-add", archive, self.src + "/*.none")
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("The archive %s was left as it is: it holds earlier backups only." % archive, r.stderr)
        after = os.stat(archive)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(subprocess.run(["unzip", "-tqq", archive]).returncode, 0)

    def test_write_failure_keeps_the_previous_archive(self):
        # A file-size limit makes the writes fail part-way, as a full disk would.
        write(os.path.join(self.src, "big.bin"), os.urandom(3 << 20))
        archive, before = self.previous_archive()

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        r = run_tool("-add", archive, self.src + "/*.*", preexec=limit)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("cannot write", r.stderr)
        self.assertIn("File too large", r.stderr)
        self.assertEqual(digest(archive), before)
        self.assertEqual(self.leftovers(), [])

    def test_kill_mid_write_leaves_the_previous_archive(self):
        archive, before = self.previous_archive()
        proc = self.start_slow_run(archive)
        self.wait_for_temporary(proc)
        proc.kill()
        proc.wait()
        self.assertEqual(digest(archive), before)
        self.unzip_ok(archive)
        self.assertEqual(len(self.leftovers()), 1)
        # The next run removes the left-over temporary file.
        write(os.path.join(self.root, "small", "s.txt"), "s")
        r = run_tool("-add", archive, os.path.join(self.root, "small") + "/*.*")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.leftovers(), [])
        self.assertEqual(self.names(archive), ["old.txt", "s.txt"])

    def test_next_run_into_the_folder_removes_stale_temporary_files_of_any_archive(self):
        # A run killed while it writes an archive whose name is as long as a name can be (its temporary
        # name is shortened to fit, at a character boundary); the next run into that folder, for another
        # archive, removes what it left, and the temporary file of an extraction that was killed, but not
        # that of a live one (which holds a lock on it).
        archive = os.path.join(self.out, "\u00e9" * 125 + "x.zip")
        proc = self.start_slow_run(archive)
        stale = self.wait_for_temporary(proc)
        proc.kill()
        proc.wait()
        raw = os.fsencode(stale)
        self.assertLessEqual(len(raw), 255)
        self.assertTrue(raw.decode("utf-8").startswith("." + "\u00e9" * 100), stale)
        # Names that only look somewhat like temporary files are the user's: they stay.
        decoys = ["notes.vztmp", ".x.vztmp", "a.Prev.zip.ABCDEF.vztmp", ".Prev.zip.ABCDE.vztmp",
                  ".Prev.zip.ABCD-F.vztmp", ".Prev.zip.ABCDEF.vztmp.txt", ".ABCDEF.vztmp", ".Prev.zipABCDEF.vztmp"]
        for name in decoys:
            write(os.path.join(self.out, name), "mine")
        write(os.path.join(self.out, ".letter.txt.Zz09Yy.vztmp"), "killed extraction")
        live = ".notes.txt.Ab12Cd.vztmp"
        write(os.path.join(self.out, live), "extraction going on")
        write(os.path.join(self.root, "small", "s.txt"), "s")
        other = os.path.join(self.out, "Other.zip")
        with open(os.path.join(self.out, live), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            r = run_tool("-add", other, os.path.join(self.root, "small") + "/*.*")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), sorted(decoys + [live, "Other.zip"]))
        for name in decoys:
            with open(os.path.join(self.out, name)) as f:
                self.assertEqual(f.read(), "mine")

    def test_a_run_never_removes_the_temporary_file_of_a_live_run(self):
        # Two runs into one folder for two archives: the second waits for its turn, and so never takes
        # the first one's temporary file for a stale one.
        archive, _ = self.previous_archive()
        proc = self.start_slow_run(archive)
        self.wait_for_temporary(proc)
        write(os.path.join(self.root, "small", "s.txt"), "s")
        other = os.path.join(self.out, "Other.zip")
        r = run_tool("-add", other, os.path.join(self.root, "small") + "/*.*")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Waiting for another archive run", r.stdout)
        out, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0, out + err)
        self.unzip_ok(archive)
        self.assertEqual(self.names(archive), sorted(["old.txt"] + ["part%02d.txt" % i for i in range(16)]))
        self.assertEqual(self.names(other), ["s.txt"])
        self.assertEqual(self.leftovers(), [])

    def test_archive_names_as_long_as_the_folder_allows(self):
        write(os.path.join(self.src, "a.txt"), "a")
        for name in ["L" * 237 + ".zip", "M" * 244 + ".zip", "N" * 251 + ".zip", "\u00e9" * 125 + "x.zip"]:
            with self.subTest(length=len(name.encode())):
                archive = os.path.join(self.out, name)
                r = run_tool("-add", archive, self.src + "/*.*")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                write(os.path.join(self.src, "b.txt"), name)  # the update writes the archive again
                r = run_tool("-add", archive, self.src + "/*.*")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.unzip_ok(archive)
                self.assertEqual(self.names(archive), ["a.txt", "b.txt"])
                os.remove(os.path.join(self.src, "b.txt"))
        self.assertEqual(self.leftovers(), [])

    def test_terminate_mid_write_cleans_up(self):
        archive, before = self.previous_archive()
        proc = self.start_slow_run(archive)
        self.wait_for_temporary(proc)
        proc.terminate()
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 3)
        self.assertIn(b"cancelled", err)
        self.assertEqual(digest(archive), before)
        self.assertEqual(self.leftovers(), [])

    def test_stop_while_waiting_for_the_folder(self):
        archive, before = self.previous_archive()
        write(os.path.join(self.src, "a.txt"), "a")
        for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(signal=sig.name):
                with self.folder_held(self.out):
                    proc = subprocess.Popen([TOOL, "-add", archive, self.src + "/*.*"], stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, env=dict(os.environ, VOSTRAL_ZIP_TEXT="1"))
                    self.assertIn(b"Waiting for another archive run", proc.stdout.readline())
                    proc.send_signal(sig)
                    _, err = self.finish(proc)
                self.assertEqual(proc.returncode, 3, err)
                self.assertIn(b"the run was cancelled", err)
                self.assertEqual(digest(archive), before)
                self.assertEqual(self.leftovers(), [])

    def test_closed_output_ends_only_the_output(self):
        # The reader of the output has gone (a pipe closed at its other end): the run still does its work,
        # removes nothing it should keep and ends with the status of what it did.
        write(os.path.join(self.src, "a.txt"), text_corpus(300000))
        os.mkfifo(os.path.join(self.src, "pipe.txt"))
        for closed in [("stdout",), ("stdout", "stderr")]:
            with self.subTest(closed=closed):
                archive = os.path.join(self.out, "%s.zip" % "-".join(closed))
                read_end, write_end = os.pipe()
                os.close(read_end)
                proc = subprocess.run([TOOL, "-add", archive, self.src + "/*.*"], stdout=write_end,
                                      stderr=write_end if "stderr" in closed else subprocess.PIPE,
                                      env=dict(os.environ, VOSTRAL_ZIP_TEXT="1"), timeout=60)
                os.close(write_end)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.unzip_ok(archive)
                self.assertEqual(self.names(archive), ["a.txt"])
                if "stderr" not in closed:
                    self.assertIn(b"pipe.txt: it is not a regular file", proc.stderr)
                self.assertEqual(self.leftovers(), [])

    def test_stop_at_any_moment_reports_what_happened(self):
        # SIGTERM at moments spread over a whole run, the end (flushing and renaming) included: status 3
        # must mean the previous archive is unchanged, status 0 that the new one is in place.
        for i in range(6):
            write(os.path.join(self.src, "f%d.bin" % i), os.urandom(8 << 20))
        archive = os.path.join(self.out, "Stop.zip")
        env = dict(os.environ, VOSTRAL_ZIP_TEXT="1")
        args = [TOOL, "-add", archive, self.src + "/*.*"]
        self.assertEqual(subprocess.run(args, env=env, capture_output=True).returncode, 0)

        def start():
            # The moments count from the archiver's first line ("Adding ..."), written once it takes stop
            # requests: a signal that comes while the program is still being loaded ends it before it has
            # any say, however loaded the machine is.
            with open(os.path.join(self.src, "f0.bin"), "ab") as f:
                f.write(b"+")
            proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertTrue(proc.stdout.readline().startswith(b"Adding "))
            return proc

        proc = start()
        began = time.time()
        self.assertEqual(proc.wait(timeout=60), 0)
        duration = time.time() - began
        proc.stdout.close()
        proc.stderr.close()
        for k in range(30):
            before = digest(archive)
            proc = start()
            time.sleep(duration * (k / 25))
            proc.terminate()
            _, err = proc.communicate(timeout=60)
            with self.subTest(k=k, status=proc.returncode):
                self.assertIn(proc.returncode, (0, 3), err)
                if proc.returncode == 3:
                    self.assertEqual(digest(archive), before, err)
                else:
                    self.assertNotEqual(digest(archive), before)
                self.assertEqual(self.leftovers(), [])
        self.unzip_ok(archive)

    def test_two_runs_into_one_archive_take_turns(self):
        # Two items with the same archive name, started together: both end up in the archive.
        archive = os.path.join(self.out, "Web.zip")
        for name in ["site", "pages"]:
            for i in range(40):
                write(os.path.join(self.root, name, "%s%d.txt" % (name, i)), text_corpus(50000, i))
        env = dict(os.environ, VOSTRAL_ZIP_TEXT="1")
        procs = [subprocess.Popen([TOOL, "-add", "-max", archive, os.path.join(self.root, name) + "/*.*"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                 for name in ["site", "pages"]]
        self.assertEqual([p.wait(timeout=120) for p in procs], [0, 0])
        self.assertEqual(len(self.names(archive)), 80)


class WindowTest(ArchiveTest):
    """The progress window, on a virtual X server: a stop from outside ends the run and the window in every
    state, with nobody there to press Close."""

    @classmethod
    def setUpClass(cls):
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                     "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            cls.display = ":" + f.readline().strip()  # written once the server takes connections

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def start_window_run(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("VOSTRAL_ZIP_TEXT", "WAYLAND_DISPLAY")}
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        return subprocess.Popen([TOOL, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)

    def wait_until(self, proc, condition, what):
        deadline = time.time() + 60
        while not condition():
            self.assertIsNone(proc.poll(), "the run ended before " + what)
            self.assertLess(time.time(), deadline, "never " + what)
            time.sleep(0.02)

    def test_stop_while_waiting_for_the_folder(self):
        archive, before = self.previous_archive()
        write(os.path.join(self.src, "a.txt"), "a")
        with self.folder_held(self.out):
            proc = self.start_window_run("-add", archive, self.src + "/*.*")

            def waits():  # it has the folder open to take its lock, which it cannot get
                fds = os.path.join("/proc", str(proc.pid), "fd")
                try:
                    return any(os.readlink(os.path.join(fds, fd)) == os.path.realpath(self.out)
                               for fd in os.listdir(fds))
                except OSError:  # a descriptor closed while it was being looked at: look again
                    return False

            self.wait_until(proc, waits, "waiting for the folder")
            proc.terminate()
            out, _ = self.finish(proc)
        self.assertEqual(out, b"")  # progress was in the window, not on standard output
        self.assertEqual(proc.returncode, 3)
        self.assertEqual(digest(archive), before)
        self.assertEqual(self.leftovers(), [])

    def test_terminate_mid_write_cleans_up(self):
        archive, before = self.previous_archive()
        for i in range(16):
            write(os.path.join(self.src, "part%02d.txt" % i), text_corpus(4 << 20, 10 + i))
        proc = self.start_window_run("-add", "-max", archive, self.src + "/*.*")
        self.wait_for_temporary(proc)
        proc.terminate()
        out, _ = self.finish(proc)
        self.assertEqual(out, b"")  # progress was in the window, not on standard output
        self.assertEqual(proc.returncode, 3)
        self.assertEqual(digest(archive), before)
        self.assertEqual(self.leftovers(), [])

    def run_in_window(self, *args, **env):
        """A whole run in the window, started as a supervisor starts it (the result handed over through a
        file), with these variables set."""
        saved = dict(os.environ)
        os.environ.update(env, VOSTRAL_ZIP_RESULT=os.path.join(self.root, "result.json"))
        try:
            proc = self.start_window_run(*args)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
        return proc.returncode, out.decode(), err.decode()

    def test_supervised_output_keeps_an_account_of_the_run(self):
        # What the window showed is on the output too, as plain lines, for the journal that keeps it.
        write(os.path.join(self.src, "a.txt"), "a")
        status, out, err = self.run_in_window("-add", os.path.join(self.out, "W"), self.src + "/*.*",
                                              VOSTRAL_ZIP_UNATTENDED="1")
        self.assertEqual(status, 0, out + err)
        self.assertIn("Adding 1 file", out)
        self.assertIn("Stored 1 of 1 files in %s" % os.path.join(self.out, "W.zip"), out)
        self.assertNotIn("\x1b", out + err)

    def test_unattended_window_closes_after_a_failure(self):
        # Nobody is there to press Close: the window goes by itself, and the account says what went wrong.
        missing = os.path.join(self.root, "nowhere")
        status, out, err = self.run_in_window("-add", os.path.join(self.out, "W"), missing + "/*.*",
                                              VOSTRAL_ZIP_UNATTENDED="1")
        self.assertEqual(status, 3, out + err)
        self.assertIn("the source folder %s does not exist" % missing, err)
        self.assertEqual(os.listdir(self.out), [])

    def test_stop_after_the_run_ends_the_window(self):
        # A run with a file it cannot store: the window stays open with the result, until a stop.
        write(os.path.join(self.src, "a.txt"), "a")
        os.mkfifo(os.path.join(self.src, "pipe.txt"))
        archive = os.path.join(self.out, "Done.zip")
        proc = self.start_window_run("-add", archive, self.src + "/*.*")
        self.wait_until(proc, lambda: os.path.exists(archive) and not self.leftovers(), "writing the archive")
        proc.terminate()
        out, _ = self.finish(proc)
        self.assertEqual(out, b"")
        self.assertEqual(proc.returncode, 1)
        self.unzip_ok(archive)
        self.assertEqual(self.names(archive), ["a.txt"])


class LargeTest(ArchiveTest):
    """Archives that need ZIP64: more than 65,535 entries, and a file over 4 GiB."""

    def test_more_than_65535_entries(self):
        count = 70000
        for d in range(70):
            folder = os.path.join(self.src, "d%02d" % d)
            os.makedirs(folder)
            for i in range(count // 70):
                with open(os.path.join(folder, "f%04d.txt" % i), "w") as f:
                    f.write("%d/%d" % (d, i))
        archive = os.path.join(self.out, "many.zip")
        r = run_tool("-add", "-max", "-rec", archive, self.src + "/*.*", timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        out = self.unzip_ok(archive)
        self.assertIn("No errors detected", out)
        zi = subprocess.run(["zipinfo", "-h", archive], capture_output=True, text=True).stdout
        self.assertIn("number of entries: %d" % count, zi)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.infolist()), count)
            self.assertEqual(z.read("d42/f0123.txt"), b"42/123")
        # Adding to it keeps every entry.
        write(os.path.join(self.root, "one", "new.txt"), "new")
        r = run_tool("-add", archive, os.path.join(self.root, "one") + "/*.*", timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(len(z.infolist()), count + 1)

    def test_file_over_4_gib(self):
        path = os.path.join(self.src, "huge.img")
        size = (4 << 30) + 12345
        with open(path, "wb") as f:  # sparse: zeros except a marker at each end
            f.write(b"start")
            f.seek(size - 3)
            f.write(b"end")
        write(os.path.join(self.src, "small.txt"), "small")
        archive = os.path.join(self.out, "huge.zip")
        r = run_tool("-add", archive, self.src + "/*.*", timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.getinfo("huge.img").file_size, size)
            self.assertEqual(z.read("small.txt"), b"small")
        self.unzip_ok(archive)


    def test_entries_beyond_4_gib_of_archive(self):
        # A previous archive holding a stored entry of 4 GiB of zeros (written sparsely here): the entries
        # added after it start beyond 4 GiB, so their offsets and the central directory need ZIP64.
        if shutil.disk_usage(self.out).free < (12 << 30):
            self.skipTest("needs 12 GiB of free disk space")
        size = (4 << 30) + 4096
        crc = 0
        zeros = bytes(16 << 20)
        for done in range(0, size, len(zeros)):
            crc = zlib.crc32(zeros[: min(len(zeros), size - done)], crc)
        archive = os.path.join(self.out, "far.zip")
        name = b"zeros.bin"
        z64 = struct.pack("<HHQQ", 1, 16, size, size)
        with open(archive, "wb") as f:
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                                len(name), len(z64)) + name + z64)
            f.seek(size, os.SEEK_CUR)
            cd = f.tell()
            f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x32D, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF,
                                0xFFFFFFFF, len(name), len(z64), 0, 0, 0, 0o100644 << 16, 0) + name + z64)
            end64 = f.tell()
            f.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 0x32D, 45, 0, 0, 1, 1, end64 - cd, cd))
            f.write(struct.pack("<IIQI", 0x07064B50, 0, end64, 1))
            f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0))
        write(os.path.join(self.src, "first.txt"), "first " * 50)
        write(os.path.join(self.root, "more", "second.txt"), "second")
        for source, added in [(self.src, "first.txt"), (os.path.join(self.root, "more"), "second.txt")]:
            r = run_tool("-add", archive, source + "/*.*", timeout=300)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            r = subprocess.run(["unzip", "-t", archive, added], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        zi = subprocess.run(["zipinfo", "-v", archive], capture_output=True, text=True)
        self.assertEqual(zi.returncode, 0, zi.stdout + zi.stderr)
        self.assertIn("central directory contains 3 entries", zi.stdout)
        with zipfile.ZipFile(archive) as z:
            infos = {i.filename: i for i in z.infolist()}
            self.assertEqual(list(infos), ["zeros.bin", "first.txt", "second.txt"])
            self.assertEqual((infos["zeros.bin"].file_size, infos["zeros.bin"].CRC), (size, crc))
            self.assertGreater(infos["first.txt"].header_offset, size)
            self.assertEqual(z.read("first.txt"), b"first " * 50)
            self.assertEqual(z.read("second.txt"), b"second")
            with z.open("zeros.bin") as f:
                self.assertEqual(f.read(4096), bytes(4096))
        self.assertEqual(self.leftovers(), [])

def main():
    global TOOL, LARGE
    args = sys.argv[1:]
    TOOL = args.pop(0)
    if "--large" in args:
        args.remove("--large")
        LARGE = True
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    classes = [LargeTest] if LARGE else [SelectionTest, PresentationTest, UpdateTest, StreamTest, FailureTest,
                                         WindowTest]
    if args:
        suite = loader.loadTestsFromNames(args, sys.modules[__name__])
    else:
        for c in classes:
            suite.addTests(loader.loadTestsFromTestCase(c))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
