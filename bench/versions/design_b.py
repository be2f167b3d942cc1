#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Design B: main archive = latest state, rewritten each run (temp + rename);
superseded/deleted entries of run r go to side archive Letters.r000r.zip with a
manifest (.vostral-manifest.json: names added in run r, to drop when going back).
Measures bytes written per run, space, and what 'restore as of run K' reads.
Usage: design_b.py OUTDIR [--restore-run 3]"""
import sys, os, json, argparse, zipfile, hashlib
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vzip import *
ap = argparse.ArgumentParser(); ap.add_argument("out"); ap.add_argument("--restore-run", type=int, default=3)
a = ap.parse_args(); os.makedirs(a.out, exist_ok=True)
main = os.path.join(a.out, "Letters.zip")

def write_zip(path, files):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        ents = [write_local(f, nm, files[nm]) for nm in sorted(files)]
        write_cd(f, ents); fsync(f); n = f.tell()
    os.replace(tmp, path); return n

tree = initial_tree(); stats = [{"run": 0, "written": write_zip(main, tree)}]
prev = dict(tree); states = {0: digest(tree)}
for r, changed, deleted, cur in runs(tree, 5):
    superseded = {nm: prev[nm] for nm in list(changed) + deleted if nm in prev}
    added = [nm for nm in changed if nm not in prev]
    superseded[".vostral-manifest.json"] = json.dumps({"run": r, "added": added}).encode()
    side_n = write_zip(os.path.join(a.out, f"Letters.r{r:04d}.zip"), superseded)  # 1. side first
    main_n = write_zip(main, cur)                                                  # 2. full rewrite
    stats.append({"run": r, "written": side_n + main_n, "side": side_n, "main": main_n,
                  "read_unchanged": main_n - sum(len(v) for v in changed.values())})
    prev = dict(cur); states[r] = digest(cur)
space = sum(os.path.getsize(os.path.join(a.out, x)) for x in os.listdir(a.out) if x.endswith(".zip"))
for s in stats: print(s)
print("space after 5 runs:", space)

# restore as of run K: latest + side archives newer than K, newest first
K = a.restore_run; read = 0
z = zipfile.ZipFile(main); st = {i.filename: ("main", i) for i in z.infolist()}
read += os.path.getsize(main) - z.infolist()[-1].header_offset  # roughly the CD + last entry; CD read
arcs = {"main": z}
for r in range(5, K, -1):
    zs = zipfile.ZipFile(os.path.join(a.out, f"Letters.r{r:04d}.zip")); arcs[r] = zs
    man = json.loads(zs.read(".vostral-manifest.json"))
    for nm in man["added"]: st.pop(nm, None)
    for i in zs.infolist():
        if i.filename != ".vostral-manifest.json": st[i.filename] = (r, i)
    read += os.path.getsize(zs.filename)   # small; read whole
got = {nm: hashlib.sha256(arcs[src].read(i)).hexdigest() for nm, (src, i) in st.items()}
read += sum(i.compress_size + 30 + len(i.filename) for src, i in st.values() if src == "main")
print(f"restore as of run {K}: exact={got == states[K]} archives opened={len(arcs)} bytes read~{read}")
