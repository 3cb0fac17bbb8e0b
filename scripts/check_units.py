#!/usr/bin/env python3
"""Proves that every source of the programs compiles on its own.

CI and scripts/run.sh compile the libraries and programs as unity builds
(KOV_UNITY), where a source also sees what the sources before it in its unit
included; a build without them (a developer's, or the README's commands by
hand) compiles each source alone and stops at a declaration the source never
included. This check configures such a build in its own folder (build/units
by default: RelWithDebInfo without unity builds, as the README's commands
configure it), makes the headers the build generates, and runs every compile
of the targets named (kov_programs by default: what scripts/run.sh builds)
with -fsyntax-only instead of -c, as many side by side as there are cores.
The compiler's own parse of each source alone is what is proven; the machine
code is left to the unity builds.

clang parses them (gcc when clang++ is missing, or with --compiler gcc): a
source parses in about half of gcc's time, with the same standard library
(libstdc++), and what it never includes is missing for either compiler; the
unity builds compile the same sources with gcc, the README's compiler. With
--unity DIR (CI: build/release), the sources that unity build compiled alone
(the first of each unit, and those kept out of units) are not parsed again,
once its compiles of the targets are brought up to date there.

The common standard headers (KOV_STD_PCH_HEADERS in cmake/KovTargets.cmake)
are precompiled once for each set of compile options and given to every
compile first, as the unity builds' precompiled header gives them: they take
most of a source's parse. A source that uses one of those headers without
including it is therefore not found here (a missing header of the suite, or
any other standard header, is).

Prints each compile that failed with the compiler's messages and the closing
line "N sources compiled on their own, M failed"; exits 1 when one failed.
Usage: check_units.py [--build DIR] [--jobs N] [--werror] [--compiler clang|gcc]
                      [--unity DIR] [target ...]
"""
import argparse
import concurrent.futures
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def std_headers():
    """The standard headers the unity builds precompile, as KovTargets.cmake lists them."""
    text = open(os.path.join(ROOT, "cmake", "KovTargets.cmake")).read()
    m = re.search(r"set\(KOV_STD_PCH_HEADERS(.*?)\)", text, re.S)
    if not m:
        sys.exit("check_units: KOV_STD_PCH_HEADERS not found in cmake/KovTargets.cmake")
    return re.findall(r"<([^>]+)>", m.group(1))


def compiles(build, targets):
    """The compile commands of the targets, as (source, argv, target folder) without output or dependency files."""
    out = subprocess.run(["ninja", "-C", build, "-t", "commands", *targets], check=True,
                         capture_output=True, text=True).stdout
    seen, result = set(), []
    for line in out.splitlines():
        argv = shlex.split(line)
        if "-c" not in argv or not argv:
            continue
        if os.path.basename(argv[0]) in ("ccache", "sccache"):
            argv = argv[1:]
        keep, i, source, target = [], 1, None, None
        while i < len(argv):
            a = argv[i]
            if a == "-o":
                target = object_target(argv[i + 1])
            if a in ("-MT", "-MF", "-o"):
                i += 2
                continue
            if a == "-c":
                source = argv[i + 1]
                i += 2
                continue
            if a != "-MD":
                keep.append(a)
            i += 1
        # Compiles of sources only; those the build writes (the resource
        # compiler's) are its own output.
        if source is None or not source.endswith((".c", ".cpp", ".cc", ".cxx")):
            continue
        if os.path.abspath(source).startswith(os.path.abspath(build) + os.sep):
            continue
        key = (source, tuple(keep))
        if key not in seen:
            seen.add(key)
            result.append((source, [argv[0], *keep], target))
    return result


def object_target(obj):
    """The target an object file is compiled for: its folder up to <target>.dir."""
    m = re.match(r"(.*?\.dir)/", obj)
    return m.group(1) if m else None


def compiled_alone_in(unity, targets, jobs):
    """The sources a unity build compiles alone, as (target folder, source): the first of each unit (a unit
    begins with that source's own text) and those kept out of units. Empty
    unless that build is configured with unity builds and its compiles of the
    targets succeed, so that each such source has been compiled there, by the
    README's own compiler, as a build without unity builds compiles it."""
    if not os.path.exists(os.path.join(unity, "build.ninja")):
        return set()
    out = subprocess.run(["ninja", "-C", unity, "-t", "commands", *targets],
                         capture_output=True, text=True)
    if out.returncode != 0:
        return set()
    alone, objects = set(), []
    for line in out.stdout.splitlines():
        argv = shlex.split(line)
        if "-c" not in argv or "-o" not in argv:
            continue
        source = argv[argv.index("-c") + 1]
        objects.append(argv[argv.index("-o") + 1])
        target = object_target(objects[-1])
        if "/Unity/unity_" in source:
            try:
                text = open(os.path.join(unity, source)).read()
            except OSError:
                return set()
            # Only comments before it: code a unit puts first would be seen.
            first = re.match(r'\s*(?:/\*.*?\*/\s*)*#include "([^"]+)"', text, re.S)
            if first:
                alone.add((target, os.path.realpath(os.path.join(unity, first.group(1)))))
        else:
            alone.add((target, os.path.realpath(os.path.join(unity, source))))
    if not any("/Unity/unity_" in o for o in objects):
        return set()  # not a unity build
    # Its compiles of those units brought up to date (nothing to do right
    # after that build; a dry run cannot tell, as it stops at the check of
    # the globbed folders): a unit that does not compile proves nothing here.
    made = subprocess.run(["ninja", "-C", unity, "-j", str(jobs), *objects], capture_output=True, text=True)
    if made.returncode != 0:
        print("check_units: the unity build in %s did not compile:\n%s" % (unity, made.stdout[-4000:]))
        return set()
    return alone


