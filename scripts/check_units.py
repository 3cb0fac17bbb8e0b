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

The common standard headers (KOV_STD_PCH_HEADERS in cmake/KovTargets.cmake)
are precompiled once for each set of compile options and given to every
compile first, as the unity builds' precompiled header gives them: they take
most of a source's parse. A source that uses one of those headers without
including it is therefore not found here (a missing header of the suite, or
any other standard header, is).

Prints each compile that failed with the compiler's messages and the closing
line "N sources compiled on their own, M failed"; exits 1 when one failed.
Usage: check_units.py [--build DIR] [--jobs N] [--werror] [target ...]
"""
import argparse
import concurrent.futures
import hashlib
import os
import re
import shlex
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
    """The compile commands of the targets, as (source, argv) without output or dependency files."""
    out = subprocess.run(["ninja", "-C", build, "-t", "commands", *targets], check=True,
                         capture_output=True, text=True).stdout
    seen, result = set(), []
    for line in out.splitlines():
        argv = shlex.split(line)
        if "-c" not in argv or not argv:
            continue
        if os.path.basename(argv[0]) in ("ccache", "sccache"):
            argv = argv[1:]
        keep, i, source = [], 1, None
        while i < len(argv):
            a = argv[i]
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
            result.append((source, [argv[0], *keep]))
    return result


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
    ap.add_argument("targets", nargs="*", default=["kov_programs"])
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    t0 = time.time()

    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DKOV_UNITY=OFF", "-DKOV_STD_PCH=OFF", "-DKOV_BENCH=OFF", "-DKOV_DEBUG_INFO=none",
                    "-DKOV_WERROR=" + ("ON" if args.werror else "OFF")],
                   check=True, stdout=subprocess.DEVNULL)
    # The headers the build writes (the resource compiler's identifier lists).
    made = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                          capture_output=True, text=True).stdout
    headers = sorted({m.group(1) for m in re.finditer(r"^([^/\s][^:\s]*\.h(?:pp)?): CUSTOM_COMMAND$", made, re.M)})
    if headers:
        subprocess.run(["ninja", "-C", build, *headers], check=True, stdout=subprocess.DEVNULL)

    units = compiles(build, args.targets)
    if not units:
        sys.exit("check_units: no compiles found for " + " ".join(args.targets))

    # One precompiled header for each set of options the C++ compiles use.
    pch_dir = os.path.join(build, "units-pch")
    os.makedirs(pch_dir, exist_ok=True)
    body = "".join("#include <%s>\n" % h for h in std_headers())
    pch_of = {}
    for source, argv in units:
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
            source, argv = unit
            pch = pch_of.get(tuple(options_of(argv)))
            cmd = [argv[0], *(["-include", pch] if pch else []), *argv[1:], "-fsyntax-only", source]
            return run(cmd, build)

        results = list(pool.map(one, units))
    failed = 0
    for (source, argv), (rc, text) in zip(units, results):
        if rc != 0:
            failed += 1
            print("FAILED on its own: %s\n  %s\n%s" % (os.path.relpath(source, ROOT), shlex.join(argv + ["-fsyntax-only", source]), text))
    print("check_units: %d compiles of %s (%d precompiled header sets), %d s"
          % (len(units), " ".join(args.targets), len(pch_of), time.time() - t0))
    print("%d sources compiled on their own, %d failed" % (len(units) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
