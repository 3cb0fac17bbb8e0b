#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build (gcc) for the
# end-to-end and interop tests; one clang build under ASan and UBSan that
# runs the unit tests and a short run of every fuzz target (scripts/fuzz.sh);
# and the proof that every source of the programs compiles on its own, as a
# build without unity builds compiles it (scripts/check_units.py). The
# end-to-end tests, which mostly wait on the simulated line's time, run while
# the rest compiles and runs.
#
# At its end (also when a phase fails) it prints the wall time of each phase
# and the slowest tests, then once more the closing summary of each test run,
# so that the last lines stay those of ctest. The logs stay in build/logs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Compiles: ninja's own default (two more than the cores), so the cores stay
# busy while a job waits on the disk or the linker, and a loaded machine
# shares its time with the build as with any other job.
build_jobs=$(( jobs + 2 ))
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
logs=build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log

# Phase clock: phase <name> starts a phase and ends the one before it.
phase_names=()
phase_secs=()
phase_now=""
phase_t0=0
phase_end() {
  [ -n "$phase_now" ] || return 0
  phase_names+=("$phase_now")
  phase_secs+=("$(( $(date +%s) - phase_t0 ))")
  phase_now=""
}
phase() {
  phase_end
  phase_now=$1
  phase_t0=$(date +%s)
  echo "== $1"
}
# A phase inside the one running (side by side with another): its own row,
# not added to the total.
inner_names=()
inner_secs=()
inner() {
  inner_names+=("$1")
  inner_secs+=("$2")
}
fmt_secs() { printf '%d:%02d' $(( $1 / 60 )) $(( $1 % 60 )); }
side_pid=""
report() {
  local rc=$? failed="" i total=0
  set +e
  if [ -n "$side_pid" ]; then  # a failed build stops the tests beside it
    pkill -TERM -P "$side_pid" 2>/dev/null
    wait "$side_pid" 2>/dev/null
  fi
  if [ -n "$phase_now" ]; then
    failed=$phase_now
    phase_end
  fi
  echo
  echo "== Phase times (wall, m:ss) on $jobs cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in "${!phase_names[@]}"; do
    total=$(( total + phase_secs[i] ))
    printf '  %-28s %8s%s\n' "${phase_names[i]}" "$(fmt_secs "${phase_secs[i]}")" \
      "$([ "${phase_names[i]}" = "$failed" ] && echo "  FAILED")"
  done
  for i in "${!inner_names[@]}"; do
    printf '    %-26s %8s\n' "${inner_names[i]}" "$(fmt_secs "${inner_secs[i]}")"
  done
  printf '  %-28s %8s\n' "total" "$(fmt_secs "$total")"
  # "  12/140 Test  #7: name ......   Passed   12.34 sec" in each run's log.
  if ls "$logs"/ctest-*.log >/dev/null 2>&1; then
    echo "== The 15 slowest tests (seconds, run)"
    for f in "$logs"/ctest-*.log; do
      sed -nE "s/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec\$/\2 \1 $(basename "$f" .log | sed 's/^ctest-//')/p" "$f"
    done | sort -rn | head -n 15 | awk '{ printf "  %8.1f  %-44s %s\n", $1, $2, $3 }'
  fi
  # Each run's closing lines as it printed them, the full run's last.
  if [ -f "$logs/units.log" ]; then
    echo "== sources on their own"
    grep -E '^[0-9]+ sources compiled on their own, [0-9]+ failed$' "$logs/units.log"
  fi
  if [ -f "$logs/fuzz.log" ]; then
    echo "== fuzz"
    grep -E '^[0-9]+ passed, [0-9]+ failed$' "$logs/fuzz.log"
  fi
  for f in sanitize interop e2e; do
    [ -f "$logs/ctest-$f.log" ] || continue
    echo "== $f tests"
    sed -n '/tests passed, [0-9]* tests* failed out of/,$p' "$logs/ctest-$f.log"
  done
  [ -n "$failed" ] && echo "FAILED in phase: $failed"
  exit "$rc"
}
trap report EXIT

phase "set-up"
bash scripts/setup.sh

# Includes point down only: OMDESK's layers, the platform below the suite.
phase "include check"
python3 scripts/check_includes.py

