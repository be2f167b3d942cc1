#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Design A: append changed entries + full new central directory per run.
Usage: design_a.py OUTDIR [--dd] [--z64] [--runs N]
Writes OUTDIR/Letters.zip, OUTDIR/Letters.zip.vstate (side record, JSON),
OUTDIR/expected_state{k}.json (sha256 per name), OUTDIR/stats.json."""
import sys, os, json, shutil, argparse
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vzip import *

ap = argparse.ArgumentParser(); ap.add_argument("out"); ap.add_argument("--dd", action="store_true")
ap.add_argument("--z64", action="store_true"); ap.add_argument("--runs", type=int, default=5)
ap.add_argument("--keep-copies", action="store_true")
a = ap.parse_args()
os.makedirs(a.out, exist_ok=True)
arc = os.path.join(a.out, "Letters.zip"); side = arc + ".vstate"

def save_side(rec):
    # real impl: two checksummed slots written alternately (FAT has no atomic rename-over)
    tmp = side + ".tmp"
    with open(tmp, "w") as s: json.dump(rec, s); fsync(s)
    os.replace(tmp, side)

tree = initial_tree()
stats = []
with open(arc, "wb") as f:
    live = {}
    anchor = os.environ.get("VZ_ANCHOR")   # permanent entry at offset 0, never superseded
    if anchor: live[anchor] = write_local(f, anchor, b"", a.dd, a.z64)
    for nm in sorted(tree):
        live[nm] = write_local(f, nm, tree[nm], a.dd, a.z64)
    fsync(f)
    cd_off, end = write_cd(f, [live[k] for k in sorted(live)], a.dd, a.z64); fsync(f)
rec = {"states": [{"run": 0, "cd_off": cd_off, "end": end}], "pending": None}
save_side(rec)
json.dump(digest(tree), open(os.path.join(a.out, "expected_state0.json"), "w"))
stats.append({"run": 0, "written": end, "cd_size": None, "file_len": end})
if a.keep_copies: shutil.copy(arc, arc + ".state0")

for r, changed, deleted, cur in runs(tree, a.runs):
    old_len = os.path.getsize(arc)
    rec["pending"] = {"run": r, "old_len": old_len}; save_side(rec)      # 1. intent, fsync
    with open(arc, "r+b") as f:
        f.seek(old_len)
        for nm in sorted(changed):
            live[nm] = write_local(f, nm, changed[nm], a.dd, a.z64)        # 2. new entries
        for d in deleted: del live[d]
        data_end = f.tell(); fsync(f)                                      # 3. fsync data
        cd_off, end = write_cd(f, [live[k] for k in sorted(live)], a.dd, a.z64)
        fsync(f)                                                           # 4. fsync CD+EOCD
    rec["states"].append({"run": r, "cd_off": cd_off, "end": end}); rec["pending"] = None
    save_side(rec)                                                         # 5. commit
    json.dump(digest(cur), open(os.path.join(a.out, f"expected_state{r}.json"), "w"))
    stats.append({"run": r, "written": end - old_len, "data": data_end - old_len,
                  "cd_size": end - cd_off, "file_len": end,
                  "changed_uncompressed": sum(len(v) for v in changed.values())})
    if a.keep_copies: shutil.copy(arc, arc + f".state{r}")
json.dump(stats, open(os.path.join(a.out, "stats.json"), "w"), indent=1)
for s in stats: print(s)
