#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
#   ./scripts/test.sh            build in ./build and run the tests
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tn_install_deps

jobs=$(nproc 2>/dev/null || echo 4)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"
