#!/usr/bin/env bash
# The web page's tests, run by ctest: builds the page (the "web" preset, into
# build-web/ of the source tree), then runs its tests in Node against this
# build's program and fixed-clock conversion, and the page itself in headless
# Chromium. Exit status 77 (skipped) when a tool they need is not installed:
# Emscripten, Node, Chromium, or the npm package puppeteer-core (`npm ci`);
# a failure instead when KOLVEN_REQUIRE_ALL_TESTS is set, as CI sets it.
# Usage: check_web_page.sh CMAKE SOURCE_DIR PROGRAM FIXED_CLOCK_RUN UDDF_PROGRAM MAKE_LOGBOOK
set -euo pipefail
cmake_command="$1"
source_dir="$2"
program="$3"
fixed_clock_run="$4"
uddf_program="$5"
make_logbook="$6"

source "$(dirname "$0")/../support/missing_tool.sh"
command -v emcc >/dev/null || missing_tool "Emscripten is not installed (Debian: emscripten)"
command -v node >/dev/null || missing_tool "Node.js is not installed (Debian: nodejs)"
command -v chromium >/dev/null || missing_tool "Chromium is not installed (Debian: chromium)"
[ -d "$source_dir/node_modules/puppeteer-core" ] || missing_tool "puppeteer-core is not installed (run npm ci in $source_dir)"
[ -d "$source_dir/node_modules/axe-core" ] || missing_tool "axe-core is not installed (run npm ci in $source_dir)"
command -v xmllint >/dev/null || missing_tool "xmllint is not installed (Debian: libxml2-utils)"
[ "$make_logbook" != none ] || missing_tool "the logbook generator is not built (KOLVEN_BUILD_BENCH=OFF)"

cd "$source_dir"
# Emscripten's JavaScript optimizer finds its modules there on Debian.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
"$cmake_command" --preset web >/dev/null
"$cmake_command" --build --preset web -j"$(nproc)"
# Every test file of tests/web/ but modules.test.mjs, which needs no page and
# runs on its own (check_web_modules.sh).
tests=()
for test in tests/web/*.test.mjs; do
  [ "$test" = tests/web/modules.test.mjs ] || tests+=("$test")
done
KOLVEN_PROGRAM="$program" KOLVEN_FIXED_CLOCK_RUN="$fixed_clock_run" KOLVEN_UDDF_PROGRAM="$uddf_program" \
  KOLVEN_MAKE_LOGBOOK="$make_logbook" \
  node --test "${tests[@]}"
