#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the layers of the tree by its #include lines:

- no loop between folders: when a file of folder A includes one of folder B, no file of B (nor of any folder
  that B reaches) includes one of A;
- the core (settings, store, catalogue, journal, backup, platform, app/core, the supervisor) includes nothing
  of the windows' folders and no Qt Widgets header;
- the windows' folders include no SQL header: they ask the catalogue and the journal.

Usage: check-layers.py [REPOSITORY]   (exit 0 when the layers hold, 1 with one line per fault)
"""
import os
import re
import sys

ROOTS = ["src", "tools"]
CORE = ["src/platform", "src/settings", "src/store", "src/catalogue", "src/journal", "src/backup", "src/app/core",
        "src/supervisor"]
WINDOWS = ["src/ui", "src/main", "src/item", "src/options", "src/about", "src/browser", "src/history",
           "src/restore", "src/app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
WIDGETS = re.compile(r"^(QtWidgets/|Q(Application|Widget|Dialog|MainWindow|MessageBox|PushButton|Label|LineEdit|"
                     r"Layout|[HV]BoxLayout|FormLayout|GridLayout|TreeView|ListView|TableView|ToolBar|MenuBar|"
                     r"Menu|StatusBar|ComboBox|CheckBox|SpinBox|ProgressBar|FileDialog|Style|Abstract(Button|"
                     r"ItemView|ScrollArea)|ScrollArea|Splitter|TabWidget|TextEdit|PlainTextEdit|GroupBox|"
                     r"DialogButtonBox|HeaderView|Frame)$)")
SQL = re.compile(r"^(QtSql/|QSql)")


def sources(repo):
    for root in ROOTS:
        for dirpath, _, names in os.walk(os.path.join(repo, root)):
            for name in names:
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(dirpath, name), repo)


def main():
    repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = sorted(sources(repo))
    by_suffix = {}
    for path in files:
        parts = path.split("/")
        for i in range(1, len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(path)

    faults = []
    edges = {}  # folder -> {folder: first (file, include) that makes the edge}
    for path in files:
        folder = os.path.dirname(path)
        with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for quote, name in INCLUDE.findall(text):
            if quote == "<":
                if folder in CORE and WIDGETS.match(name):
                    faults.append("%s: the core includes the Widgets header <%s>" % (path, name))
                if folder in WINDOWS and SQL.match(name):
                    faults.append("%s: a window's folder includes the SQL header <%s>" % (path, name))
                continue
            own = os.path.normpath(os.path.join(folder, name))
            targets = [own] if own in files else by_suffix.get(name, [])
            if not targets:
                continue  # a generated file (ui_*.h, moc) or one outside the tree
            target = os.path.dirname(targets[0])
            if target != folder:
                edges.setdefault(folder, {}).setdefault(target, (path, name))
            if folder in CORE and target in WINDOWS:
                faults.append("%s: the core includes \"%s\" of the windows' folder %s" % (path, name, target))

    # A loop is a folder that reaches itself; name each loop once, by its folders in order.
    seen_loops = set()

    def walk(start, folder, trail):
        for nxt in sorted(edges.get(folder, {})):
            if nxt == start:
                loop = trail + [start]
                key = frozenset(loop)
                if key not in seen_loops:
                    seen_loops.add(key)
                    steps = []
                    for a, b in zip(loop, loop[1:]):
                        file, name = edges[a][b]
                        steps.append("%s includes \"%s\" (%s)" % (a, name, file))
                    faults.append("a loop between folders: " + "; ".join(steps))
            elif nxt not in trail and nxt > start:  # each loop is found from its smallest folder only
                walk(start, nxt, trail + [nxt])

    for folder in sorted(edges):
        walk(folder, folder, [folder])

    for fault in faults:
        print(fault)
    if faults:
        print("%d fault(s) in the layers" % len(faults))
        return 1
    print("the layers hold: %d files, %d folders, no loop" % (len(files), len({os.path.dirname(p) for p in files})))
    return 0


if __name__ == "__main__":
    sys.exit(main())
