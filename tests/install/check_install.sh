#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the program runs from there, and its manual page renders without warnings.
#
#   check_install.sh CMAKE BUILD_DIR VERSION SOURCE_DIR
set -u
cmake=$1 build_dir=$2 version=$3 source_dir=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build_dir" --prefix "$prefix" >"$prefix/install.log" || {
  cat "$prefix/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
}
program="$prefix/bin/kolvenbrisander"
page="$prefix/share/man/man1/kolvenbrisander.1"

if [ -x "$program" ]; then
  refused=$(printf '' | "$program" -x)
  status=$?
  [ "$status" -eq 1 ] || fail "kolvenbrisander -x: exit status $status, expected 1"
  [ "$refused" = "      Falscher Kommandozeilen-Parameter ! / Wrong command line parameter !" ] ||
    fail "kolvenbrisander -x printed: $refused"

  mkdir "$prefix/run" && cp "$source_dir/examples/dives.log" "$prefix/run/"
  (cd "$prefix/run" && printf 'dives\n' | "$program" -e >/dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "the installed program converts the example with exit status $status"
  [ -s "$prefix/run/dives.udc" ] || fail "the installed program wrote no dives.udc"
else
  fail "no executable bin/kolvenbrisander under the prefix"
fi

if [ -f "$page" ]; then
  grep -q "^\.TH KOLVENBRISANDER 1 .*\"kolvenbrisander $version\"" "$page" ||
    fail "the manual page's .TH line does not name version $version: $(grep '^\.TH' "$page")"
  rendered=0
  if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns: $warnings"
    rendered=1
  fi
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns: $warnings"
    rendered=1
  fi
  if [ "$rendered" -eq 0 ] && [ "$failures" -eq 0 ]; then
    echo "neither groff nor man is installed: the manual page was not rendered"
    exit 77
  fi
else
  fail "no share/man/man1/kolvenbrisander.1 under the prefix"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "installed: bin/kolvenbrisander runs, share/man/man1/kolvenbrisander.1 renders cleanly"
