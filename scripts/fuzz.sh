#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan and runs each
# for a short while (KOV_FUZZ_SECONDS, 10 by default) from an empty corpus or
# the inputs in its fuzz folder's corpus/<target>; any finding fails. The
# targets are independent: as many run side by side as there are cores
# (KOV_FUZZ_JOBS). Without clang the step is skipped.
#
# The same build folder (build/fuzz) holds the unit tests under the same
# sanitizers, which scripts/test.sh builds and runs from it: with --configure
# this script only configures that folder (with gcc when clang is missing, so
# the unit tests still run under the sanitizers) and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# The voice prompts the tests install come from the release build when it has
# made them (tools/kovprompts): the tool built under the sanitizers takes
# minutes to speak them again.
prompts=()
[ -f build/release/prompts/prompts.stamp ] && prompts=("-DKOV_PROMPTS_FROM=$PWD/build/release/prompts")
configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOV_SANITIZE=ON -DKOV_UNIT_ONLY=ON \
    -DKOV_BENCH=OFF -DKOV_WERROR=$werror -DKOV_DEBUG_INFO=lines -DKOV_UNITY=ON "${prompts[@]}" "$@" >/dev/null
}
have_clang=false
command -v clang++ >/dev/null 2>&1 && have_clang=true
if [ "${1:-}" = "--configure" ]; then
  if $have_clang; then
    configure -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_FUZZ=ON
  else
    echo "sanitizer build: clang++ not found, gcc builds the unit tests, no fuzz targets"
    configure -DKOV_FUZZ=OFF
  fi
  exit 0
fi
if ! $have_clang; then
  echo "fuzz: clang++ not found, fuzz targets not run"
  exit 0
fi
secs=${KOV_FUZZ_SECONDS:-10}
jobs=${KOV_FUZZ_JOBS:-$(nproc)}
configure -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_FUZZ=ON
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\):.*/\1/p' | sort -u)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 1; }
# The libraries the targets load at run time (strings, error texts) too.
extra=()
for t in kovlang koverr; do
  cmake --build "$build" --target help | grep -q "^$t:" && extra+=("$t")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}" "${extra[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One target: its log and its verdict in $work/<target>.rc.
fuzz_one() {
  local t=$1 exe seeds rc=0
  exe=$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)
  mkdir -p "$work/$t"
  seeds=$(find . -path "./build" -prune -o -type d -path "*/fuzz/corpus/$t" -print | head -n 1)
  [ -n "$seeds" ] && cp -r "$seeds"/. "$work/$t"/
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$exe" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$work/$t-" \
      -print_final_stats=0 "$work/$t" >"$work/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$t.rc"
}
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait
passed=0
failed=0
for t in "${targets[@]}"; do
  if [ "$(cat "$work/$t.rc" 2>/dev/null)" = "0" ]; then
    echo "fuzz: $t ok"
    passed=$((passed + 1))
  else
    echo "fuzz: $t FAILED"
    tail -n 40 "$work/$t.log"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
