#!/usr/bin/env bash
# Sets up, builds what the demo needs (OMDESK, omdeskdemo, the simulated
# modem) and every other program the README names, and runs OMDESK headless
# on the built-in simulated lines in a temporary installation. Options go to
# omdeskdemo (--keep keeps the folder, --out FOLDER uses that folder, --speed
# N is the line's time factor); the exit status is non-zero when a step
# failed. Ctrl-C stops the demo and everything it started.
#
# The libraries and programs compile as unity builds (KOV_UNITY), as CI's
# release build compiles them, so that what CI compiled is what this builds;
# CI also proves that each source compiles on its own (scripts/check_units.py),
# for a build configured without them. The programs are the target
# kov_programs (the top-level CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_UNITY=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target kov_programs
exec build/release/bin/omdeskdemo "$@"
