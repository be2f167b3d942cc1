#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The result vostral-zip hands over through the file that VOSTRAL_ZIP_RESULT names: written whole at the
end of every run, with the exit status, the counts, the sizes, the archive and every file not stored.

Usage: test_result_file.py PATH-TO-vostral-zip [unittest arguments]
"""
import fcntl
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = None


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


class ResultFileTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vzr-", dir=os.getcwd())
        self.src = os.path.join(self.root, "src")
        self.out = os.path.join(self.root, "out")
        self.result = os.path.join(self.root, "handover", "result.json")
        os.makedirs(self.src)
        os.makedirs(self.out)
        os.makedirs(os.path.dirname(self.result))

    def env(self, with_result=True):
        env = dict(os.environ, VOSTRAL_ZIP_TEXT="1")
        env.pop("VOSTRAL_ZIP_RESULT", None)
        if with_result:
            env["VOSTRAL_ZIP_RESULT"] = self.result
        return env

    def run_tool(self, *args, preexec=None):
        return subprocess.run([TOOL, *args], capture_output=True, text=True, env=self.env(), timeout=120,
                              preexec_fn=preexec)

    def read_result(self):
        # Written whole: a temporary file renamed into place, nothing else left in the folder.
        self.assertEqual(os.listdir(os.path.dirname(self.result)), ["result.json"])
        with open(self.result) as f:
            return json.load(f)

    def test_outcomes(self):
        archive = os.path.join(self.out, "Letters")
        write(os.path.join(self.src, "a.txt"), "alpha " * 1000)
        write(os.path.join(self.src, "sub", "b.txt"), "beta " * 300)
        pipe = os.path.join(self.src, "pipe.txt")
        gone = os.path.join(self.src, "gone.txt")

        def make_unreadable():
            # Root reads every file whatever its permission bits: these cannot be stored by anyone.
            os.mkfifo(pipe)
            os.symlink(os.path.join(self.root, "vanished.txt"), gone)

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))

        cases = [
            # (name, prepare, arguments, preexec, expected exit status, expected fields)
            ("ok", None, ["-add", "-rec", archive, self.src + "/*.txt"], None, 0,
             {"written": True, "cancelled": False, "filesSelected": 2, "filesStored": 2, "filesNotStored": 0,
              "bytesRead": 6000 + 1500, "reason": "", "message": "", "problems": []}),
            # The same again: the archive is left untouched, and the backup is as much in place as above.
            ("unchanged", None, ["-add", "-rec", archive, self.src + "/*.txt"], None, 0,
             {"written": True, "cancelled": False, "filesSelected": 2, "filesStored": 2, "filesNotStored": 0,
              "bytesRead": 6000 + 1500, "reason": "", "message": "", "problems": []}),
            ("partial", make_unreadable, ["-add", "-rec", archive, self.src + "/*.txt"], None, 1,
             {"written": True, "filesSelected": 4, "filesStored": 2, "filesNotStored": 2, "reason": ""}),
            ("missing source", None, ["-add", archive, os.path.join(self.root, "nowhere") + "/*.*"], None, 3,
             {"written": False, "cancelled": False, "filesStored": 0, "bytesWritten": 0,
              "reason": "the source folder %s does not exist" % os.path.join(self.root, "nowhere")}),
            ("device full", lambda: write(os.path.join(self.src, "big.bin"), os.urandom(1 << 20)),
             ["-add", archive + "Full", self.src + "/*.*"], limit_file_size, 3,
             {"written": False, "cancelled": False, "reason": "File too large", "bytesWritten": 0}),
            ("usage error", None, ["-add", "-nonsense", archive, self.src + "/*.*"], None, 2,
             {"written": False, "filesSelected": 0}),
            # No file to store: nothing backed up, even where an archive of earlier runs stays as it was.
            ("nothing selected", None, ["-add", archive, self.src + "/*.none"], None, 3,
             {"written": False, "cancelled": False, "filesSelected": 0, "filesStored": 0, "bytesWritten": 0,
              "reason": "Nothing backed up: no file in %s/ matches *.none" % self.src}),
            ("only in sub-folders", None, ["-add", archive + "Sub", self.src + "/b.txt"], None, 3,
             {"written": False, "filesSelected": 0,
              "reason": "Nothing backed up: no file in %s/ matches b.txt, but 1 matching file is in a "
                        "sub-folder; turn on Sub-folders to include it" % self.src}),
        ]
        for name, prepare, args, preexec, status, fields in cases:
            with self.subTest(name):
                if os.path.exists(self.result):
                    os.remove(self.result)
                if prepare:
                    prepare()
                before = os.stat(archive + ".zip") if os.path.exists(archive + ".zip") else None
                r = self.run_tool(*args, preexec=preexec)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                result = self.read_result()
                self.assertEqual(result["program"], "vostral-zip")
                self.assertEqual(result["exitStatus"], status)
                for key, value in fields.items():
                    self.assertEqual(result[key], value, key)
                if result["written"]:
                    self.assertEqual(result["archive"], archive + ".zip")
                    self.assertEqual(result["bytesWritten"], os.path.getsize(archive + ".zip"))
                else:
                    self.assertNotEqual(result["reason"], "")
                    self.assertIn(result["reason"], result["message"] + r.stderr)
                if name == "unchanged":
                    after = os.stat(archive + ".zip")
                    self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
                    self.assertIn("left untouched", r.stdout)
                if name == "partial":
                    problems = {p["path"]: p["reason"] for p in result["problems"]}
                    self.assertEqual(sorted(problems), [gone, pipe])
                    self.assertEqual(problems[pipe], "it is not a regular file (a pipe, socket or device)")
                    self.assertIn("No such file or directory", problems[gone])
                if name == "usage error":
                    self.assertIn("-nonsense", result["reason"])

    def test_cancelled(self):
        # Another run holds the archive folder, so this one waits before it writes anything; it is told to
        # stop while it waits, and stops as soon as it may go on.
        write(os.path.join(self.src, "a.txt"), "alpha")
        holder = os.open(self.out, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(holder, fcntl.LOCK_EX)
        proc = subprocess.Popen([TOOL, "-add", os.path.join(self.out, "Stop"), self.src + "/*.*"],
                                env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.wait_until_blocked_on_lock(proc)
            proc.terminate()
        finally:
            os.close(holder)
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 3, err)
        result = self.read_result()
        self.assertEqual((result["written"], result["cancelled"], result["exitStatus"]), (False, True, 3))
        self.assertEqual(os.listdir(self.out), [])

    def wait_until_blocked_on_lock(self, proc):
        # It has the folder open to take its lock, which it cannot get while the test holds it.
        deadline = time.monotonic() + 60
        fds = os.path.join("/proc", str(proc.pid), "fd")
        while time.monotonic() < deadline:
            try:
                if any(os.path.realpath(os.path.join(fds, fd)) == os.path.realpath(self.out)
                       for fd in os.listdir(fds)):
                    return
            except FileNotFoundError:
                pass  # a descriptor closed while it was looked at; the next look settles it

            self.assertIsNone(proc.poll(), "the run ended before it waited for the folder")
            time.sleep(0.01)
        self.fail("the run never waited for the folder")

    def test_nothing_written_without_the_variable(self):
        write(os.path.join(self.src, "a.txt"), "alpha")
        r = subprocess.run([TOOL, "-add", os.path.join(self.out, "A"), self.src + "/*.*"], capture_output=True,
                           text=True, env=self.env(with_result=False), cwd=os.path.dirname(self.result))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(os.path.dirname(self.result)), [])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main(verbosity=2)
