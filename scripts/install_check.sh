#!/usr/bin/env bash
# Uses the libraries as a library user would: installs the build in build/
# (made by ./scripts/test.sh) into a temporary prefix, builds the C example
# from the installed files alone, once with pkg-config and once through the
# CMake package, runs both on examples/hello.wav and compares their binary
# with the installed host's.
#   ./scripts/install_check.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tn_install_deps build
build=${1:-build}
input=examples/hello.wav
tn_generator

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install check: $*" >&2; exit 1; }
pc=$(find "$prefix" -name tonalis.pc -print -quit)
[ -n "$pc" ] || fail "no tonalis.pc installed"
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir tonalis)
soname=$(readelf -d "$libdir/libTonalis.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libTonalis.so.1 ] || fail "libTonalis.so has SONAME '$soname'"
for lib in libSonbay.so libAttrion.so libDorvex.so libPavorel.so libQ740x.so; do
  [ -f "$libdir/$lib" ] || fail "$lib is not installed beside libTonalis.so"
done

# pkg-config: the C example as a C99 program, warnings as errors.
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror examples/c/hello_apm.c -o "$work/hello_apm" \
  $(pkg-config --cflags --libs tonalis)
# Each run writes hello.apm, hello.bin and hello.bin.h into a folder of its own.
mkdir "$work/c" "$work/host" "$work/cmake-run"
LD_LIBRARY_PATH=$libdir "$work/hello_apm" "$input" "$work/c/hello.apm" "$work/c/hello.bin" >/dev/null

# The installed host finds its libraries in ../lib.
"$prefix/bin/tonalis" wav-to-apm-with-resample "$input" "$work/host/hello.apm" "$work/host/hello.bin" 8000 >/dev/null
for f in hello.apm hello.bin hello.bin.h; do cmp "$work/c/$f" "$work/host/$f"; done

# The CMake package: find_package(Tonalis) and Tonalis::Tonalis.
cmake -S examples/c -B "$work/cmake" "${TN_GENERATOR[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/hello_apm" "$input" "$work/cmake-run/hello.apm" "$work/cmake-run/hello.bin" >/dev/null
cmp "$work/cmake-run/hello.bin" "$work/host/hello.bin"
echo "install check: the installed example and host give the same binary ($(wc -c <"$work/host/hello.bin") bytes)"
