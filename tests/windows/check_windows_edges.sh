#!/usr/bin/env bash
# kolvenbrisander.exe under Wine at its edges, against the Linux build of the
# same sources where a run gives a document: the process killed in the middle
# of a run, names up to the file system's limit and paths beyond 260
# characters, a name piped in the console's code page, a name's control bytes
# and invisible format characters on standard error, and for both programs the
# usage hint and the long-path manifest. The old document stays as it was wherever a run fails.
#
#   check_windows_edges.sh WINE_RUN DEFAULT_PREFIX PROGRAM.exe MAKE_LOGBOOK.exe SOURCE_DIR LINUX_PROGRAM
#
# Exit status 77: no Linux program to compare with.
set -u
wine_run=$1 default_prefix=$2 program=$3 make_logbook=$4 source_dir=$5 linux_program=${6:-}
source "$(dirname "${BASH_SOURCE[0]}")/compare_with_linux.sh"
skip_without_linux_program kolvenbrisander KOLVEN_LINUX_PROGRAM
program=$(realpath "$program") make_logbook=$(realpath "$make_logbook") linux_program=$(realpath "$linux_program")

work=$(mktemp -d)
trap 'exec 4>&- 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/windows" "$work/linux"
old_document=$'the old document\r\n'

# run SIDE INPUT [ARGUMENT...]: as in compare_with_linux.sh, but started
# only once.
run() {
  local side=$1 input=$2
  shift 2
  local command=("$linux_program")
  [ "$side" = windows ] && command=("$wine_run" --default-prefix "$default_prefix" "$program")
  (cd "$work/$side" && printf '%s' "$input" | "${command[@]}" "$@" >"../out.$side" 2>"../err.$side")
  echo $? >"$work/status.$side"
}
# leftovers SIDE: what is in $work/SIDE besides logbooks and documents.
leftovers() { (cd "$work/$1" && find . -type f ! -name '*.log' ! -name '*.udc' | sort); }
# same_as_linux LABEL NAME: both runs ended with 0 and gave the same document
# (but for its date line) and the same transcript (with CR LF on Windows).
same_as_linux() {
  local label=$1 document=$2
  [ "$(status windows)" = 0 ] || fail "$label: exit status $(status windows): $(head -c 300 "$work/err.windows")"
  [ "$(status linux)" = 0 ] || fail "$label: the Linux program's exit status $(status linux)"
  if [ -f "$work/windows/$document" ]; then
    cmp -s <(without_date "$work/windows/$document") <(without_date "$work/linux/$document") ||
      fail "$label: the document differs from the Linux build's"
  else
    fail "$label: no document"
  fi
  cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "$label: not the Linux transcript with CR LF"
  [ -z "$(leftovers windows)" ] || fail "$label: files left behind: $(leftovers windows)"
}

# --- Killed in the middle of a run: the temporary file goes with the process ---
# Standard output is a pipe that nobody reads, so the run stops with its
# document half written once the pipe is full, and is killed there: Wine
# ends a process so on SIGTERM, SIGHUP and SIGKILL.
(cd "$work/windows" && "$wine_run" --default-prefix "$default_prefix" "$make_logbook" big.log --dives 3000 \
  --profile-length 40 >/dev/null) || fail "could not make the large logbook"
