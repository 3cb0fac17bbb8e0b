#!/usr/bin/env bash
# Sets up, builds what the demo needs (OMDESK, omdeskdemo, the simulated
# modem) and every other program the README names, and runs OMDESK headless
# on the built-in simulated lines in a temporary installation. Options go to
# omdeskdemo (--keep keeps the folder, --out FOLDER uses that folder, --speed
# N is the line's time factor); the exit status is non-zero when a step
# failed. Ctrl-C stops the demo and everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target omdeskdemo omdesk kovmodemsim kovdemo kovwave brisalto paperlark \
  kovpmon kovsvc kovfaxdrv kovfax kovddeclient setup omuninst kovpackage
exec build/release/bin/omdeskdemo "$@"