# The release build: what the end-to-end and interop tests need. CI compiles
# the libraries and programs as unity builds, as scripts/run.sh does, here
# without debug information, and the test programs and fixtures at -O0 on a
# precompiled GoogleTest header (the suite's own libraries stay -O2, as
# shipped); the benchmarks are left to a developer's build. The unit tests
# are built and run once, in the sanitizer build below (every one of them, by
# the same names). First everything the end-to-end tests need (kov_e2e_ready:
# all but the unit and interop test programs).
phase "release configure+build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_WERROR=$werror \
  -DKOV_UNITY=ON -DKOV_DEBUG_INFO=none -DKOV_BENCH=OFF "-DKOV_TEST_FLAGS=-O0;-g0" >/dev/null
cmake --build build/release -j "$build_jobs" --target kov_e2e_ready

# The end-to-end tests mostly wait on the simulated line's time, each on its
# own line and installation, so they run at least six side by side even on
# two cores, and meanwhile, one after the other, the interop test programs
# are built and run, every source of the programs is compiled on its own
# (syntax only, by clang, in build/units, but for those the release build
# compiled alone: a build configured without unity builds stops at a
# declaration a source never included, which a unity build hides), the
# sanitizer build (clang, ASan and UBSan; gcc when
# clang is missing) compiles the unit tests and the fuzz targets (line tables
# only, enough for the sanitizers' reports) and runs the unit tests, and the
# fuzz targets run (scripts/fuzz.sh, as many side by side as there are
# cores). The compiles use ninja's default as above; the tests and the fuzz
# targets as many jobs as there are cores. With the end-to-end tests' own
# work that is the load they are proven to pass under. The logs are shown
# when both sides end.
phase "tests + sanitizer build"
side_t0=$(date +%s)
( set +e
  ctest --test-dir build/release --output-on-failure -j "$(( jobs < 6 ? 6 : jobs ))" -L e2e \
    >"$logs/ctest-e2e.log" 2>&1
  echo "$? $(( $(date +%s) - side_t0 ))" >"$logs/e2e.status" ) &
side_pid=$!
t0=$(date +%s)
cmake --build build/release -j "$build_jobs" --target kov_interop_ready
inner "release interop build" "$(( $(date +%s) - t0 ))"
t0=$(date +%s)
interop_rc=0
ctest --test-dir build/release --output-on-failure -j "$jobs" -L interop >"$logs/ctest-interop.log" 2>&1 || interop_rc=$?
inner "release interop tests" "$(( $(date +%s) - t0 ))"
t0=$(date +%s)
units_rc=0
units_werror=()
[ "$werror" = ON ] && units_werror=(--werror)
python3 scripts/check_units.py --jobs "$jobs" --unity build/release "${units_werror[@]}" >"$logs/units.log" 2>&1 ||
  units_rc=$?
inner "sources on their own" "$(( $(date +%s) - t0 ))"
t0=$(date +%s)
bash scripts/fuzz.sh --configure
cmake --build build/fuzz -j "$build_jobs" --target kov_unit_ready
inner "sanitizer configure+build" "$(( $(date +%s) - t0 ))"
t0=$(date +%s)
san_rc=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L unit >"$logs/ctest-sanitize.log" 2>&1 || san_rc=$?
inner "sanitizer unit tests" "$(( $(date +%s) - t0 ))"
t0=$(date +%s)
fuzz_rc=0
bash scripts/fuzz.sh >"$logs/fuzz.log" 2>&1 || fuzz_rc=$?
inner "fuzz" "$(( $(date +%s) - t0 ))"
wait "$side_pid" || true
side_pid=""
read -r e2e_rc e2e_secs <"$logs/e2e.status"
inner "release e2e tests" "$e2e_secs"
cat "$logs/units.log"
cat "$logs/fuzz.log"
for f in sanitize interop e2e; do
  echo "== $f tests"
  cat "$logs/ctest-$f.log"
done
if [ "$san_rc" -ne 0 ] || [ "$interop_rc" -ne 0 ] || [ "$e2e_rc" -ne 0 ] || [ "$fuzz_rc" -ne 0 ] ||
  [ "$units_rc" -ne 0 ]; then exit 1; fi
phase_end
