#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that each room of the archiver includes only its own folder and the folders below it.

Usage: check_rooms.py SOURCE_DIR ROOM...   (the rooms from the bottom up, as tools/vostral-zip's
CMakeLists.txt lists them). The public headers in SOURCE_DIR/include/vostral-zip belong to the room
given with --public ROOM; vostral-zip/ArchiverContract.h, the contract, is below every room. Files at
the top (main.cpp) may include any room. Prints each include that breaks the order and fails then."""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("rooms", nargs="+")
    parser.add_argument("--public", default=None, help="the room that the public headers belong to")
    args = parser.parse_args()
    root = pathlib.Path(args.source)
    level = {room: i for i, room in enumerate(args.rooms)}
    public = root / "include" / "vostral-zip"

    def room_of_file(path):
        rel = path.relative_to(root)
        if rel.parts[0] in level:
            return rel.parts[0]
        if path.is_relative_to(public):
            return args.public
        return None

    def room_of_include(name):
        first = name.split("/")[0]
        if first in level and "/" in name:
            return first, True
        if first == "vostral-zip" and (public / name.split("/", 1)[1]).is_file():
            return args.public, True
        if name == "vostral-zip/ArchiverContract.h":
            return None, True
        return None, False

    faults = []
    checked = 0
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        room = room_of_file(path)
        if room is None:
            continue
        checked += 1
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target, known = room_of_include(name)
            where = path.relative_to(root)
            if not known:
                faults.append(f'{where}: "{name}" names no room (include it by its folder, "room/Name.h")')
            elif target is not None and level[target] > level[room]:
                faults.append(f'{where} ({room}) includes "{name}" of the room above it, {target}')
    for fault in faults:
        print(fault)
    if checked == 0:
        print(f"no file of a room found below {root}")
        return 1
    print(f"{checked} files checked, {len(faults)} includes out of order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
