#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs `vostral-zip -extract` and `-test` on archives made by vostral-zip itself, by Info-ZIP zip, 7-Zip and
Python's zipfile, and on hostile and damaged archives; checks the results on the disk and with Info-ZIP's unzip.

Usage: test_restore.py PATH-TO-vostral-zip [unittest arguments]
"""
import hashlib
import os
import pty
import shutil
import stat
import subprocess
import sys
import time
import unittest
import zipfile

import test_vostral_zip as base
from test_vostral_zip import run_tool, text_corpus, write
from unseekable import Unseekable


def snapshot(root, folder_times=False):
    """Every file, folder and link below root: kind, content digest, permission bits and mtime (for folders
    only when asked: making a file in a folder changes its time)."""
    result = {}
    root_b = os.fsencode(root)
    for folder, dirs, files in os.walk(root_b):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root_b)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                result[rel] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                result[rel] = ("folder", stat.S_IMODE(st.st_mode), int(st.st_mtime) if folder_times else None)
            else:
                with open(path, "rb") as f:
                    content = hashlib.sha256(f.read()).hexdigest()
                result[rel] = ("file", content, stat.S_IMODE(st.st_mode), int(st.st_mtime))
    return result


def temporaries(root):
    return [os.path.join(d, n) for d, _, files in os.walk(root) for n in files if n.endswith(".vztmp")]


def flip_byte(archive, name, delta=0):
    """Flips one byte in the middle of an entry's stored data, as bit rot would."""
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo(name)
    with open(archive, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        at = info.header_offset + 30 + name_len + extra_len + info.compress_size // 2 + delta
        f.seek(at)
        byte = f.read(1)
        f.seek(at)
        f.write(bytes([byte[0] ^ 0x55]))


class RestoreTest(base.ArchiveTest):
    def setUp(self):
        super().setUp()
        # Real paths: names are stored from the root, and the restore to the original place walks them.
        self.root = os.path.realpath(self.root)
        self.src = os.path.realpath(self.src)
        self.out = os.path.realpath(self.out)

    def extract(self, archive, target, *args, options=()):
        return run_tool("-extract", *options, archive, target, *args)

    def assert_extracted(self, r, status=0):
        self.assertEqual(r.returncode, status, r.stdout + r.stderr)


class RoundTripTest(RestoreTest):
    def make_tree(self, large=False):
        old = 631152000  # 1990-01-01 UTC
        write(os.path.join(self.src, "Letters", "to the bank.txt"), text_corpus(30000, 1), mtime=old + 17)
        write(os.path.join(self.src, "Letters", "Gr\u00fc\u00dfe nach K\u00f6ln.txt"), "Hallo", mtime=old + 3600)
        write(os.path.join(self.src, "Letters", "old", "1999.doc"), os.urandom(5000), mtime=old + 86400)
        write(os.path.join(self.src, "empty.txt"), b"", mtime=old)
        write(os.path.join(self.src, "run.sh"), "#!/bin/sh\necho hi\n", mtime=old + 1, mode=0o751)
        write(os.path.join(self.src, "private.txt"), "mine", mode=0o600)
        write(os.path.join(self.src, "read only.txt"), "fixed", mode=0o440)
        if large:  # over the whole-entry limit: streamed
            write(os.path.join(self.src, "big.bin"), text_corpus(33 << 20, 3), mtime=old + 5)
        with open(os.path.join(os.fsencode(self.src), b"latin\xe9.txt"), "wb") as f:  # not UTF-8
            f.write(b"latin-1 name")
        os.makedirs(os.path.join(self.src, "Empty folder"))
        return snapshot(self.src)

    def backup(self):
        archive = os.path.join(self.out, "Home.zip")
        r = run_tool("-add", "-max", "-dir=root", "-rec", archive, self.src + "/*.*", timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return archive

    def test_restore_what_is_missing_to_the_original_place(self):
        before = self.make_tree(large=True)
        archive = self.backup()
        shutil.rmtree(os.path.join(self.src, "Letters"))
        for name in ["run.sh", "empty.txt", "big.bin"]:
            os.remove(os.path.join(self.src, name))
        os.remove(os.path.join(os.fsencode(self.src), b"latin\xe9.txt"))
        r = self.extract(archive, "/", options=["-missing"])
        self.assert_extracted(r)
        self.assertEqual(snapshot(self.src), before)
        self.assertEqual(temporaries(self.src), [])
        self.assertIn("already there", r.stdout)

    def test_restore_to_another_folder_matches_unzip(self):
        self.make_tree()
        archive = self.backup()
        other = os.path.join(self.root, "other")
        self.assert_extracted(self.extract(archive, other))
        reference = os.path.join(self.root, "reference")
        subprocess.run(["unzip", "-q", archive, "-d", reference], check=True)
        self.assertEqual(snapshot(other), snapshot(reference))
        inside = os.path.join(other, self.src.lstrip("/"))
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(inside, "run.sh")).st_mode), 0o751)
        self.assertEqual(int(os.stat(os.path.join(inside, "Letters", "to the bank.txt")).st_mtime), 631152017)

    def test_a_changed_file_is_replaced_only_with_consent(self):
        self.make_tree()
        archive = self.backup()
        changed = os.path.join(self.src, "Letters", "to the bank.txt")
        rel = os.path.join(self.src, "Letters").lstrip("/")
        # A file of the same size as the entry but with one byte changed differs as much as a shorter one.
        same_size = bytearray(text_corpus(30000, 1))
        same_size[15000] ^= 0x20
        for mine in [b"my newer letter", bytes(same_size)]:
            write(changed, mine)
            cases = [
                # (options, exit status, content afterwards, text in the output)
                ([], 1, mine, "to the bank.txt: a different file is already there"),
                (["-missing"], 0, mine, "1 existing file that differs was left as it was"),
                (["-overwrite"], 0, text_corpus(30000, 1), "Extracted 1 of"),
            ]
            for options, status, content, text in cases:
                with self.subTest(size=len(mine), options=options):
                    r = self.extract(archive, "/", rel + "/*bank*", options=options)
                    self.assert_extracted(r, status)
                    self.assertIn(text, r.stdout)
                    with open(changed, "rb") as f:
                        self.assertEqual(f.read(), content)
            self.assertEqual(int(os.stat(changed).st_mtime), 631152017)

    def test_patterns_choose_files_and_folders(self):
        self.make_tree()
        archive = self.backup()
        rel = self.src.lstrip("/")
        cases = [
            # (patterns, files expected below the source)
            (["*.SH"], [b"run.sh"]),
            ([self.src + "/Letters"], [b"Letters/to the bank.txt", "Letters/Gr\u00fc\u00dfe nach K\u00f6ln.txt".encode(),
                                        b"Letters/old/1999.doc"]),
            ([rel + "/letters/old/", "*/EMPTY.txt"], [b"Letters/old/1999.doc", b"empty.txt"]),
        ]
        for i, (patterns, expected) in enumerate(cases):
            with self.subTest(patterns=patterns):
                target = os.path.join(self.root, "pick%d" % i)
                self.assert_extracted(self.extract(archive, target, *patterns))
                got = snapshot(os.path.join(target, rel))
                self.assertEqual(sorted(k for k, v in got.items() if v[0] == "file"), sorted(expected))
        r = self.extract(archive, os.path.join(self.root, "none"), "*.xyz", "*.sh")
        self.assert_extracted(r, 1)
        self.assertIn("*.xyz: no entry of the archive matches it", r.stdout)
        r = self.extract(archive, os.path.join(self.root, "none2"), "*.xyz")
        self.assert_extracted(r, 3)
        self.assertFalse(os.path.exists(os.path.join(self.root, "none2")))

    def test_a_list_of_names_chooses_exactly_those_entries(self):
        archive = os.path.join(self.out, "names.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for name in ["top/a?.txt", "top/ab.txt", "top/AB.TXT", "top/dir/x\ny.txt", "top/dir/z.txt",
                         "other/a?.txt"]:
                z.writestr(name, name)
        cases = [
            # (list contents, options, files expected below the target, exit status)
            (b"top/a?.txt\0top/dir/x\ny.txt\0top/gone.txt\0", ["-from=top"], ["a?.txt", "dir/x\ny.txt"], 1),
            (b"top/ab.txt\r\ntop/dir/z.txt\n", [], ["top/ab.txt", "top/dir/z.txt"], 0),
            (b"other/a?.txt\n", ["-from=/top/"], [], 3),
        ]
        for i, (listed, options, expected, status) in enumerate(cases):
            with self.subTest(listed=listed):
                names = os.path.join(self.root, "names%d" % i)
                with open(names, "wb") as f:
                    f.write(listed)
                target = os.path.join(self.root, "chosen%d" % i)
                r = self.extract(archive, target, options=options + ["-names=" + names])
                self.assert_extracted(r, status)
                got = snapshot(target) if os.path.isdir(target) else {}
                self.assertEqual(sorted(k.decode() for k, v in got.items() if v[0] == "file"), expected)
                for name in expected:
                    with open(os.path.join(target, name)) as f:
                        self.assertTrue(f.read().endswith(name))
                if status == 1:
                    self.assertIn("top/gone.txt: there is no such entry in the archive", r.stdout)
        r = self.extract(archive, os.path.join(self.root, "mixed"), "*.txt",
                         options=["-names=" + os.path.join(self.root, "names0")])
        self.assert_extracted(r, 2)

    def test_names_given_that_cannot_be_extracted_are_reported(self):
        archive = os.path.join(self.out, "from.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for name in ["top/a.txt", "other/b.txt", "../evil.txt", "top/../../evil2.txt"]:
                z.writestr(name, name)
        names = os.path.join(self.root, "names")
        with open(names, "wb") as f:
            f.write(b"top/a.txt\nother/b.txt\n../evil.txt\ntop/../../evil2.txt\n")
        target = os.path.join(self.root, "from")
        r = self.extract(archive, target, options=["-from=top", "-names=" + names])
        self.assert_extracted(r, 1)
        self.assertEqual(sorted(k.decode() for k, v in snapshot(target).items() if v[0] == "file"), ["a.txt"])
        self.assertIn("cannot extract other/b.txt: it is not inside the folder top extracted from", r.stderr)
        self.assertIn("cannot extract ../evil.txt: its name leads out of the folder", r.stderr)
        self.assertIn("cannot extract top/../../evil2.txt: its name leads out of the folder", r.stderr)
        self.assertIn("3 entries could not be extracted", r.stdout)
        self.assertEqual(os.listdir(self.root).count("evil.txt") + os.listdir(self.root).count("evil2.txt"), 0)

    def test_control_characters_of_names_are_shown_escaped(self):
        archive = os.path.join(self.out, "esc.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("esc\x1b[31mred.txt", "red")
            z.writestr("../\x1b]0;title\x07x.txt", "evil")
            z.writestr("../line\nbreak\r.txt", "evil")
        target = os.path.join(self.root, "esc")
        # On plain lines, and on a terminal, where the current entry's name is shown as well.
        r = self.extract(archive, target)
        self.assert_extracted(r, 1)
        plain = (r.stdout + r.stderr).encode()
        pid, fd = pty.fork()
        if pid == 0:
            os.environ.pop("VOSTRAL_ZIP_TEXT", None)
            try:
                os.execv(base.TOOL, [base.TOOL, "-extract", archive, os.path.join(self.root, "esc2")])
            finally:
                os._exit(127)
        terminal = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            terminal += chunk
        os.close(fd)
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1, terminal)
        self.assertIn(b"esc\\x1b[31mred.txt", terminal)
        for output in (plain, terminal):
            with self.subTest(output=output):
                # The only control sequence is the tool's own: back to the start of the line and clear it.
                rest = output.replace(b"\r\x1b[K", b"").replace(b"\r\n", b"\n")
                self.assertFalse(any(c < 0x20 and c != 0x0a for c in rest), output)
                self.assertIn(b"cannot extract ../\\x1b]0;title\\x07x.txt: its name leads out", rest)
                self.assertIn(b"cannot extract ../line\\x0abreak\\x0d.txt: its name leads out", rest)
        with open(os.path.join(target, "esc\x1b[31mred.txt")) as f:
            self.assertEqual(f.read(), "red")

    def test_setuid_and_setgid_bits_are_not_restored(self):
        archive = os.path.join(self.out, "suid.zip")
        with zipfile.ZipFile(archive, "w") as z:
            info = zipfile.ZipInfo("tool")
            info.external_attr = (stat.S_IFREG | 0o6755) << 16
            z.writestr(info, "#!/bin/sh\n")
        target = os.path.join(self.root, "t")
        self.assert_extracted(self.extract(archive, target))
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(target, "tool")).st_mode), 0o755)


