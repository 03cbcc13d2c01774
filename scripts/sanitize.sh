#!/usr/bin/env bash
# A second build with clang, AddressSanitizer and UndefinedBehaviorSanitizer:
# runs every test, then each fuzzer for a bounded time.
#   ./scripts/sanitize.sh [SECONDS_PER_FUZZER]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tn_install_deps
fuzz_seconds=${1:-60}

jobs=$(nproc 2>/dev/null || echo 4)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTN_WERROR=ON -DTN_SANITIZE=ON -DTN_FUZZ=ON -DTN_BENCH=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"

# Fuzzers run side by side; any crash fails the run.
shopt -s nullglob
fuzzers=(build-asan/fuzz-bin/*)
if [ ${#fuzzers[@]} -gt 0 ]; then
  logdir=$(mktemp -d)
  pids=()
  for f in "${fuzzers[@]}"; do
    name=$(basename "$f")
    # Work on a copy of the seed corpus, so runs never write into the tree.
    mkdir -p "$logdir/$name/corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$logdir/$name/corpus/"
    args=("$logdir/$name/corpus")
    "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$logdir/$name/" "${args[@]}" >"$logdir/$name.log" 2>&1 &
    pids+=("$!:$name")
  done
  status=0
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
  rm -rf "$logdir"
  exit $status
fi
