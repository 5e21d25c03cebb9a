#!/usr/bin/env bash
# kolvenbrisander-uddf.exe under Wine, against the Linux build of
# kolvenbrisander-uddf: the same UDDF document (but for the generator's date
# and time) and the same transcript with CR LF line ends, in both languages;
# and a logbook that ends early leaves no .uddf and nothing else behind and
# says so under the program's own name.
#
#   check_windows_uddf_program.sh WINE_RUN DEFAULT_PREFIX PROGRAM.exe SOURCE_DIR LINUX_UDDF_PROGRAM
#
# Exit status 77: no Linux program to compare with.
set -u
wine_run=$1 default_prefix=$2 program=$3 source_dir=$4 linux_program=${5:-}
source "$(dirname "${BASH_SOURCE[0]}")/compare_with_linux.sh"
skip_without_linux_program kolvenbrisander-uddf KOLVEN_LINUX_UDDF_PROGRAM
program=$(realpath "$program") linux_program=$(realpath "$linux_program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/windows" "$work/linux"

# The generator's <datetime> is the only line with four blanks before it.
without_time() { grep -a -v '^    <datetime>' "$1"; }

for arguments in "" "-e"; do
  for side in windows linux; do
    cp "$source_dir/examples/dives.log" "$work/$side/dives.log"
    rm -f "$work/$side/dives.uddf"
    run "$side" $'dives\n' $arguments
  done
  label="example${arguments:+ $arguments}"
  [ "$(status windows)" = 0 ] || fail "$label: exit status $(status windows)"
  if [ -f "$work/windows/dives.uddf" ]; then
    cmp -s <(without_time "$work/windows/dives.uddf") <(without_time "$work/linux/dives.uddf") ||
      fail "$label: the UDDF document differs from the Linux build's beyond the generator's time"
  else
    fail "$label: no dives.uddf"
  fi
  cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "$label: not the Linux transcript with CR LF"
done

# The example cut at 700 bytes ends inside its second dive.
for side in windows linux; do
  rm -f "$work/$side"/*
  head -c 700 "$source_dir/examples/dives.log" >"$work/$side/dives.log"
  run "$side" $'dives\n' -e
done
[ "$(status windows)" = 100 ] || fail "early end: exit status $(status windows), expected 100"
cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "early end: not the Linux transcript with CR LF"
# Its line on standard error under its own name, as the Linux program's.
[ "$(cat "$work/err.windows")" = "kolvenbrisander-uddf: the logbook ends early: byte offset 700 is missing (in dive 2 of 5)"$'\r' ] ||
  fail "early end: standard error: $(cat -A "$work/err.windows")"
cmp -s "$work/err.windows" <(with_crlf "$work/err.linux") ||
  fail "early end: standard error is not the Linux one with CR LF: $(cat -A "$work/err.windows")"
leftovers=$(cd "$work/windows" && ls -A | grep -v -x dives.log)
[ -z "$leftovers" ] || fail "early end: files left behind: $leftovers"

# A logbook named with 251 letters and ".log": its ".uddf" has 256, one more
# than the file system takes. 36, the Linux transcript and the Linux words
# (with CR LF), and nothing written.
stem=$(printf 'u%.0s' $(seq 251))
for side in windows linux; do
  rm -f "$work/$side"/*
  cp "$source_dir/examples/dives.log" "$work/$side/$stem.log"
  run "$side" "$stem"$'\n' -e
done
label="a .uddf name of 256 characters"
[ "$(status windows)" = 36 ] || fail "$label: exit status $(status windows), expected 36"
[ "$(status linux)" = 36 ] || fail "$label: the Linux program's exit status $(status linux), expected 36"
cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "$label: not the Linux transcript with CR LF"
cmp -s "$work/err.windows" <(with_crlf "$work/err.linux") ||
  fail "$label: standard error is not the Linux one with CR LF: $(cat -A "$work/err.windows")"
leftovers=$(cd "$work/windows" && ls -A | grep -v -x "$stem.log")
[ -z "$leftovers" ] || fail "$label: files left behind: $leftovers"

finish "kolvenbrisander-uddf.exe under Wine"