class HostileTest(RestoreTest):
    """Archives made to write outside the folder extracted into."""

    def setUp(self):
        super().setUp()
        self.target = os.path.join(self.root, "target")
        self.outside = os.path.join(self.root, "outside")
        os.makedirs(self.target)
        os.makedirs(self.outside)
        write(os.path.join(self.outside, "keep.txt"), "outside")

    def hostile(self, entries):
        archive = os.path.join(self.out, "hostile.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for name, data, mode in entries:
                info = zipfile.ZipInfo(name)
                info.external_attr = mode << 16
                z.writestr(info, data)
        return archive

    def test_names_leading_outside_are_refused_by_name(self):
        file_mode = stat.S_IFREG | 0o644
        link_mode = stat.S_IFLNK | 0o777
        depth = "../" * (self.target.count("/") + 2)
        cases = [
            # (entries, refused names, files that must appear in the target)
            ([("../outside/x.txt", "evil", file_mode), ("fine.txt", "ok", file_mode)], ["../outside/x.txt"],
             ["fine.txt"]),
            ([(self.outside + "/abs.txt", "evil", file_mode)], [self.outside + "/abs.txt"], []),
            ([("C:\\x.txt", "evil", file_mode), ("c:x.txt", "evil", file_mode)], ["C:\\x.txt", "c:x.txt"], []),
            ([("..\\outside\\y.txt", "evil", file_mode), ("a/..\\..\\z.txt", "evil", file_mode)],
             ["..\\outside\\y.txt", "a/..\\..\\z.txt"], []),
            ([("deep/" + depth + self.outside.lstrip("/") + "/d.txt", "evil", file_mode)],
             ["deep/" + depth + self.outside.lstrip("/") + "/d.txt"], []),
            # A link that leads out is not made, and nothing goes through it.
            ([("ln", self.outside, link_mode), ("ln/x.txt", "evil", file_mode)], ["ln", "ln/x.txt"], []),
            ([("up", "../outside", link_mode), ("up/x.txt", "evil", file_mode)], ["up", "up/x.txt"], []),
            # A link that stays inside is made, but nothing is written through it.
            ([("sub/in.txt", "in", file_mode), ("inner", "sub", link_mode), ("inner/x.txt", "evil", file_mode)],
             ["inner/x.txt"], ["sub/in.txt"]),
        ]
        for entries, refused, made in cases:
            with self.subTest(refused=refused):
                shutil.rmtree(self.target)
                os.makedirs(self.target)
                r = self.extract(self.hostile(entries), self.target)
                self.assert_extracted(r, 1)
                for name in refused:
                    self.assertIn("cannot extract %s: " % name, r.stderr)
                self.assertEqual(os.listdir(self.outside), ["keep.txt"])
                self.assertEqual(sorted(k.decode() for k, v in snapshot(self.target).items() if v[0] == "file"),
                                 sorted(made))
                self.assertEqual(temporaries(self.root), [])
        self.assertTrue(os.path.islink(os.path.join(self.target, "inner")))

    def test_links_that_lead_out_through_other_links_are_refused(self):
        link_mode = stat.S_IFLNK | 0o777
        file_mode = stat.S_IFREG | 0o644
        cases = [
            # (entries, refused names, links made)
            ([("l2", ".", link_mode), ("l3", "l2/..", link_mode)], ["l3"], ["l2"]),
            ([("l3", "l2/..", link_mode), ("l2", ".", link_mode)], ["l3"], ["l2"]),
            ([("sub/l2", "..", link_mode), ("sub/l3", "l2/../x", link_mode)], ["sub/l3"], ["sub/l2"]),
            ([("a/b", "../..", link_mode)], ["a/b"], []),
            ([("abs", self.target + "/l2/..", link_mode), ("l2", ".", link_mode)], ["abs"], ["l2"]),
            # Links that go up first and then down stay usable.
            ([("sub/f", "data", file_mode), ("sub/deep/up", "../f", link_mode), ("down", "sub/deep/up", link_mode),
              ("here", self.target + "/sub/f", link_mode)], [], ["down", "here", "sub/deep/up"]),
        ]
        for entries, refused, made in cases:
            with self.subTest(entries=entries):
                shutil.rmtree(self.target)
                os.makedirs(self.target)
                r = self.extract(self.hostile(entries), self.target)
                self.assert_extracted(r, 1 if refused else 0)
                for name in refused:
                    self.assertIn("cannot extract %s: it is a symbolic link to " % name, r.stderr)
                links = sorted(k.decode() for k, v in snapshot(self.target).items() if v[0] == "link")
                self.assertEqual(links, sorted(made))
                # Every link made resolves inside the target.
                for link in links:
                    resolved = os.path.realpath(os.path.join(self.target, link))
                    self.assertTrue(resolved == self.target or resolved.startswith(self.target + "/"), resolved)
        r = self.extract(self.hostile([("l3", "l2/..", link_mode)]), self.target)
        self.assertIn("cannot extract l3: it is a symbolic link to l2/.., which goes up with \"..\" after a name "
                      "that may itself be a link", r.stderr)

    def test_a_link_through_a_link_already_on_the_disk_must_stay_inside(self):
        os.symlink(self.outside, os.path.join(self.target, "shared"))
        os.makedirs(os.path.join(self.target, "sub"))
        os.symlink("sub", os.path.join(self.target, "inner"))
        link_mode = stat.S_IFLNK | 0o777
        archive = self.hostile([("via", "shared/keep.txt", link_mode), ("whole", "shared", link_mode),
                                ("fine", "inner/x", link_mode)])
        r = self.extract(archive, self.target)
        self.assert_extracted(r, 1)
        for name in ["via", "whole"]:
            self.assertIn("cannot extract %s: it is a symbolic link to shared" % name, r.stderr)
            self.assertIn("which goes through the symbolic link %s/shared to %s, outside" % (self.target, self.outside),
                          r.stderr)
            self.assertFalse(os.path.lexists(os.path.join(self.target, name)))
        self.assertEqual(os.readlink(os.path.join(self.target, "fine")), "inner/x")

    def test_large_entries_refused_below_a_link_leave_room_for_the_read_ahead(self):
        # Entries below a link entry are read ahead (their place looks free before the link is made) and then
        # refused: what they held must not keep counting against the read-ahead's memory, or the entries after
        # them would never be read.
        archive = os.path.join(self.out, "below-link.zip")
        zeros = bytes(30 << 20)
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            link = zipfile.ZipInfo("inner")
            link.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(link, "sub")
            for i in range(7):
                info = zipfile.ZipInfo("inner/big%d" % i)
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                z.writestr(info, zeros, zipfile.ZIP_DEFLATED)
            for i in range(3):
                info = zipfile.ZipInfo("sub/after%d.txt" % i)
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                z.writestr(info, "after %d" % i, zipfile.ZIP_DEFLATED)
        r = self.extract(archive, self.target)
        self.assert_extracted(r, 1)
        for i in range(7):
            self.assertIn("cannot extract inner/big%d: its path goes through the symbolic link inner" % i, r.stderr)
        for i in range(3):
            with open(os.path.join(self.target, "sub", "after%d.txt" % i)) as f:
                self.assertEqual(f.read(), "after %d" % i)
        self.assertEqual(sorted(os.listdir(os.path.join(self.target, "sub"))), ["after0.txt", "after1.txt", "after2.txt"])
        self.assertEqual(temporaries(self.root), [])

    def test_links_already_on_the_disk_are_not_followed(self):
        # A link under the target that leads outside, made before the extraction.
        os.symlink(self.outside, os.path.join(self.target, "shared"))
        os.symlink(os.path.join(self.outside, "keep.txt"), os.path.join(self.target, "keep.txt"))
        archive = self.hostile([("shared/new.txt", "evil", stat.S_IFREG | 0o644),
                                ("keep.txt", "evil", stat.S_IFREG | 0o644)])
        r = self.extract(archive, self.target, options=["-overwrite"])
        self.assert_extracted(r, 1)
        self.assertIn("shared/new.txt: its path goes through the symbolic link shared", r.stderr)
        self.assertEqual(os.listdir(self.outside), ["keep.txt"])
        with open(os.path.join(self.outside, "keep.txt")) as f:
            self.assertEqual(f.read(), "outside")
        # A file put over a link replaces the link, never what it points to.
        self.assertFalse(os.path.islink(os.path.join(self.target, "keep.txt")))


class OtherToolsTest(RestoreTest):
    """Ordinary archives written by other programs."""

    def make_tree(self):
        write(os.path.join(self.src, "a.txt"), text_corpus(100000, 4), mtime=1000000000)
        write(os.path.join(self.src, "sub", "b.bin"), os.urandom(20000), mtime=1100000000, mode=0o640)
        write(os.path.join(self.src, "sub", "empty"), b"", mtime=1200000000)
        os.makedirs(os.path.join(self.src, "Leer"))
        os.chmod(os.path.join(self.src, "Leer"), 0o750)
        # Even seconds: archives with DOS times only keep them exactly.
        for folder, when in [("Leer", 1300000000), ("sub", 1150000000)]:
            os.utime(os.path.join(self.src, folder), (when, when))

    def test_archives_of_other_tools_extract_like_unzip(self):
        self.make_tree()

        def python_zip(path, streamed=False, zip64=False):
            with open(path, "wb") as raw:
                target = Unseekable(raw) if streamed else raw
                with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                    for folder, dirs, files in os.walk(self.src):
                        for name in sorted(dirs + files):
                            full = os.path.join(folder, name)
                            rel = os.path.relpath(full, self.src)
                            if os.path.isdir(full):
                                z.write(full, rel)
                            else:
                                with open(full, "rb") as f, z.open(zipfile.ZipInfo.from_file(full, rel), "w",
                                                                    force_zip64=zip64) as out:
                                    out.write(f.read())

        makers = {
            "infozip": lambda p: subprocess.run(["zip", "-q", "-r", "-X", p, "."], cwd=self.src, check=True),
            "infozip-stored": lambda p: subprocess.run(["zip", "-q", "-0", "-r", p, "."], cwd=self.src,
                                                       check=True),
            "7z": lambda p: subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", p, "."], cwd=self.src,
                                           check=True),
            "python": python_zip,
            "python-descriptors": lambda p: python_zip(p, streamed=True),
            "python-zip64": lambda p: python_zip(p, zip64=True),
        }
        for label, make in makers.items():
            with self.subTest(tool=label):
                archive = os.path.join(self.out, label + ".zip")
                make(archive)
                r = run_tool("-test", archive)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                mine, theirs = os.path.join(self.root, label, "mine"), os.path.join(self.root, label, "unzip")
                self.assert_extracted(self.extract(archive, mine))
                subprocess.run(["unzip", "-q", archive, "-d", theirs], check=True)
                self.assertEqual(snapshot(mine), snapshot(theirs))
                # Folders get their stored permissions and times too, once their files are written.
                self.assertEqual(snapshot(mine, folder_times=True), snapshot(self.src, folder_times=True))

    def test_names_that_are_not_utf8(self):
        # Info-ZIP keeps a Linux name's bytes; a name written on DOS or Windows is in CP437.
        with open(os.path.join(os.fsencode(self.src), b"caf\xe9.txt"), "wb") as f:
            f.write(b"latin-1")
        archive = os.path.join(self.out, "raw.zip")
        subprocess.run(["zip", "-q", archive, "caf\udce9.txt"], cwd=self.src, check=True,
                       env=dict(os.environ, LC_ALL="C"))
        dos = os.path.join(self.out, "dos.zip")
        with zipfile.ZipFile(dos, "w") as z:
            info = zipfile.ZipInfo("Caf_/men_.txt")
            info.create_system = 0
            z.writestr(info, "cp437")
        with open(dos, "r+b") as f:  # the same names in CP437 bytes: "Café\ménü.txt"
            data = f.read().replace(b"Caf_/men_.txt", b"Caf\x82\\men\x81.txt")
            f.seek(0)
            f.write(data)
        target = os.path.join(self.root, "t")
        for archive in [archive, dos]:
            self.assert_extracted(self.extract(archive, target))
        with open(os.path.join(os.fsencode(target), b"caf\xe9.txt"), "rb") as f:
            self.assertEqual(f.read(), b"latin-1")
        with open(os.path.join(target, "Caf\u00e9", "men\u00fc.txt"), "rb") as f:
            self.assertEqual(f.read(), b"cp437")


