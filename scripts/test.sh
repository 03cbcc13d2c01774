#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
#   ./scripts/test.sh            build in ./build and run the tests
#   JOBS=4 ./scripts/test.sh     at most 4 compilers and tests at a time
#                                (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tn_install_deps build tools

jobs=$(tn_jobs)
tn_generator
cmake -S . -B build "${TN_GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"
