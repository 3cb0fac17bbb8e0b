#!/usr/bin/env python3
"""Fails on an include that goes the wrong way between the project's layers.

Rules:
  omdesk-layers   OMDESK's libraries stand in the order comm < device < shell
                  < call < setup: a source of one of them includes no header of a
                  higher one (upward calls go through the hooks the higher
                  layer registers at start-up). Test folders may install the
                  hooks of higher layers and are not checked.
  platform-suite  nothing in platform/ includes a header of the suite's own
                  folders (the platform never calls the suite).
  platform-base   platform/base includes nothing of platform/fs or
                  platform/profile.
  platform-ipc    platform/ipc reaches the window manager only through what
                  it publishes for it (platform/win/winshare.h).

The rules hold for the libraries and programs; test folders (tests/,
faxtests/, ...) may link and install what their tests need and are not checked.

Prints every offending include as file:line, the rule and what it names, and
exits 1 when there is one. Usage: check_includes.py [source root]
"""
import os
import re
import sys

LAYERS = ["comm", "device", "shell", "call", "setup"]
# Sources that are not part of a layer's library: the program's entry links
# every layer and registers their hooks.
PROGRAMS = {"omdesk/shell/omdesk_main.cpp"}
# Top-level folders that are not the suite: the platform itself, test and
# build support.
NOT_SUITE = {"platform", "testing", "tests", "bench", "tools", "cmake", "docs", "scripts", "build", "resources"}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TEST_DIR = re.compile(r"(^|/)(tests|faxtests|fuzz)(/|$)")


def sources(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        if rel_top == ".":
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
        for f in files:
            if SOURCE.search(f):
                yield os.path.normpath(os.path.join(rel_top, f))


def header_homes(files):
    """Header base name -> the folders (relative) that hold a header of that name."""
    homes = {}
    for f in files:
        if f.endswith((".h", ".hpp")):
            homes.setdefault(os.path.basename(f), set()).add(os.path.dirname(f))
    return homes


def resolve(f, name, homes):
    """The folders an include of f may name: beside f first, else every header of that base name."""
    here = os.path.normpath(os.path.join(os.path.dirname(f), name))
    if os.path.dirname(here) in homes.get(os.path.basename(name), set()):
        return {os.path.dirname(here)}
    return homes.get(os.path.basename(name), set())


def layer_of(path):
    parts = path.split(os.sep)
    if len(parts) >= 2 and parts[0] == "omdesk" and parts[1] in LAYERS:
        return parts[1]
    return None


def check(root):
    files = list(sources(root))
    homes = header_homes(files)
    faults = []
    for f in files:
        top = f.split(os.sep)[0]
        own_layer = layer_of(f)
        if TEST_DIR.search(os.path.dirname(f)):
            continue
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                targets = resolve(f, name, homes)
                if not targets:
                    continue  # generated or outside the tree
                where = f"{f}:{number}"
                if own_layer and f not in PROGRAMS:
                    ups = sorted(t for t in targets if layer_of(t) and LAYERS.index(layer_of(t)) > LAYERS.index(own_layer))
                    # A name also found in the layer itself or below is not upward.
                    if ups and len(ups) == len(targets):
                        faults.append((where, "omdesk-layers", f'{own_layer} includes "{name}" of {layer_of(ups[0])}'))
                if top == "platform":
                    suite = sorted(t for t in targets if t.split(os.sep)[0] not in NOT_SUITE)
                    if suite and len(suite) == len(targets):
                        faults.append((where, "platform-suite", f'includes "{name}" of {suite[0]}'))
                    if f.startswith("platform/ipc/"):
                        wm = sorted(t for t in targets if t.startswith("platform/win"))
                        if wm and len(wm) == len(targets) and os.path.basename(name) != "winshare.h":
                            faults.append((where, "platform-ipc", f'includes "{name}" of {wm[0]}'))
                    if f.startswith("platform/base/"):
                        low = sorted(t for t in targets if t.startswith(("platform/fs", "platform/profile")))
                        if low and len(low) == len(targets):
                            faults.append((where, "platform-base", f'includes "{name}" of {low[0]}'))
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(os.path.abspath(root))
    for where, rule, what in faults:
        print(f"{where}: [{rule}] {what}")
    if faults:
        print(f"{len(faults)} forbidden include(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