class DamageTest(RestoreTest):
    def test_test_reports_each_damaged_entry_by_name(self):
        write(os.path.join(self.src, "stored.bin"), os.urandom(4000))
        write(os.path.join(self.src, "deflated.txt"), text_corpus(200000, 5))
        write(os.path.join(self.src, "good.txt"), text_corpus(50000, 6))
        write(os.path.join(self.src, "streamed.txt"), text_corpus(33 << 20, 7))
        archive = os.path.join(self.out, "rot.zip")
        self.assertEqual(run_tool("-add", "-max", archive, self.src + "/*.*", timeout=300).returncode, 0)
        r = run_tool("-test", archive)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Tested 4 entries", r.stdout)
        self.assertIn("no errors", r.stdout)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.getinfo("stored.bin").compress_type, zipfile.ZIP_STORED)
            self.assertEqual(z.getinfo("deflated.txt").compress_type, zipfile.ZIP_DEFLATED)
        for name in ["stored.bin", "deflated.txt", "streamed.txt"]:
            flip_byte(archive, name)
        self.assertNotEqual(subprocess.run(["unzip", "-tq", archive], capture_output=True).returncode, 0)
        r = run_tool("-test", archive, timeout=300)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        for name in ["stored.bin", "deflated.txt", "streamed.txt"]:
            self.assertIn("\n  %s: " % name, r.stdout)
            self.assertIn("vostral-zip: %s: " % name, r.stderr)
        self.assertNotIn("good.txt", r.stdout)
        self.assertIn("1 sound, 3 damaged", r.stdout)

    def test_damage_in_a_large_stored_entry_is_found(self):
        # Too large to be read whole, a stored entry is checked only by the checksum computed while it
        # streams: no inflater looks at its data. Written a block at a time to keep the test small.
        archive = os.path.join(self.out, "large.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            z.writestr("good.txt", "a sound entry")
            with z.open("large.bin", "w") as f:
                for _ in range(40):
                    f.write(os.urandom(1 << 20))
        flip_byte(archive, "large.bin")
        self.assertNotEqual(subprocess.run(["unzip", "-tq", archive], capture_output=True).returncode, 0)
        r = run_tool("-test", archive, timeout=300)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("\n  large.bin: its data does not match its checksum", r.stdout)
        self.assertIn("1 sound, 1 damaged", r.stdout)
        target = os.path.join(self.root, "t")
        r = self.extract(archive, target)
        self.assert_extracted(r, 1)
        self.assertIn("cannot extract large.bin: ", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(target, "large.bin")))
        with open(os.path.join(target, "good.txt")) as f:
            self.assertEqual(f.read(), "a sound entry")
        self.assertEqual(temporaries(target), [])

    def test_the_next_backup_repairs_a_damaged_entry(self):
        # Bit rot in the stored data of unchanged files: the next backup stores them afresh from the files,
        # says so, and succeeds; the one after that carries the sound entries over again.
        content = {"stored.bin": os.urandom(3000), "deflated.txt": text_corpus(150000, 10),
                   "streamed.txt": text_corpus(33 << 20, 11), "fine.txt": text_corpus(20000, 12)}
        for name, data in content.items():
            write(os.path.join(self.src, name), data)
        archive = os.path.join(self.out, "Rot.zip")
        args = ["-add", "-max", archive, self.src + "/*.*"]
        self.assertEqual(run_tool(*args, timeout=300).returncode, 0)
        damaged = ["stored.bin", "deflated.txt", "streamed.txt"]
        for name in damaged:
            flip_byte(archive, name)
        r = run_tool(*args, timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Stored 4 of 4 files", r.stdout)
        self.assertIn("(1 unchanged)", r.stdout)
        self.assertIn("3 unchanged files were damaged; they were stored afresh", r.stdout)
        for name in damaged:
            self.assertIn("\n  %s: " % os.path.join(self.src, name), r.stdout)
        self.unzip_ok(archive)
        self.assertEqual(run_tool("-test", archive, timeout=300).returncode, 0)
        with zipfile.ZipFile(archive) as z:
            for name, data in content.items():
                self.assertEqual(z.read(name), data)
        # The entries stored afresh check sound: nothing is left to change.
        r = run_tool(*args, timeout=300)
        self.assertIn("Nothing changed: 4 selected files", r.stdout)
        self.assertNotIn("damaged", r.stdout)

    def test_a_damaged_entry_never_replaces_a_good_file(self):
        content = {"small.txt": text_corpus(100000, 8), "large.txt": text_corpus(33 << 20, 9)}
        for name, data in content.items():
            write(os.path.join(self.src, name), data)
        archive = os.path.join(self.out, "rot.zip")
        self.assertEqual(run_tool("-add", archive, self.src + "/*.*", timeout=300).returncode, 0)
        for name in content:
            flip_byte(archive, name)
            write(os.path.join(self.src, name), "the good file on the disk")
        r = self.extract(archive, self.src, options=["-overwrite"])
        self.assert_extracted(r, 1)
        for name in content:
            self.assertIn("cannot extract %s: " % name, r.stderr)
            with open(os.path.join(self.src, name)) as f:
                self.assertEqual(f.read(), "the good file on the disk")
        self.assertEqual(temporaries(self.src), [])

    def test_a_stopped_extraction_leaves_the_good_file(self):
        # Stopped while it writes a large file over a good one: the good file stays, no half file is left.
        big = text_corpus(96 << 20, 13)
        write(os.path.join(self.src, "big.txt"), big)
        archive = os.path.join(self.out, "big.zip")
        self.assertEqual(run_tool("-add", archive, self.src + "/*.*", timeout=300).returncode, 0)
        write(os.path.join(self.src, "big.txt"), "the good file on the disk")
        proc = subprocess.Popen([base.TOOL, "-extract", "-overwrite", archive, self.src],
                                env=dict(os.environ, VOSTRAL_ZIP_TEXT="1"), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        deadline = time.time() + 120
        while not any(os.path.getsize(t) > (1 << 20) for t in temporaries(self.src) if os.path.exists(t)):
            self.assertIsNone(proc.poll(), "the extraction ended before it could be stopped")
            self.assertLess(time.time(), deadline, "no temporary file appeared")
            time.sleep(0.01)
        proc.terminate()
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 3, err)
        self.assertIn(b"cancelled", err)
        with open(os.path.join(self.src, "big.txt")) as f:
            self.assertEqual(f.read(), "the good file on the disk")
        self.assertEqual(temporaries(self.src), [])

    def test_unreadable_archives(self):
        write(os.path.join(self.root, "notes.zip"), "not an archive at all\n" * 10)
        cases = [(os.path.join(self.root, "missing.zip"), "No such file"),
                 (os.path.join(self.root, "notes.zip"), "no end of central directory")]
        for archive, text in cases:
            for args in [["-test", archive], ["-extract", archive, os.path.join(self.root, "t")]]:
                with self.subTest(args=args):
                    r = run_tool(*args)
                    self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                    self.assertIn(text, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.root, "t")))


def main():
    args = sys.argv[1:]
    base.TOOL = args.pop(0)
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    if args:
        suite = loader.loadTestsFromNames(args, sys.modules[__name__])
    else:
        for c in [RoundTripTest, HostileTest, OtherToolsTest, DamageTest]:
            suite.addTests(loader.loadTestsFromTestCase(c))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
