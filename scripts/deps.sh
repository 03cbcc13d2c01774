#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root, with
# apt-get); otherwise names what is missing. Sourced by the other scripts.
TN_BUILD_PACKAGES=(cmake g++ clang libclang-rt-14-dev ninja-build libgtest-dev libgmock-dev libbenchmark-dev python3)
# Reference tools that the tests compare against; tests skip without them.
TN_TOOL_PACKAGES=(sox libsox-fmt-all ffmpeg lame mpg123 espeak-ng sndfile-programs midicsv)

tn_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

tn_install_deps() {
  local missing
  missing=$(tn_missing_packages "${TN_BUILD_PACKAGES[@]}" "${TN_TOOL_PACKAGES[@]}")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
  else
    echo "Missing Debian packages (install them with apt-get as root):" $missing >&2
    local build_missing
    build_missing=$(tn_missing_packages "${TN_BUILD_PACKAGES[@]}")
    if [ -n "$build_missing" ]; then
      echo "The build cannot go on without:" $build_missing >&2
      exit 1
    fi
    echo "Tests that need the missing reference tools will be skipped." >&2
  fi
}
