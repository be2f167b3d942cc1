#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the small dBase III fixtures of the legacy import tests into this folder."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

FIELDS = [("NOTES", 10), ("APPLIC", 20), ("PATH", 30), ("MASK", 12), ("GROUP", 10)]


def dbf(records, ldid=0x01, codec="cp437", fields=FIELDS):
    """records: list of (deleted, {field: text})"""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(length for _, length in fields)
    out = bytearray(struct.pack("<BBBBIHH", 0x03, 99, 12, 31, len(records), header_len, record_len))
    out += bytes(17) + bytes([ldid]) + bytes(2)
    for name, length in fields:
        out += name.encode("ascii").ljust(11, b"\0") + b"C" + bytes(4) + bytes([length, 0]) + bytes(14)
    out += b"\r"
    for deleted, values in records:
        out += b"*" if deleted else b" "
        for name, length in fields:
            out += values.get(name, "").encode(codec).ljust(length, b" ")[:length]
    out += b"\x1a"
    return bytes(out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


three = [
    (False, {"NOTES": "x", "APPLIC": "Letters", "PATH": "C:\\Data\\Letters\\", "MASK": "*.doc", "GROUP": "Office"}),
    (True, {"APPLIC": "Old stuff", "PATH": "C:\\Old\\", "MASK": "*.*"}),
    (False, {"APPLIC": "Yearly accounts", "PATH": "C:\\Accounts\\", "MASK": "*.xls"}),
    (False, {"APPLIC": "Caf\u00e9 M\u00fcller", "PATH": "C:\\Caf\u00e9\\", "MASK": "-*.tmp", "GROUP": "Kunden"}),
]
write("legacy-three.dbf", dbf(three))
write("legacy-empty.dbf", dbf([]))
write("legacy-truncated.dbf", dbf(three)[:-40])
write("legacy-1252.dbf", dbf([(False, {"APPLIC": "Se\u00f1or", "PATH": "D:\\", "MASK": "*.*"})], ldid=0x03, codec="cp1252"))
write("legacy-nomask.dbf", dbf([(False, {"APPLIC": "A", "PATH": "B"})], fields=[("APPLIC", 10), ("PATH", 10), ("GROUP", 5)]))
