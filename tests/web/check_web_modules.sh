#!/usr/bin/env bash
# The page's modules that need no page (web/src/: reading documents, values,
# axis steps, texts), run by ctest in Node against this build's programs.
# Exit status 77 (skipped) when Node or the npm package @xmldom/xmldom
# (`npm ci`) is missing; a failure instead when KOLVEN_REQUIRE_ALL_TESTS is
# set, as CI sets it.
# Usage: check_web_modules.sh SOURCE_DIR PROGRAM UDDF_PROGRAM
set -euo pipefail
source_dir="$1"
program="$2"
uddf_program="$3"

source "$(dirname "$0")/../support/missing_tool.sh"
command -v node >/dev/null || missing_tool "Node.js is not installed (Debian: nodejs)"
[ -d "$source_dir/node_modules/@xmldom/xmldom" ] || missing_tool "@xmldom/xmldom is not installed (run npm ci in $source_dir)"

cd "$source_dir"
KOLVEN_PROGRAM="$program" KOLVEN_UDDF_PROGRAM="$uddf_program" node --test tests/web/modules.test.mjs
