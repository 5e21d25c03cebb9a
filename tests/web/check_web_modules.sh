#!/usr/bin/env bash
# The page's modules that need no page (web/src/: values, axis steps, texts),
# run by ctest in Node. Exit status 77 (skipped) when Node is missing; a
# failure instead when KOLVEN_REQUIRE_ALL_TESTS is set, as CI sets it.
# Usage: check_web_modules.sh SOURCE_DIR PROGRAM UDDF_PROGRAM
set -euo pipefail
source_dir="$1"
program="$2"
uddf_program="$3"

source "$(dirname "$0")/../support/missing_tool.sh"
command -v node >/dev/null || missing_tool "Node.js is not installed (Debian: nodejs)"

cd "$source_dir"
KOLVEN_PROGRAM="$program" KOLVEN_UDDF_PROGRAM="$uddf_program" node --test tests/web/modules.test.mjs
