# Sourced by the package checks (Debian package, Windows archive); the caller
# defines fail.
#
#   page_converts SITE_DIR LOGBOOK WHERE
#
# Opens SITE_DIR/index.html from disk in headless Chromium and has it convert
# LOGBOOK. Fails with "the page from WHERE does not convert the example" when
# it does not; when Chromium (or node) cannot be run, fails only with
# KOLVEN_REQUIRE_ALL_TESTS set.
page_converts() {
  local site=$1 logbook=$2 where=$3 opened=77
  if command -v node >/dev/null; then
    node "$(dirname "${BASH_SOURCE[0]}")/open_page.mjs" "$site" "$logbook"
    opened=$?
  fi
  if [ "$opened" = 77 ]; then
    if [ -n "${KOLVEN_REQUIRE_ALL_TESTS:-}" ]; then
      fail "the page could not be opened in Chromium"
    fi
  elif [ "$opened" != 0 ]; then
    fail "the page from $where does not convert the example"
  fi
}
