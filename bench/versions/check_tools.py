#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Open a ZIP with unzip, zipinfo, 7z, bsdtar (seekable and piped), python zipfile;
compare names and extracted content with an expected {name: sha256} JSON.
Usage: check_tools.py ARCHIVE EXPECTED.json [--quiet]"""
import sys, os, json, subprocess, hashlib, shutil, tempfile, zipfile, collections
arc, expf = sys.argv[1], sys.argv[2]
exp = json.load(open(expf))
arc = os.path.abspath(arc)

def sh(cmd, **kw):
    p = subprocess.run(cmd, shell=True, capture_output=True, text=True, errors="replace", **kw)
    return p.returncode, p.stdout, p.stderr

ANCH = os.environ.get("VZ_ANCHOR", "//")
def tree_digest(d):
    out = {}
    for root, _, files in os.walk(d):
        for fn in files:
            p = os.path.join(root, fn)
            if os.path.relpath(p, d) == ANCH: continue
            out[os.path.relpath(p, d)] = hashlib.sha256(open(p, "rb").read()).hexdigest()
    return out

def verdict(got):
    if got == exp: return "LATEST-EXACT"
    extra = sorted(set(got) - set(exp)); missing = sorted(set(exp) - set(got))
    wrong = sorted(k for k in set(got) & set(exp) if got[k] != exp[k])
    return f"DIFF extra={extra[:3]}({len(extra)}) missing={len(missing)} wrongcontent={len(wrong)}"

def names_verdict(names):
    names = [n for n in names if n not in (ANCH, ANCH.rstrip("/"))]
    c = collections.Counter(names)
    dups = [k for k, v in c.items() if v > 1]
    s = set(names)
    return f"n={len(names)} dups={len(dups)} extra={len(s-set(exp))} missing={len(set(exp)-s)}"

def first(s, n=3):
    lines = [l for l in s.splitlines() if l.strip()]
    return " | ".join(lines[:n])

res = []
# listings
rc, o, e = sh(f"unzip -t -q '{arc}'"); res.append(("unzip -t", rc, first(o + e, 4)))
rc, o, e = sh(f"zipinfo -1 '{arc}'"); res.append(("zipinfo -1", rc, names_verdict(o.split("\n")[:-1]) + " " + first(e)))
rc, o, e = sh(f"zipinfo '{arc}' | tail -1"); res.append(("zipinfo", rc, first(o + e)))
rc, o, e = sh(f"7z t '{arc}'")
res.append(("7z t", rc, first("\n".join(l for l in (o + e).splitlines() if any(w in l for w in ("Warn", "Error", "Everything", "Files:", "error", "Unconfirmed", "payload", "Headers", "Offset", "Physical", "Tail"))), 8)))
rc, o, e = sh(f"7z l -slt '{arc}'")
names = [l[7:] for l in o.splitlines() if l.startswith("Path = ")][1:]
res.append(("7z l", rc, names_verdict(names)))
rc, o, e = sh(f"bsdtar -tf '{arc}'"); res.append(("bsdtar -tf (file)", rc, names_verdict(o.split("\n")[:-1]) + " " + first(e)))
rc, o, e = sh(f"cat '{arc}' | bsdtar -tf -"); res.append(("cat|bsdtar -tf -", rc, names_verdict(o.split("\n")[:-1]) + " " + first(e)))
try:
    z = zipfile.ZipFile(arc); nl = z.namelist(); bad = z.testzip()
    res.append(("python zipfile", 0, names_verdict(nl) + f" testzip={bad}"))
except Exception as ex:
    res.append(("python zipfile", 1, repr(ex)))
# extractions
def ext(label, cmd=None, py=False):
    d = tempfile.mkdtemp(dir="/tmp/spike")
    try:
        if py:
            try: zipfile.ZipFile(arc).extractall(d); rc, err = 0, ""
            except Exception as ex: rc, err = 1, repr(ex)
        else:
            rc, o, e = sh(cmd.format(a=arc, d=d)); err = first(e + ("" if rc == 0 else o), 3)
        res.append((label, rc, verdict(tree_digest(d)) + (" ERR: " + err if err else "")))
    finally:
        shutil.rmtree(d)
ext("unzip -x", "unzip -q -o '{a}' -d '{d}'")
ext("7z x", "7z x -y -o'{d}' '{a}' >/dev/null")
ext("bsdtar -xf file", "bsdtar -xf '{a}' -C '{d}'")
ext("bsdtar -xf - < file", "bsdtar -xf - -C '{d}' < '{a}'")
ext("cat|bsdtar -xf -", "cat '{a}' | bsdtar -xf - -C '{d}'")
ext("python extractall", py=True)
w = max(len(r[0]) for r in res)
for label, rc, msg in res:
    print(f"  {label:<{w}} rc={rc} {msg}")
