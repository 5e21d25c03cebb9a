# Sourced by the test scripts that need tools beyond the build's own.
# missing_tool WHAT: ends the test as skipped (exit 77), or as failed when
# KOLVEN_REQUIRE_ALL_TESTS is set, as CI sets it so that no suite is left out.
missing_tool() {
  if [ -n "${KOLVEN_REQUIRE_ALL_TESTS:-}" ]; then
    echo "cannot run: $1" >&2
    exit 1
  fi
  echo "skipped: $1" >&2
  exit 77
}
