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
  platform-areas  the platform's areas include one another downward only, in
                  the order PLATFORM_AREAS gives (docs/architecture.md draws
                  it); areas on one step include none of each other. A lower
                  area reaches a higher one only through the hook the higher
                  one installs when the library is loaded (MoveFileEx's
                  pending moves, the printer DCs, the broadcast hook that
                  starts the Program Manager); platform/ipc reaches the
                  window manager only through what it publishes for it
                  (platform/win/winshare.h), and platform/base includes
                  nothing of another area. The programs in the platform's
                  folders (kovprogman, kovsvc) and the umbrella header
                  win32.h stand above every area.
  link-order      a source of a deliverable (a library or a program of the
                  suite) includes headers only of itself, of the platform and
                  of the deliverables it links or loads by name, as the
                  suite's binding lists them (DELIVERABLES below): KOVDLG may
                  include KOVLIB1's header, KOVUL may not include KOVUX's.

The rules hold for the libraries and programs; test folders (tests/,
faxtests/, ...) may link and install what their tests need and are not checked.

Prints every offending include as file:line, the rule and what it names, and
exits 1 when there is one. Usage: check_includes.py [source root]
"""
import os
import re
import sys

LAYERS = ["comm", "device", "shell", "call", "setup"]
# Top-level folders that are not the suite: the platform itself, test and
# build support.
NOT_SUITE = {"platform", "testing", "tests", "bench", "tools", "cmake", "docs", "scripts", "build", "resources"}
# Folder -> the deliverable whose sources it holds (the longest prefix wins).
# The outside libraries' stand-ins (KOVAPP, KOVBD, KOVLIB2) are deliverables
# of the suite here too; so is the setup programs' shared code.
FOLDERS = {
    "common/app": "KOVAPP", "common/board": "KOVBD", "common/lib2": "KOVLIB2",
    "common/listutil": "KOVUT", "common/util": "KOVUL", "queue": "KOVVQ", "sound": "KOVSB95",
    "ui/controls": "KOVDLG", "ui/kit": "KOVUX", "resources/errors": "KOVERR",
    "resources/icons": "KOVICON", "resources/lang": "KOVLANG", "imaging/codec": "KOVCE",
    "imaging/display": "KOVLIB1", "imaging/folders": "KOVFD", "faxdesk": "KOVSF", "dde": "KOVDE",
    "printserver/kovpmon": "KOVPMON", "printserver/driver": "fax printer", "omdesk": "OMDESK",
    "install/common": "setup's common code", "install/setup": "setup", "install/package": "setup",
    "install/kovins": "setup", "install/uninstall": "OMUNINST", "install/kovunins": "OMUNINST",
    "paperlark": "Paperlark", "brisalto": "Brisalto",
}
# Deliverable -> what it links or loads by name. The suite's libraries and
# programs as the binding lists them; the outside libraries' stand-ins as they
# are built (KOVLIB2 shows documents in KOVLIB1's viewer and loads KOVFD by
# name); the setup programs share their common code and carry their own
# copies of the rest.
DELIVERABLES = {
    "KOVAPP": set(),
    "KOVUL": {"KOVAPP"},
    "KOVBD": {"KOVUL"},
    "KOVLIB2": {"KOVUL", "KOVLIB1", "KOVFD"},
    "KOVUT": {"KOVUX", "KOVUL"},
    "KOVVQ": {"KOVUL", "KOVCE"},
    "KOVSB95": set(),
    "KOVUX": {"KOVUL", "KOVICON", "KOVAPP"},
    "KOVDLG": {"KOVUL", "KOVUX", "KOVICON", "KOVLIB1"},
    "KOVICON": {"KOVUL"},
    "KOVERR": set(),
    "KOVLANG": set(),
    "KOVCE": {"KOVUL"},
    "KOVLIB1": {"KOVCE", "KOVUX", "KOVUT", "KOVUL"},
    "KOVFD": {"KOVUX", "KOVUL", "KOVLIB1", "KOVUT", "KOVBD"},
    "KOVSF": {"KOVCE", "KOVUT", "KOVVQ", "KOVLIB1", "KOVUL", "KOVUX", "KOVICON", "KOVLIB2", "KOVBD"},
    "KOVDE": {"KOVSF", "KOVLIB1", "KOVUX", "KOVUL", "KOVLIB2"},
    "KOVPMON": {"KOVCE", "KOVUX", "KOVUL"},
    "fax printer": set(),
    "OMDESK": {"KOVUL", "KOVUT", "KOVVQ", "KOVSB95", "KOVUX", "KOVICON", "KOVCE", "KOVLIB1", "KOVSF",
               "KOVDE", "KOVLIB2", "KOVBD", "KOVAPP", "KOVDLG", "KOVLANG"},
    "setup's common code": set(),
    "setup": {"setup's common code"},
    "OMUNINST": {"setup's common code"},
    "Paperlark": set(),
    "Brisalto": set(),
}
# Headers that may be included beyond those lists, each with its reason.
CONTRACTS = {
    # The control classes are used by class name from every library's
    # dialogs; this header holds only their messages.
    "ui/controls/kovdlg.h": "*",
    # Setup compiles the suite's wave file routines into itself (its own copy).
    "common/util/ul_wave.h": {"setup"},
    "common/util/ul_error.h": {"setup"},
}
# Single includes outside the lists, each with its reason.
EXCEPTIONS = {
    # The temporary folders' reset keeps the documents of queue jobs still
    # to be sent, which only the queue knows.
    ("imaging/folders/fd_resetsys.cpp", "kovvq.h"),
}
# The platform's areas from the bottom up: each may include the areas of the
# steps below its own. The kits are libraries of their own above kovplatform.
PLATFORM_AREAS = [
    {"base", "faxcodes"},
    {"fs"},
    {"profile"},
    {"module"},
    {"comm", "lz", "gdi", "ipc"},
    {"spool"},
    {"win"},
    {"mm", "shell", "x11"},
    {"svc"},
    {"win32.h"},
    {"components"},
    {"forms", "xbase", "richtext", "serialpack", "spell"},
]
# What the window manager publishes for ipc's window table.
AREA_CONTRACTS = {("ipc", "platform/win/winshare.h")}
# Programs built from the platform's folders: above every area.
PLATFORM_PROGRAMS = {"platform/shell/kovprogman.cpp", "platform/svc/kovsvc.cpp"}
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


def deliverable_of(path):
    best = None
    for folder in FOLDERS:
        if (path == folder or path.startswith(folder + os.sep)) and (best is None or len(folder) > len(best)):
            best = folder
    return FOLDERS[best] if best else None


def link_order_fault(f, name, targets):
    """The rule a source breaks by including name, or None."""
    own = deliverable_of(f)
    if own is None or (f, os.path.basename(name)) in EXCEPTIONS:
        return None
    allowed = DELIVERABLES[own] | {own}
    bad = []
    for t in targets:
        theirs = deliverable_of(t)
        if theirs is None or theirs in allowed:
            return None  # a name found in an allowed place is that one
        who = CONTRACTS.get(os.path.join(t, os.path.basename(name)))
        if who == "*" or (who and own in who):
            return None
        bad.append((t, theirs))
    if not bad:
        return None
    t, theirs = sorted(bad)[0]
    return f'{own} includes "{name}" of {theirs} ({t}), which it neither links nor loads'


def area_of(path):
    """The platform area of a file or folder of platform/ (win32.h is its own), or None."""
    parts = path.split(os.sep)
    if parts[0] != "platform" or len(parts) < 2:
        return None
    return parts[1]


def area_step(area):
    for step, areas in enumerate(PLATFORM_AREAS):
        if area in areas:
            return step
    return None


def platform_area_fault(f, name, targets):
    """How an include of a platform source goes up or across the areas, or None."""
    own = area_of(f)
    if f in PLATFORM_PROGRAMS or area_step(own) is None:
        return None
    ups = []
    for t in targets:
        header = os.path.join(t, os.path.basename(name))
        theirs = area_of(header) if os.path.dirname(header) == "platform" else area_of(t)
        step = area_step(theirs)
        if theirs == own or step is None or step < area_step(own) or (own, header) in AREA_CONTRACTS:
            return None  # a name found in the area itself or below is that one
        ups.append((header, theirs))
    if not ups:
        return None
    header, theirs = sorted(ups)[0]
    how = "across to" if area_step(theirs) == area_step(own) else "up to"
    return f'{own} includes "{name}" of {theirs} ({header}): {how} a platform area it may not call'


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
                if own_layer:
                    ups = sorted(t for t in targets if layer_of(t) and LAYERS.index(layer_of(t)) > LAYERS.index(own_layer))
                    # A name also found in the layer itself or below is not upward.
                    if ups and len(ups) == len(targets):
                        faults.append((where, "omdesk-layers", f'{own_layer} includes "{name}" of {layer_of(ups[0])}'))
                broken = link_order_fault(f, name, targets)
                if broken:
                    faults.append((where, "link-order", broken))
                if top == "platform":
                    suite = sorted(t for t in targets if t.split(os.sep)[0] not in NOT_SUITE)
                    if suite and len(suite) == len(targets):
                        faults.append((where, "platform-suite", f'includes "{name}" of {suite[0]}'))
                    upward = platform_area_fault(f, name, targets)
                    if upward:
                        faults.append((where, "platform-areas", upward))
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
