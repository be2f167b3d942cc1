#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Design A: read state K without copying, by giving zipfile a view of the file that ends
at state K's end record (offset from the side record). Counts bytes actually read.
Usage: restore_a.py DIR K"""
import sys, os, io, json, zipfile, hashlib
d, K = sys.argv[1], int(sys.argv[2])
rec = json.load(open(os.path.join(d, "Letters.zip.vstate")))
end = next(s["end"] for s in rec["states"] if s["run"] == K)
class View(io.RawIOBase):
    def __init__(s, f, n): s.f, s.n, s.pos, s.nread = f, n, 0, 0
    def seekable(s): return True
    def readable(s): return True
    def tell(s): return s.pos
    def seek(s, off, wh=0):
        s.pos = off if wh == 0 else (s.pos + off if wh == 1 else s.n + off); return s.pos
    def read(s, k=-1):
        k = s.n - s.pos if k < 0 else min(k, s.n - s.pos)
        s.f.seek(s.pos); b = s.f.read(k); s.pos += len(b); s.nread += len(b); return b
v = View(open(os.path.join(d, "Letters.zip"), "rb"), end)
z = zipfile.ZipFile(v)
got = {i.filename: hashlib.sha256(z.read(i)).hexdigest() for i in z.infolist()
       if i.filename != os.environ.get("VZ_ANCHOR")}
exp = json.load(open(os.path.join(d, f"expected_state{K}.json")))
print(f"state {K}: exact={got == exp} files={len(got)} bytes read={v.nread} "
      f"(archive {os.path.getsize(os.path.join(d, 'Letters.zip'))})")