def options_of(argv):
    """What a precompiled header must share with a compile: its compiler and options, not its macros or folders."""
    opts, i = [argv[0]], 1
    while i < len(argv):
        a = argv[i]
        if a in ("-isystem", "-iquote", "-include", "-D", "-I", "-U"):
            i += 2
            continue
        if not a.startswith(("-D", "-I", "-U")):
            opts.append(a)
        i += 1
    return opts


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def main():
    ap = argparse.ArgumentParser(description="Compile every source of the targets on its own (syntax only).")
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "units"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--werror", action="store_true", help="warnings are errors, as in CI's other builds")
    ap.add_argument("--compiler", choices=("clang", "gcc"), default="clang",
                    help="the compiler that parses the sources (clang, gcc when it is missing)")
    ap.add_argument("--unity", metavar="DIR",
                    help="a unity build of the targets, up to date: the sources it compiled alone are not parsed again")
    ap.add_argument("targets", nargs="*", default=["kov_programs"])
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    t0 = time.time()

    if args.compiler == "clang" and not shutil.which("clang++"):
        print("check_units: clang++ not found, gcc parses the sources")
        args.compiler = "gcc"
    cc, cxx = ("clang", "clang++") if args.compiler == "clang" else ("gcc", "g++")
    # Configured afresh each time: a folder left by another configuration
    # (another compiler, KOV_UNIT_ONLY, the sanitizers) would keep its cache
    # and prove other sources, or fewer, than the README's build compiles.
    subprocess.run(["cmake", "--fresh", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx,
                    "-DKOV_UNITY=OFF", "-DKOV_STD_PCH=OFF", "-DKOV_BENCH=OFF", "-DKOV_DEBUG_INFO=none",
                    "-DKOV_WERROR=" + ("ON" if args.werror else "OFF")],
                   check=True, stdout=subprocess.DEVNULL)
    # The headers the build writes (the resource compiler's identifier lists).
    made = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                          capture_output=True, text=True).stdout
    headers = sorted({m.group(1) for m in re.finditer(r"^([^/\s][^:\s]*\.h(?:pp)?): CUSTOM_COMMAND$", made, re.M)})
    # The unity build writes the same ones: taken from there, when it makes
    # them, instead of building the resource compiler here once more.
    if headers and args.unity and subprocess.run(["ninja", "-C", args.unity, "-j", str(args.jobs), *headers],
                                                 capture_output=True).returncode == 0:
        for h in headers:
            os.makedirs(os.path.dirname(os.path.join(build, h)), exist_ok=True)
            shutil.copyfile(os.path.join(args.unity, h), os.path.join(build, h))
    elif headers:
        subprocess.run(["ninja", "-C", build, *headers], check=True, stdout=subprocess.DEVNULL)

    units = compiles(build, args.targets)
    if not units:
        sys.exit("check_units: no compiles found for " + " ".join(args.targets))
    proven = 0
    if args.unity:
        alone = compiled_alone_in(os.path.abspath(args.unity), args.targets, args.jobs)
        kept = [u for u in units if (u[2], os.path.realpath(os.path.join(build, u[0]))) not in alone]
        proven = len(units) - len(kept)
        units = kept
        print("check_units: %d sources compiled alone by the unity build in %s%s"
              % (proven, args.unity, "" if proven else " (none: not a unity build, or it failed)"))

    # One precompiled header for each set of options the C++ compiles use.
    pch_dir = os.path.join(build, "units-pch")
    os.makedirs(pch_dir, exist_ok=True)
    body = "".join("#include <%s>\n" % h for h in std_headers())
    pch_of = {}
    for source, argv, _ in units:
        if not source.endswith((".cpp", ".cc", ".cxx")):
            continue
        opts = tuple(options_of(argv))
        if opts not in pch_of:
            name = os.path.join(pch_dir, "std-" + hashlib.sha1(" ".join(opts).encode()).hexdigest()[:12] + ".h")
            with open(name, "w") as f:
                f.write(body)
            pch_of[opts] = name
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        made = {name: pool.submit(run, [*opts, "-x", "c++-header", name, "-o", name + ".gch"], build)
                for opts, name in pch_of.items()}
        for name, fut in made.items():
            rc, text = fut.result()
            if rc != 0:  # the compiles then parse the headers themselves
                print("check_units: the standard headers were not precompiled for %s:\n%s" % (name, text))
                if os.path.exists(name + ".gch"):
                    os.remove(name + ".gch")

        def one(unit):
            source, argv, _ = unit
            pch = pch_of.get(tuple(options_of(argv)))
            cmd = [argv[0], *(["-include", pch] if pch else []), *argv[1:], "-fsyntax-only", source]
            return run(cmd, build)

        results = list(pool.map(one, units))
    failed = 0
    for (source, argv, _), (rc, text) in zip(units, results):
        if rc != 0:
            failed += 1
            print("FAILED on its own: %s\n  %s\n%s" % (os.path.relpath(source, ROOT), shlex.join(argv + ["-fsyntax-only", source]), text))
    print("check_units: %d compiles of %s (%d precompiled header sets), %d s"
          % (len(units), " ".join(args.targets), len(pch_of), time.time() - t0))
    print("%d sources compiled on their own, %d failed" % (proven + len(units) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
