#!/usr/bin/env bash
# Sets up, builds everything and runs the main job on the built-in simulated line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/bin/kovdemo ]; then
  exec build/release/bin/kovdemo "$@"
fi
echo "The main program OMDESK is not built yet; nothing to run on the simulated line."
