#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the program runs from there, its manual page renders without warnings, the
# copyright file and changelog lie in the documentation folder, and the web
# page in share/kolvenbrisander/.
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
page="$prefix/share/man/man1/kolvenbrisander.1.gz"

if [ -x "$program" ]; then
  refused=$(printf '' | "$program" -x 2>"$prefix/refused.err")
  status=$?
  [ "$status" -eq 1 ] || fail "kolvenbrisander -x: exit status $status, expected 1"
  [ "$refused" = "      Falscher Kommandozeilen-Parameter ! / Wrong command line parameter !" ] ||
    fail "kolvenbrisander -x printed: $refused"
  # One line on standard error: how to call the program and where to read more.
  hint=$(<"$prefix/refused.err")
  [[ "$hint" != *$'\n'* && "$hint" == *"kolvenbrisander [-e]"* && "$hint" == *"man kolvenbrisander"* ]] ||
    fail "kolvenbrisander -x wrote on standard error: $hint"

  mkdir "$prefix/run" && cp "$source_dir/examples/dives.log" "$prefix/run/"
  (cd "$prefix/run" && printf 'dives\n' | "$program" -e >/dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "the installed program converts the example with exit status $status"
  [ -s "$prefix/run/dives.udc" ] || fail "the installed program wrote no dives.udc"
else
  fail "no executable bin/kolvenbrisander under the prefix"
fi
uddf_program="$prefix/bin/kolvenbrisander-uddf"
if [ -x "$uddf_program" ]; then
  (cd "$prefix/run" && printf 'dives\n' | "$uddf_program" -e >/dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "the installed kolvenbrisander-uddf converts the example with exit status $status"
  head -c 200 "$prefix/run/dives.uddf" 2>/dev/null | grep -q '<uddf xmlns="http://www.streit.cc/uddf/3.2/" version="3.2.3">' ||
    fail "the installed kolvenbrisander-uddf wrote no UDDF document dives.uddf"
else
  fail "no executable bin/kolvenbrisander-uddf under the prefix"
fi
uddf_page="$prefix/share/man/man1/kolvenbrisander-uddf.1.gz"
[ "$(readlink "$uddf_page")" = kolvenbrisander.1.gz ] ||
  fail "share/man/man1/kolvenbrisander-uddf.1.gz is not a link to kolvenbrisander.1.gz"
if command -v man >/dev/null && [ -f "$page" ]; then
  MANWIDTH=80 man -l "$uddf_page" 2>/dev/null | grep -q 'kolvenbrisander-uddf' ||
    fail "the manual page read as kolvenbrisander-uddf does not name kolvenbrisander-uddf"
fi

for file in copyright changelog.Debian.gz; do
  [ -s "$prefix/share/doc/kolvenbrisander/$file" ] || fail "no share/doc/kolvenbrisander/$file under the prefix"
done
# The web page, where the build made it (with Emscripten).
if [ -f "$build_dir/page/site/index.html" ]; then
  for file in index.html kolvenbrisander.js style.css; do
    cmp -s "$prefix/share/kolvenbrisander/$file" "$build_dir/page/site/$file" ||
      fail "share/kolvenbrisander/$file under the prefix is not the page's"
  done
fi

if [ -f "$page" ]; then
  th_line=$(gzip -dc "$page" | grep '^\.TH')
  grep -Eq "^\.TH KOLVENBRISANDER 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"kolvenbrisander $version\"" <<<"$th_line" ||
    fail "the manual page's .TH line lacks a date or version $version: $th_line"
  rendered=0
  if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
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
  fail "no share/man/man1/kolvenbrisander.1.gz under the prefix"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "installed: bin/kolvenbrisander and bin/kolvenbrisander-uddf run, share/man/man1/kolvenbrisander.1.gz renders cleanly"
