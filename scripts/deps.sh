#!/usr/bin/env bash
# Installs the Debian packages a script needs (as root, with apt-get);
# otherwise names what is missing. Sourced by the other scripts. Packages
# are installed without their recommendations, so every list names all that
# its script calls, also what a full desktop install would bring anyway.

# Configuring and building with gcc (the tests are part of the build), and
# what the scripts themselves call.
TN_BUILD_PACKAGES=(cmake ninja-build g++ binutils pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  python3 coreutils)
# The sanitizer and fuzzer build: clang only recommends its runtime
# libraries (AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer,
# libFuzzer). llvm brings the symbolizer that names the frames of a report;
# without it reports show addresses.
TN_SANITIZE_PACKAGES=(clang libclang-rt-dev)
TN_SYMBOLIZER_PACKAGES=(llvm)
# Reference tools that the tests compare against or call; tests skip
# without them. ca-certificates and apt let tests fetch Debian's packages.
TN_TOOL_PACKAGES=(sox libsox-fmt-all ffmpeg lame mpg123 espeak-ng sndfile-programs midicsv xxd
  ca-certificates apt)

tn_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# tn_install_deps [GROUP...]   GROUP: build, sanitize or tools; all three
# when none is named. Without the packages of build and sanitize the script
# cannot go on; without the reference tools (and the symbolizer) it still
# runs.
tn_install_deps() {
  local group required=() optional=()
  [ $# -gt 0 ] || set -- build sanitize tools
  for group in "$@"; do
    case $group in
      build) required+=("${TN_BUILD_PACKAGES[@]}") ;;
      sanitize)
        required+=("${TN_SANITIZE_PACKAGES[@]}")
        optional+=("${TN_SYMBOLIZER_PACKAGES[@]}")
        ;;
      tools) optional+=("${TN_TOOL_PACKAGES[@]}") ;;
      *) echo "tn_install_deps: unknown group '$group'" >&2; exit 1 ;;
    esac
  done
  local missing
  missing=$(tn_missing_packages "${required[@]}" "${optional[@]}")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    # The required packages first and on their own, so that an optional one
    # that cannot be had (offline, or not in this release) costs only itself.
    if apt-get update -qq; then
      local list
      for list in "$(tn_missing_packages "${required[@]}")" "$(tn_missing_packages "${optional[@]}")"; do
        # shellcheck disable=SC2086
        [ -z "$list" ] || apt-get install -y -qq --no-install-recommends $list >/dev/null || true
      done
    fi
    missing=$(tn_missing_packages "${required[@]}" "${optional[@]}")
    [ -z "$missing" ] && return 0
  fi
  # shellcheck disable=SC2086
  echo "Missing Debian packages (install them with apt-get as root):" $missing >&2
  local required_missing
  required_missing=$(tn_missing_packages "${required[@]}")
  if [ -n "$required_missing" ]; then
    # shellcheck disable=SC2086
    echo "The build cannot go on without:" $required_missing >&2
    exit 1
  fi
  echo "Tests that need the missing reference tools will be skipped." >&2
}

# The number of compilers, tests and fuzzers run at a time: JOBS, else the
# number of processors.
tn_jobs() {
  local n=${JOBS:-}
  [ -n "$n" ] || n=$(nproc 2>/dev/null || echo 4)
  case $n in
    '' | *[!0-9]* | 0)
      echo "JOBS must be a positive whole number, not '$n'" >&2
      exit 1
      ;;
  esac
  echo "$n"
}

# tn_generator: sets TN_GENERATOR to the CMake generator setting the builds
# use, Ninja where it is installed (else CMake's default).
tn_generator() {
  TN_GENERATOR=()
  if command -v ninja >/dev/null; then TN_GENERATOR=(-G Ninja); fi
}
