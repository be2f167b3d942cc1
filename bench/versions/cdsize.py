#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Central-directory size and 30-day space model for designs A, A', B.
Usage: cdsize.py [avg_name_len] [extra_bytes_per_cd_entry]"""
import sys
name = int(sys.argv[1]) if len(sys.argv) > 1 else 60
extra = int(sys.argv[2]) if len(sys.argv) > 2 else 0
def cd(n, z64=False):   # 46 fixed + name + extra (+12 ZIP64 offset field if offsets >= 4 GiB) + end records
    return n * (46 + name + extra + (12 if z64 else 0)) + 22 + (56 + 20 if z64 or n >= 0xFFFF else 0)
GB, MB = 1e9, 1e6
print(f"name={name} B, extra={extra} B/entry")
for n in (300, 10_000, 30_000, 100_000):
    print(f"  CD for {n:>7} files: {cd(n)/MB:8.3f} MB")
S, ch, days = 1 * GB, 0.01, 30
for n in (300, 100_000):
    c = cd(n); d = S * ch
    A = S + days * d + (days + 1) * c
    A2 = S + days * d + c + days * (n * ch) * 60   # reverse deltas ~60 B per changed entry in side record
    B = S + days * d
    print(f"  1 GB item, {n} files, 1 %/day, {days} states:")
    print(f"    A : per run write {(d + c)/MB:7.1f} MB (full rewrite {S/MB:.0f} MB); space {A/GB:.3f} GB")
    print(f"    A': per run write {(d + 2*c)/MB:7.1f} MB (incl. journal of old CD); space {A2/GB:.3f} GB")
    print(f"    B : per run write {(S + d + c)/MB:7.1f} MB; space {B/GB:.3f} GB (+{S/GB:.0f} GB transient during rewrite)")
