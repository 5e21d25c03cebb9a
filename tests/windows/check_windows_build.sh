#!/usr/bin/env bash
# The Windows program's tests, run by ctest on Linux: builds kolvenbrisander.exe
# and its tests with MinGW-w64 (the "windows" preset, into build-windows/ of the
# source tree) and runs them under Wine in a new prefix of its own, comparing
# the .exe with this build's program. Exit status 77 (skipped) when MinGW-w64,
# GoogleTest's sources or Wine is not installed; a failure instead when
# KOLVEN_REQUIRE_ALL_TESTS is set, as CI sets it.
# Usage: check_windows_build.sh CMAKE CTEST SOURCE_DIR LINUX_PROGRAM LINUX_UDDF_PROGRAM
set -euo pipefail
cmake_command="$1"
ctest_command="$2"
source_dir="$3"
linux_program="$4"
linux_uddf_program="$5"

source "$(dirname "$0")/../support/missing_tool.sh"
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  missing_tool "MinGW-w64 is not installed (Debian: g++-mingw-w64-x86-64-posix)"
[ -d /usr/src/googletest ] || missing_tool "GoogleTest's sources are not installed (Debian: googletest)"
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || command -v wine >/dev/null ||
  missing_tool "Wine is not installed (Debian: wine64)"

cd "$source_dir"
wine_home="$(mktemp -d)"
export WINEPREFIX="$wine_home/prefix"
cleanup() {
  tests/windows/wine-run.sh --stop-server || true
  rm -rf "$wine_home"
}
trap cleanup EXIT
"$cmake_command" --preset windows -DKOLVEN_LINUX_PROGRAM="$linux_program" \
  -DKOLVEN_LINUX_UDDF_PROGRAM="$linux_uddf_program" >/dev/null
"$cmake_command" --build --preset windows -j"$(nproc)"
"$ctest_command" --preset windows
