#!/usr/bin/env bash
# The main job on the bundled example: a spoken phrase becomes an APM speech
# resource at 8 kHz, a chip binary and its array header.
#   ./scripts/example.sh [OUTPUT_FOLDER]     (default: example-out)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-example-out}

if [ ! -x build/out/tonalis ] || [ ! -f build/out/libTonalis.so ] || [ ! -f build/out/libSonbay.so ]; then
  source scripts/deps.sh
  tn_install_deps
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc 2>/dev/null || echo 4)" --target tonalis
fi

mkdir -p "$out"
rm -f "$out/hello.apm" "$out/hello.bin" "$out/hello.bin.h"
build/out/tonalis wav-to-apm-with-resample examples/hello.wav "$out/hello.apm" "$out/hello.bin" 8000
ls -l "$out/hello.apm" "$out/hello.bin" "$out/hello.bin.h"
