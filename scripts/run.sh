#!/usr/bin/env bash
# Sets up, builds what the demo needs (kovdemo and the simulated modem) and
# runs it on the built-in simulated line. The results stay in out/demo (or the
# folder given with --out); the exit status is non-zero when a step failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target kovdemo
exec build/release/bin/kovdemo --out out/demo "$@"