printf 'big\n' >"$work/big.name"
for signal in TERM HUP KILL; do
  printf '%s' "$old_document" >"$work/windows/big.udc"
  # A pipe of its own for each run: Wine's own processes, started with the
  # first program of a session, may hold its standard output open after it.
  screen="$work/screen.$signal"
  mkfifo "$screen"
  exec 4<>"$screen"
  (cd "$work/windows" && exec "$wine_run" --default-prefix "$default_prefix" "$program" -e \
    <"$work/big.name" >"$screen" 2>/dev/null) &
  pid=$!
  for ((step = 0; step < 300; step++)); do
    compgen -G "$work/windows/~big.udc.*.tmp" >/dev/null && break
    sleep 0.1
  done
  compgen -G "$work/windows/~big.udc.*.tmp" >/dev/null || fail "SIG$signal: the run never started its document"
  sleep 0.3
  kill -s "$signal" "$pid"
  for ((step = 0; step < 100; step++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { fail "SIG$signal did not end the process"; kill -s KILL "$pid"; }
  { wait "$pid"; } 2>/dev/null
  exec 4>&-
  # The Wine server closes the dead process's handles a moment later.
  for ((step = 0; step < 50; step++)); do
    [ -z "$(leftovers windows)" ] && break
    sleep 0.1
  done
  [ -z "$(leftovers windows)" ] || fail "SIG$signal in the middle of a run: files left behind: $(leftovers windows)"
  rm -f "$work/windows"/~big.udc.*.tmp
  cmp -s "$work/windows/big.udc" <(printf '%s' "$old_document") || fail "SIG$signal: big.udc has changed"
done
rm -f "$work/windows/big.log" "$work/windows/big.udc"

# --- Names up to the file system's limit, paths beyond 260 characters ----------
# The temporary name "~NAME.XXXXXXXX.tmp" is 14 characters longer than the
# document's, which is cut to fit the file system's 255 (under Wine on Linux
# 255 bytes of UTF-8, of which 121 umlauts take 242, and 80 CJK characters
# 240).
letters() { printf "$1%.0s" $(seq "$2"); }
folder="$(letters d 100)/$(letters e 100)/$(letters f 100)"
for typed in "$(letters a 238).log" "$(letters b 251)" "$(letters ä 121)" "$(letters 潜 80)" \
             "$folder/dives" "$folder/$(letters c 251)"; do
  label="a name of $(printf '%s' "$typed" | wc -c) bytes"
  for side in windows linux; do
    mkdir -p "$work/$side/$(dirname "$typed")"
    cp "$source_dir/examples/dives.log" "$work/$side/${typed%.log}.log"
    run "$side" "$typed"$'\n' -e
  done
  same_as_linux "$label" "${typed%.log}.udc"
done
rm -rf "$work/windows"/* "$work/linux"/*

# A logbook named "NAME.x" of 255 characters has the document "NAME.udc" of
# 257, over the file system's limit: 36, the Linux transcript and the Linux
# words (with CR LF), and nothing written.
typed="$(letters g 253).x"
label="a document name of 257 characters"
for side in windows linux; do
  cp "$source_dir/examples/dives.log" "$work/$side/$typed"
  run "$side" "$typed"$'\n' -e
done
[ "$(status windows)" = 36 ] || fail "$label: exit status $(status windows), expected 36"
[ "$(status linux)" = 36 ] || fail "$label: the Linux program's exit status $(status linux), expected 36"
cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "$label: not the Linux transcript with CR LF"
cmp -s "$work/err.windows" <(with_crlf "$work/err.linux") ||
  fail "$label: standard error is not the Linux one with CR LF: $(cat -A "$work/err.windows")"
[ "$(ls -A "$work/windows")" = "$typed" ] || fail "$label: files left behind: $(ls -A "$work/windows")"
rm -rf "$work/windows"/* "$work/linux"/*

# --- A name piped in the console's code page: UTF-8 inside ---------------------
# cmd's echo pipes "ä" and "ß" as code page 437 and 850 have them: 0x84, 0xE1.
for side in windows linux; do
  cp "$source_dir/examples/dives.log" "$work/$side/Tauchgänge.log"
done
run windows $'Tauchg\x84nge\n'
run linux $'Tauchgänge\n'
same_as_linux "a name in code page 437" "Tauchgänge.udc"
run windows $'Vermi\xe1t\n'
run linux $'Vermißt\n'
[ "$(status windows)" = 2 ] || fail "a missing logbook named in code page 437: exit status $(status windows), expected 2"
cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") ||
  fail "a missing logbook named in code page 437: not the Linux transcript with CR LF"
grep -q '^kolvenbrisander: .*"Vermißt\.log"' "$work/err.windows" ||
  fail "a missing logbook named in code page 437: standard error: $(cat -A "$work/err.windows")"

# --- Control bytes of a name reach standard error visibly, never raw -----------
# An escape sequence, a carriage return inside the name and a C1 control (CSI);
# the logbook dives.log is there, the name only looks like it. Windows allows
# no control characters in a name: ERROR_INVALID_NAME.
cp "$source_dir/examples/dives.log" "$work/windows/dives.log"
run windows $'\e[2J\e[Hdi\rves\xc2\x9b\n' -e
[ "$(status windows)" = 123 ] || fail "a name with control bytes: exit status $(status windows), expected 123"
grep -qF 'kolvenbrisander: cannot open "\x1b[2J\x1b[Hdi\rves\xc2\x9b.log": ' "$work/err.windows" ||
  fail "a name with control bytes: standard error: $(cat -A "$work/err.windows")"
[ "$(tr -d -c '\033\r' <"$work/err.windows" | od -An -tx1 | tr -d ' ')" = 0d ] ||
  fail "a name with control bytes: raw control bytes on standard error: $(cat -A "$work/err.windows")"
rm -f "$work/windows/dives.log"

# The characters a terminal draws as nothing or that turn the line around (a
# zero-width space, a right-to-left override, an isolate pair, the line
# separator, the byte order mark) show as their code points, as on Linux.
label="a name with invisible format characters"
run windows $'m\xe2\x80\x8bn\xe2\x80\xaegol\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\xa8\xef\xbb\xbf\n' -e
[ "$(status windows)" = 2 ] || fail "$label: exit status $(status windows), expected 2"
grep -qF 'kolvenbrisander: cannot open "m\u{200B}n\u{202E}gol\u{2066}x\u{2069}\u{2028}\u{FEFF}.log": ' \
  "$work/err.windows" || fail "$label: standard error: $(cat -A "$work/err.windows")"
! LC_ALL=C grep -q $'\xe2\x80\|\xe2\x81\|\xef\xbb' "$work/err.windows" ||
  fail "$label: raw format characters on standard error: $(cat -A "$work/err.windows")"

# --- Both programs: the usage hint names the HTML manual of the archive, and ----
# --- the manifest makes them aware of long paths ----------------------------------
programs=("$program")
uddf_program="$(dirname "$program")/kolvenbrisander-uddf.exe"
[ -f "$uddf_program" ] && programs+=("$uddf_program")
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  (cd "$work/windows" && printf 'dives\n' | "$wine_run" --default-prefix "$default_prefix" "$exe" -x \
    >"../out.windows" 2>"../err.windows")
  hint_status=$?
  [ "$hint_status" = 1 ] || fail "$name -x: exit status $hint_status, expected 1"
  program_name=${name%.exe}
  [ "$(cat "$work/err.windows")" = "$program_name: Aufruf / usage: $program_name [-e]; mehr / more: kolvenbrisander.html"$'\r' ] ||
    fail "$name -x: standard error: $(cat -A "$work/err.windows")"

  manifest=$(perl -0777 -ne 'print $1 if /(<\?xml[^>]*>\s*<assembly .*?<\/assembly>)/s' "$exe")
  if command -v xmllint >/dev/null; then
    aware=$(printf '%s' "$manifest" | xmllint --xpath "//*[local-name()='longPathAware']/text()" - 2>&1)
  else
    aware=$(printf '%s' "$manifest" | sed -n 's/.*<longPathAware[^>]*>\([^<]*\)<\/longPathAware>.*/\1/p')
  fi
  [ "$aware" = true ] || fail "$name: the manifest is not long-path aware: ${manifest:-no manifest} ($aware)"
done

finish "kolvenbrisander.exe under Wine at its edges"
