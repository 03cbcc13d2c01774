#!/usr/bin/env bash
# A ThreadSanitizer build (clang) of the libraries, the stand-ins and the
# test that calls every road from several threads at once; runs that test
# within a time limit. Any report fails the run.
#   ./scripts/tsan.sh [SECONDS]      (JOBS sets the build's parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tn_install_deps
limit=${1:-600}

jobs=$(tn_jobs)
tn_generator
CC=clang CXX=clang++ cmake -S . -B build-tsan "${TN_GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTN_WERROR=ON -DTN_TSAN=ON -DTN_FUZZ=OFF -DTN_BENCH=OFF
# The test's dependencies bring the two libraries and the stand-ins it loads;
# the other stand-ins are built with them.
standins=(Attrion Pavorel Q740x Dorvex ZUKCodec TRXCodec ORNCodec Halcodec Lintcodec)
cmake --build build-tsan -j "$jobs" --target Tonalis Sonbay "${standins[@]}" convert_threads_test

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# clang 14's ThreadSanitizer cannot map its shadow memory on kernels with high
# address randomisation; running without randomisation avoids that.
norandom=()
setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
TMPDIR=$work timeout --kill-after=10 "$limit" "${norandom[@]}" build-tsan/tests-bin/convert_threads_test
