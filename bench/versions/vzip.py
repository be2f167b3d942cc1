#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Minimal hand-built ZIP writer for the 'versions' spike (struct only)."""
import struct, zlib, os, hashlib, json, random

def dos_dt(t=(2026, 12, 18, 0, 10, 0)):
    y, mo, d, h, mi, s = t
    return (h << 11) | (mi << 5) | (s // 2), ((y - 1980) << 9) | (mo << 5) | d

class Ent:  # one live local entry
    __slots__ = ("name", "method", "crc", "csize", "usize", "off", "z64")

def compress(data, method):
    if method == 0:
        return data
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()

def write_local(f, name, data, dd=False, force_z64=False):
    """Append one local entry at the current end of f; return Ent."""
    method = 8 if not name.startswith("rnd") else 0
    comp = compress(data, method)
    e = Ent(); e.name = name; e.method = method
    e.crc = zlib.crc32(data); e.csize = len(comp); e.usize = len(data)
    e.off = f.tell()
    e.z64 = force_z64 or e.usize >= 0xFFFFFFFF or e.csize >= 0xFFFFFFFF
    nb = name.encode()
    tm, dt = dos_dt()
    flags = 0x0800 | (0x0008 if dd else 0)
    ver = 45 if e.z64 else 20
    extra = b""
    if dd:
        crc = cs = us = 0
        if e.z64:
            cs = us = 0xFFFFFFFF; extra = struct.pack("<HHQQ", 1, 16, 0, 0)
    elif e.z64:
        crc, cs, us = e.crc, 0xFFFFFFFF, 0xFFFFFFFF
        extra = struct.pack("<HHQQ", 1, 16, e.usize, e.csize)
    else:
        crc, cs, us = e.crc, e.csize, e.usize
    f.write(struct.pack("<IHHHHHIIIHH", 0x04034b50, ver, flags, method, tm, dt,
                        crc, cs, us, len(nb), len(extra)) + nb + extra)
    f.write(comp)
    if dd:
        if e.z64:
            f.write(struct.pack("<IIQQ", 0x08074b50, e.crc, e.csize, e.usize))
        else:
            f.write(struct.pack("<IIII", 0x08074b50, e.crc, e.csize, e.usize))
    return e

def cd_bytes(ents, dd=False):
    out = []
    tm, dt = dos_dt()
    for e in ents:
        nb = e.name.encode()
        ex = b""; cs, us, off = e.csize, e.usize, e.off
        vals = []
        if us >= 0xFFFFFFFF or e.z64: vals.append(us); us = 0xFFFFFFFF
        if cs >= 0xFFFFFFFF or e.z64: vals.append(cs); cs = 0xFFFFFFFF
        if off >= 0xFFFFFFFF: vals.append(off); off = 0xFFFFFFFF
        if vals:
            ex = struct.pack("<HH", 1, 8 * len(vals)) + b"".join(struct.pack("<Q", v) for v in vals)
        ver = 45 if vals else 20
        flags = 0x0800 | (0x0008 if dd else 0)
        out.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, (3 << 8) | ver, ver, flags,
                               e.method, tm, dt, e.crc, cs, us, len(nb), len(ex), 0, 0, 0,
                               0o100644 << 16, off) + nb + ex)
    return b"".join(out)

def write_cd(f, ents, dd=False, z64_end=False):
    """Append central directory + (ZIP64 end record + locator) + end record. Return (cd_off, end)."""
    cd_off = f.tell()
    cd = cd_bytes(ents, dd)
    f.write(cd)
    n = len(ents)
    need64 = z64_end or n >= 0xFFFF or cd_off >= 0xFFFFFFFF or len(cd) >= 0xFFFFFFFF
    if need64:
        z64_off = f.tell()
        f.write(struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, n, n, len(cd), cd_off))
        f.write(struct.pack("<IIQI", 0x07064b50, 0, z64_off, 1))
        f.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF,
                            0xFFFFFFFF, 0xFFFFFFFF, 0))
    else:
        f.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, n, n, len(cd), cd_off, 0))
    return cd_off, f.tell()

def fsync(f):
    f.flush(); os.fsync(f.fileno())

# ---------- test tree ----------
WORDS = ("dear sir madam letter regarding your account backup invoice meeting tomorrow "
         "thanks regards project schedule delivery payment contract vostral zip").split()

def text_blob(rng, size):
    out = []; n = 0
    while n < size:
        w = rng.choice(WORDS); out.append(w); n += len(w) + 1
    return (" ".join(out)[:size]).encode()

def make_file(rng, name, gen=0):
    size = rng.randint(100_000, 300_000)
    if name.startswith("rnd"):
        return rng.randbytes(size)
    return text_blob(rng, size) + f"\ngeneration {gen}\n".encode()

def initial_tree(n=300, seed=1):
    rng = random.Random(seed)
    tree = {}
    for i in range(n):
        name = (f"rnd/file{i:03d}.bin" if i % 2 else f"txt/letter{i:03d}.txt")
        tree[name] = make_file(rng, name)
    return tree

def runs(tree, nruns=5, frac=0.01, seed=2):
    """Yield (run, changed{name:data}, deleted[names]) applying to a copy; run 4 also deletes+adds."""
    rng = random.Random(seed)
    cur = dict(tree)
    for r in range(1, nruns + 1):
        k = max(1, int(len(cur) * frac))
        names = rng.sample(sorted(cur), k)
        if r == 1 and os.environ.get("VZ_TOUCH_FIRST"): names = [sorted(cur)[0]] + names[1:]
        changed = {nm: make_file(rng, nm, r) for nm in names}
        deleted = []
        if r == 4:
            victim = sorted(set(cur) - set(names))[-1 if os.environ.get("VZ_VICTIM") == "last" else 0]
            deleted.append(victim); changed[f"txt/new_in_run{r}.txt"] = make_file(rng, "txt/x", r)
        for d in deleted: del cur[d]
        cur.update(changed)
        yield r, changed, deleted, dict(cur)

def digest(tree):
    return {k: hashlib.sha256(v).hexdigest() for k, v in tree.items()}
