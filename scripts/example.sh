#!/usr/bin/env bash
# The main job on the bundled example: a spoken phrase becomes an APM speech
# resource at 8 kHz, a chip binary and its array header.
#   ./scripts/example.sh [OUTPUT_FOLDER]     (default: example-out)
# Builds what it needs first (in ./build, where ./scripts/test.sh builds too),
# with JOBS compilers at a time (default: the number of processors).
set -euo pipefail
# A folder given on the command line is taken from where the script was called.
if [ $# -gt 0 ]; then mkdir -p "$1" && out=$(cd "$1" && pwd); fi
cd "$(dirname "$0")/.."
out=${out:-example-out}
input=examples/hello.wav

source scripts/deps.sh
jobs=$(tn_jobs)
# A folder configured before keeps its generator and settings.
settings=()
if [ ! -f build/CMakeCache.txt ]; then
  tn_install_deps build
  tn_generator
  settings=("${TN_GENERATOR[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  echo "Building the libraries and the host (the first time only) ..."
fi
# Brings the host and the libraries up to date; quick when nothing changed.
cmake -S . -B build "${settings[@]}" >/dev/null
cmake --build build -j "$jobs" --target tonalis >/dev/null

mkdir -p "$out"
rm -f "$out/hello.apm" "$out/hello.bin" "$out/hello.bin.h"
build/out/tonalis wav-to-apm-with-resample "$input" "$out/hello.apm" "$out/hello.bin" 8000 >/dev/null

size() { wc -c <"$1" | tr -d ' '; }
echo "Converted $input (a spoken phrase) and wrote:"
printf '  %-28s %8s bytes  APM speech resource, resampled to 8000 Hz\n' "$out/hello.apm" "$(size "$out/hello.apm")"
printf '  %-28s %8s bytes  chip binary made by libSonbay.so\n' "$out/hello.bin" "$(size "$out/hello.bin")"
printf '  %-28s %8s bytes  the binary as a C array (g_abyhello_bin) to include in firmware\n' \
  "$out/hello.bin.h" "$(size "$out/hello.bin.h")"
