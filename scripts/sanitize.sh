#!/usr/bin/env bash
# A second build with clang, AddressSanitizer and UndefinedBehaviorSanitizer:
# runs every test, then each fuzzer for a bounded time.
#   ./scripts/sanitize.sh [SECONDS_PER_FUZZER]
# JOBS caps the compilers, the tests and the fuzzers that run at a time
# (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tn_install_deps build sanitize tools
fuzz_seconds=${1:-60}

jobs=$(tn_jobs)
tn_generator
CC=clang CXX=clang++ cmake -S . -B build-asan "${TN_GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTN_WERROR=ON -DTN_SANITIZE=ON -DTN_FUZZ=ON -DTN_BENCH=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"

# Fuzzers run side by side, JOBS at a time (each runs for the same time, so
# in rounds); any crash fails the run.
shopt -s nullglob
fuzzers=(build-asan/fuzz-bin/*)
if [ ${#fuzzers[@]} -gt 0 ]; then
  logdir=$(mktemp -d)
  status=0
  pids=()
  finish_round() {
    local entry pid name
    for entry in "${pids[@]}"; do
      pid=${entry%%:*}
      name=${entry#*:}
      if wait "$pid"; then
        echo "fuzz $name: clean"
      else
        echo "fuzz $name: FAILED" >&2
        tail -n 40 "$logdir/$name.log" >&2
        status=1
      fi
    done
    pids=()
  }
  for f in "${fuzzers[@]}"; do
    name=$(basename "$f")
    # Work on a copy of the seed corpus, so runs never write into the tree.
    mkdir -p "$logdir/$name/corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$logdir/$name/corpus/"
    "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$logdir/$name/" "$logdir/$name/corpus" >"$logdir/$name.log" 2>&1 &
    pids+=("$!:$name")
    if [ ${#pids[@]} -ge "$jobs" ]; then finish_round; fi
  done
  if [ ${#pids[@]} -gt 0 ]; then finish_round; fi
  rm -rf "$logdir"
  exit $status
fi
