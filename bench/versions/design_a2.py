#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Design A' (variant of A for many files): each run writes its new entries OVER the previous
central directory (after journaling it), then one new CD + end record; older states are kept as
reverse deltas in the side record instead of old CDs in the archive.
Usage: design_a2.py OUTDIR [--runs N] [--kill-after-entries RUN]"""
import sys, os, json, argparse, zlib, struct, hashlib, shutil
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vzip import *
ap = argparse.ArgumentParser(); ap.add_argument("out"); ap.add_argument("--runs", type=int, default=5)
ap.add_argument("--kill-after-entries", type=int, default=0)
a = ap.parse_args(); os.makedirs(a.out, exist_ok=True)
arc = os.path.join(a.out, "Letters.zip"); side = arc + ".vstate"; jrn = arc + ".vjournal"
def save(path, obj):
    with open(path + ".tmp", "w") as s: json.dump(obj, s); fsync(s)
    os.replace(path + ".tmp", path)
def erec(e): return [e.off, e.method, e.crc, e.csize, e.usize]
def recover():
    """Roll back an interrupted run: truncate at old CD offset, put back journaled CD+EOCD."""
    if not os.path.exists(jrn): return False
    j = json.load(open(jrn))
    with open(arc, "r+b") as f:
        f.seek(j["cd_off"]); f.write(bytes.fromhex(j["tail"])); f.truncate(); fsync(f)
    os.remove(jrn); return True

anchor = os.environ.get("VZ_ANCHOR")
tree = initial_tree(); live = {}
with open(arc, "wb") as f:
    if anchor: live[anchor] = write_local(f, anchor, b"")
    for nm in sorted(tree): live[nm] = write_local(f, nm, tree[nm])
    fsync(f); cd_off, end = write_cd(f, [live[k] for k in sorted(live)]); fsync(f)
rec = {"cd_off": cd_off, "end": end, "reverse_deltas": []}; save(side, rec)
json.dump(digest(tree), open(os.path.join(a.out, "expected_state0.json"), "w"))
stats = []
for r, changed, deleted, cur in runs(tree, a.runs):
    with open(arc, "rb") as f:
        f.seek(rec["cd_off"]); tail = f.read()
    save(jrn, {"run": r, "cd_off": rec["cd_off"], "tail": tail.hex()})   # 1. journal old CD+EOCD, fsync
    rdelta = {"run": r, "prev": {nm: erec(live[nm]) for nm in list(changed) + deleted if nm in live},
              "added": [nm for nm in changed if nm not in live]}
    before = dict(live)
    with open(arc, "r+b") as f:
        f.seek(rec["cd_off"])                                             # 2. overwrite old CD
        for nm in sorted(changed): live[nm] = write_local(f, nm, changed[nm])
        for d in deleted: del live[d]
        fsync(f)
        if r == a.kill_after_entries:
            shutil.copy(arc, arc + ".killed"); print("simulated kill; recover():", end=" ")
            shutil.copy(arc + ".killed", arc); live = before
            print(recover(), "identical to previous:", open(arc, "rb").read() == open(arc + f".ok{r-1}", "rb").read())
            break
        cd_off, end = write_cd(f, [live[k] for k in sorted(live)]); f.truncate(); fsync(f)  # 3. new CD, truncate
    rec["reverse_deltas"].append(rdelta); rec["cd_off"], rec["end"] = cd_off, end
    save(side, rec)                                                       # 4. commit side record
    os.remove(jrn)                                                        # 5. drop journal
    json.dump(digest(cur), open(os.path.join(a.out, f"expected_state{r}.json"), "w"))
    shutil.copy(arc, arc + f".ok{r}")
    stats.append({"run": r, "file_len": end, "cd": end - cd_off, "side_record": os.path.getsize(side)})
for s in stats: print(s)

def read_state(K):
    """Latest CD (parsed by zipfile) + reverse deltas back to K; read entries by local header."""
    import zipfile
    z = zipfile.ZipFile(arc)
    st = {i.filename: [i.header_offset, i.compress_type, i.CRC, i.compress_size, i.file_size] for i in z.infolist()}
    for d in reversed(rec["reverse_deltas"]):
        if d["run"] <= K: break
        for nm in d["added"]: st.pop(nm, None)
        st.update(d["prev"])
    out = {}
    with open(arc, "rb") as f:
        for nm, (off, meth, crc, cs, us) in st.items():
            f.seek(off); h = f.read(30); nl, xl = struct.unpack("<HH", h[26:30])
            f.seek(off + 30 + nl + xl); data = f.read(cs)
            if meth == 8: data = zlib.decompress(data, -15)
            assert zlib.crc32(data) == crc and len(data) == us
            out[nm] = hashlib.sha256(data).hexdigest()
    out.pop(anchor, None); return out
if not a.kill_after_entries:
    for K in range(a.runs + 1):
        exp = json.load(open(os.path.join(a.out, f"expected_state{K}.json")))
        print(f"state {K} via reverse deltas: exact={read_state(K) == exp}")
