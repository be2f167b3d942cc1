#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads an archive that vostral-zip keeps with versions, without Vostral: Python 3 and this file are enough.

    vostral-state.py ARCHIVE                 list the kept states, newest first
    vostral-state.py ARCHIVE N TARGET        write state N's files below TARGET (folders as in the archive)
    vostral-state.py --repair ARCHIVE        undo a run that was interrupted while it wrote the archive

The newest state is the archive itself (unzip, 7-Zip and file managers open it). The earlier ones are
described by ARCHIVE.versions beside it: a first line {"format": "vostral-versions", ...}, then one JSON
object a line; a line with "state" is one run, whose "written" list holds, in base 64, the ZIP central
directory records of the entries that run wrote (their offsets point into ARCHIVE), and whose "removed" list
holds the names the run's directory no longer listed. A state is the states before it with its own changes.
While a run writes in place, ARCHIVE.undo holds the bytes it writes over ("tail", base 64, from "directory").
"""
import base64
import datetime
import json
import os
import struct
import sys
import zlib


def records(path):
    """The record's states, oldest first, as (object, [(name, central record fields)])."""
    states = []
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    for line in lines[1:]:
        try:
            o = json.loads(line)
        except ValueError:
            break  # a torn last line: that run did not finish
        if "state" not in o:
            continue
        entries = []
        for raw in o.get("written", []):
            entries.append(central(base64.b64decode(raw)))
        o["entries"] = entries
        o["gone"] = [base64.b64decode(n) for n in o.get("removed", [])]
        states.append(o)
    return states


def central(raw):
    (sig, _made, _need, flags, method, _t, _d, crc, csize, usize, nlen, xlen, clen, _disk, _ia, ea,
     offset) = struct.unpack("<IHHHHHHIIIHHHHHII", raw[:46])
    assert sig == 0x02014B50, "not a central directory record"
    name = raw[46:46 + nlen]
    extra = raw[46 + nlen:46 + nlen + xlen]
    # ZIP64 sizes and offset, in this order, for the fields that are 0xFFFFFFFF.
    pos = 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack("<HH", extra[pos:pos + 4])
        if tag == 1:
            values = iter(struct.unpack("<%dQ" % (size // 8), extra[pos + 4:pos + 4 + size // 8 * 8]))
            usize = next(values) if usize == 0xFFFFFFFF else usize
            csize = next(values) if csize == 0xFFFFFFFF else csize
            offset = next(values) if offset == 0xFFFFFFFF else offset
        pos += 4 + size
    return name, {"method": method, "crc": crc, "csize": csize, "usize": usize, "offset": offset,
                  "mode": ea >> 16, "flags": flags}


def listing(states, number):
    files = {}
    for o in states:
        for n in o["gone"]:
            files.pop(n, None)
        for n, e in o["entries"]:
            files[n] = e
        if o["state"] == number:
            return files
    raise SystemExit("the archive keeps no state %d" % number)


def extract(archive, files, target):
    target = os.path.realpath(target)
    with open(archive, "rb") as f:
        for name, e in sorted(files.items()):
            rel = name.decode("utf-8", "surrogateescape")
            path = os.path.realpath(os.path.join(target, rel))
            if not path.startswith(target + os.sep) or os.path.isabs(rel):
                print("left out (outside the target): %s" % rel, file=sys.stderr)
                continue
            if rel.endswith("/"):
                os.makedirs(path, exist_ok=True)
                continue
            f.seek(e["offset"])
            header = f.read(30)
            nlen, xlen = struct.unpack("<HH", header[26:30])
            f.seek(e["offset"] + 30 + nlen + xlen)
            data = f.read(e["csize"])
            if e["method"] == 8:
                data = zlib.decompress(data, -15)
            elif e["method"] != 0:
                print("left out (compression method %d): %s" % (e["method"], rel), file=sys.stderr)
                continue
            if zlib.crc32(data) != e["crc"] or len(data) != e["usize"]:
                print("damaged, left out: %s" % rel, file=sys.stderr)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if e["mode"] & 0o170000 == 0o120000:
                os.symlink(data.decode("utf-8", "surrogateescape"), path)
                continue
            with open(path, "wb") as out:
                out.write(data)
            if e["mode"] & 0o777:
                os.chmod(path, e["mode"] & 0o777)


def repair(archive):
    journal = archive + ".undo"
    if not os.path.exists(journal):
        print("%s needed no repair." % archive)
        return
    with open(journal) as f:
        j = json.load(f)
    states = records(archive + ".versions")
    if not states or states[-1]["state"] != j["state"]:
        with open(archive, "r+b") as f:
            f.seek(j["directory"])
            f.write(base64.b64decode(j["tail"]))
            f.truncate()
            f.flush()
            os.fsync(f.fileno())
    os.remove(journal)
    print("%s is again as its last finished run left it." % archive)


def main(argv):
    if len(argv) == 2 and argv[0] == "--repair":
        repair(argv[1])
    elif len(argv) == 1:
        for o in reversed(records(argv[0] + ".versions")):
            when = datetime.datetime.fromtimestamp(o["time"]).strftime("%Y-%m-%d %H:%M")
            print("%4d  %s  %d files  %d bytes" % (o["state"], when, o["files"], o["bytes"]))
    elif len(argv) == 3:
        extract(argv[0], listing(records(argv[0] + ".versions"), int(argv[1])), argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
