#!/usr/bin/env bash
# kolvenbrisander.exe under Wine, against the Linux build of the same
# sources: the same documents (but for the date line), the same transcripts
# with CR LF line ends, the Win32 error codes as exit codes, nothing lost on
# a refusal, and names with umlauts. Also that the .exe stands alone (no DLL
# but those of Windows) and carries its version.
#
#   check_windows_program.sh WINE_RUN DEFAULT_PREFIX PROGRAM.exe SOURCE_DIR LINUX_PROGRAM
#
# Exit status 77: no Linux program to compare with.
set -u
wine_run=$1 default_prefix=$2 program=$3 source_dir=$4 linux_program=${5:-}
source "$(dirname "${BASH_SOURCE[0]}")/compare_with_linux.sh"
skip_without_linux_program kolvenbrisander KOLVEN_LINUX_PROGRAM
program=$(realpath "$program") linux_program=$(realpath "$linux_program")

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
mkdir "$work/windows" "$work/linux"

# --- The .exe itself ---------------------------------------------------------
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
  dlls=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in
      kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll) ;;
      *) fail "the .exe needs $dll beside it (imports: $dlls)" ;;
    esac
  done
fi
version=$(sed -n 's/.*project(kolvenbrisander VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
strings_tool=$(command -v x86_64-w64-mingw32-strings || command -v strings || true)
if [ -n "$strings_tool" ]; then
  "$strings_tool" -el "$program" | grep -qx "$version" ||
    fail "no version resource with $version in the .exe"
fi

# The date lines a document written in FAR_ZONE between two moments (seconds
# since 1970) may have: one for each minute from the one to the other.
far_zone='KVN-13:45'  # UTC+13:45, as POSIX writes it: no time zone database needed
date_lines_between() {
  local minute
  for ((minute = $1 / 60; minute <= $2 / 60; minute++)); do
    TZ=$far_zone date -d "@$((minute * 60))" '+<!-- Date : %-d.%-m.%Y, Time : %-H:%-M -->'
  done
}

# --- The example, both languages, against the Linux build ----------------------
for arguments in "" "-e"; do
  for side in windows linux; do
    cp "$source_dir/examples/dives.log" "$work/$side/dives.log"
    rm -f "$work/$side/dives.udc"
  done
  # The Windows program in a time zone far from UTC, and with a quarter hour
  # in its offset (Wine takes the zone from TZ): its document is dated in
  # the local time of the run, to the minute.
  started=$(date +%s)
  TZ=$far_zone run windows $'dives\n' $arguments
  ended=$(date +%s)
  run linux $'dives\n' $arguments
  label="example${arguments:+ $arguments}"
  [ "$(status windows)" = 0 ] || fail "$label: exit status $(status windows)"
  [ -s "$work/err.windows" ] && fail "$label: standard error: $(cat "$work/err.windows")"
  if ! cmp -s <(without_date "$work/windows/dives.udc") <(without_date "$work/linux/dives.udc"); then
    fail "$label: the document differs from the Linux build's beyond the date line"
  fi
  date_line=$(grep -a '^<!-- Date : ' "$work/windows/dives.udc" | tr -d '\r')
  date_lines_between "$started" "$ended" | grep -qxF -- "${date_line:-no date line}" ||
    fail "$label: the date line is not the local time of the run ($(date_lines_between "$started" "$ended" | tr '\n' ' ')): ${date_line:-none}"
  if ! cmp -s "$work/out.windows" <(with_crlf "$work/out.linux"); then
    fail "$label: the transcript is not the Linux one with CR LF:"
    diff <(cat -A "$work/out.windows") <(with_crlf "$work/out.linux" | cat -A) | head -20 >&2
  fi
done

# --- The fuzzer's seed logbooks: odd headers, early ends, odd lengths ------------
for logbook in "$source_dir"/fuzz/corpus/*; do
  name=$(basename "$logbook" .log)
  for arguments in "" "-e"; do
    for side in windows linux; do
      rm -f "$work/$side"/*.udc
      cp "$logbook" "$work/$side/$name.log"
      run "$side" "$name"$'\n' $arguments
    done
    label="$name${arguments:+ $arguments}"
    if [ "$(status windows)" != "$(status linux)" ]; then
      fail "$label: exit status $(status windows), the Linux program's $(status linux);" \
           "standard error: $(head -c 300 "$work/err.windows"); output: $(tail -c 300 "$work/out.windows" | cat -A)"
    fi
    cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "$label: not the Linux transcript with CR LF"
    if [ -f "$work/linux/$name.udc" ]; then
      cmp -s <(without_date "$work/windows/$name.udc") <(without_date "$work/linux/$name.udc") ||
        fail "$label: the document differs from the Linux build's"
    elif [ -f "$work/windows/$name.udc" ]; then
      fail "$label: a document where the Linux program left none"
    fi
  done
  rm -f "$work"/*/"$name.log" "$work"/*/"$name.udc"
done

# --- The command line: split into words by the program, quotes mean nothing ------
# (one argument "-e x" is two words, as on Linux; a shell there, nothing on
# Windows, takes quotes away before the program sees them)
for arguments in "-E" "-e -e" "-e x"; do
  for side in windows linux; do
    run "$side" $'dives\n' "$arguments"
  done
  [ "$(status windows)" = 1 ] || fail "parameter \"$arguments\": exit status $(status windows), expected 1"
  cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "parameter \"$arguments\": not the Linux message with CR LF"
done
# The command line of a batch file reaches the program as it stands.
printf '@%s "-e"\r\n' "$program" >"$work/windows/quoted.bat"
(cd "$work/windows" && printf 'dives\n' | "$wine_run" --default-prefix "$default_prefix" cmd /c quoted.bat >"../out.windows" 2>"../err.windows")
quoted_status=$?
[ "$quoted_status" = 1 ] || fail "parameter \"-e\" in quotes: exit status $quoted_status, expected 1"
grep -q 'Wrong command line parameter' "$work/out.windows" || fail 'parameter "-e" in quotes: not refused'
rm -f "$work/windows/quoted.bat"

# --- Failures: exit codes, messages, files left as they were -------------------
cd "$work/windows" && rm -f ./*.udc ./*.log && cd - >/dev/null

run windows $'missing\n' -e
[ "$(status windows)" = 2 ] || fail "missing logbook: exit status $(status windows), expected 2"
run linux $'missing\n' -e
cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "missing logbook: not the Linux transcript with CR LF"
grep -q 'cannot open "missing.log": ' "$work/err.windows" || fail "missing logbook: standard error: $(cat "$work/err.windows")"

# The system would read the name only up to the NUL byte, and see none.
(cd "$work/windows" && printf '\0missing\n' | "$wine_run" --default-prefix "$default_prefix" "$program" -e \
  >../out.windows 2>../err.windows)
nul_status=$?
[ "$nul_status" = 2 ] || fail "a name that starts with a NUL byte: exit status $nul_status, expected 2"

run windows $'no-such-folder\\dives\n' -e
[ "$(status windows)" = 3 ] || fail "missing directory: exit status $(status windows), expected 3"
grep -q "File doesn't exist" "$work/out.windows" || fail "missing directory: no not-found message"

old_document=$'the old document\r\n'
cp "$source_dir/examples/dives.log" "$work/windows/dives.log"
printf '%s' "$old_document" >"$work/windows/dives.udc"
chmod a-w "$work/windows/dives.udc"
run windows $'dives\n' -e
[ "$(status windows)" = 5 ] || fail "read-only document: exit status $(status windows), expected 5"
grep -q $'^Runtime error 005 at [0-9A-F]\\{4\\}:[0-9A-F]\\{4\\}\\.\r$' "$work/out.windows" ||
  fail "read-only document: no run-time error report"
cmp -s "$work/windows/dives.udc" <(printf '%s' "$old_document") || fail "read-only document: the old file has changed"
chmod u+w "$work/windows/dives.udc"
leftovers=$(cd "$work/windows" && ls -A | grep -v -x -e dives.log -e dives.udc)
[ -z "$leftovers" ] || fail "read-only document: files left behind: $leftovers"

# --- Plain words in the run's language: Windows' errors in the program's own -----
# --- words, as the Linux program says the same errors; the system's words ----------
# --- and number for any other --------------------------------------------------
# Each case: the name typed, what to prepare, the German and the English line.
rm -f "$work/windows"/* "$work/linux"/*
plain_words_case() { # LABEL TYPED GERMAN ENGLISH
  local label=$1 typed=$2 german=$3 english=$4 arguments expected
  for arguments in "" "-e"; do
    expected=$german
    [ "$arguments" = -e ] && expected=$english
    run windows "$typed"$'\n' $arguments
    # A pattern: the system's words in the last case are Wine's.
    LC_ALL=C.UTF-8 grep -qx -- "$expected"$'\r' "$work/err.windows" ||
      fail "$label${arguments:+ $arguments}: standard error: $(cat -A "$work/err.windows")"
    [ "$(wc -l <"$work/err.windows")" = 1 ] ||
      fail "$label${arguments:+ $arguments}: not one line on standard error: $(cat -A "$work/err.windows")"
  done
}
plain_words_case "missing logbook (2)" missing \
  'kolvenbrisander: "missing\.log" kann nicht geöffnet werden: Datei oder Verzeichnis nicht gefunden' \
  'kolvenbrisander: cannot open "missing\.log": No such file or directory'
plain_words_case "missing folder (3)" 'no-such-folder\dives' \
  'kolvenbrisander: "no-such-folder\\dives\.log" kann nicht geöffnet werden: Datei oder Verzeichnis nicht gefunden' \
  'kolvenbrisander: cannot open "no-such-folder\\dives\.log": No such file or directory'
plain_words_case "a name Windows forbids (123)" 'bad<name' \
  'kolvenbrisander: "bad<name\.log" kann nicht geöffnet werden: Systemfehler 123 ([^()]*[^ ()])' \
  'kolvenbrisander: cannot open "bad<name\.log": system error 123 ([^()]*[^ ()])'
cp "$source_dir/examples/dives.log" "$work/windows/dives.log"
printf '%s' "$old_document" >"$work/windows/dives.udc"
chmod a-w "$work/windows/dives.udc"
plain_words_case "read-only document (5)" dives \
  'kolvenbrisander: "dives\.udc" kann nicht erzeugt werden: Zugriff verweigert' \
  'kolvenbrisander: cannot create "dives\.udc": Permission denied'
# The same errors on Linux give the same lines, but for the line end.
cp "$source_dir/examples/dives.log" "$work/linux/dives.log"
printf '%s' "$old_document" >"$work/linux/dives.udc"
chmod a-w "$work/linux/dives.udc"
for typed in missing 'no-such-folder\dives' dives; do
  for arguments in "" "-e"; do
    run windows "$typed"$'\n' $arguments
    run linux "$typed"$'\n' $arguments
    cmp -s "$work/err.windows" <(with_crlf "$work/err.linux") ||
      fail "$typed${arguments:+ $arguments}: standard error is not the Linux one with CR LF: $(cat -A "$work/err.windows")"
  done
done
chmod u+w "$work/windows/dives.udc" "$work/linux/dives.udc"
rm -f "$work/windows"/* "$work/linux"/*

# A run that fails once the document has been begun (the logbook ends early)
# leaves the old document as it was, and never opens it for writing: a watcher
# (inotify, on the Linux side of Wine) sees no write and no close after writing.
if command -v inotifywait >/dev/null; then
  head -c 700 "$source_dir/examples/dives.log" >"$work/windows/dives.log"
  printf '%s' "$old_document" >"$work/windows/dives.udc"
  touch -d '2020-01-01 12:00' "$work/windows/dives.udc"
  inotifywait -m -e modify,close_write,attrib --format '%e' "$work/windows/dives.udc" \
    >"$work/events" 2>"$work/watching" &
  watcher=$!
  for _ in $(seq 100); do grep -q 'Watches established' "$work/watching" && break; sleep 0.1; done
  run windows $'dives\n' -e
  sleep 0.2
  kill "$watcher"
  wait "$watcher" 2>/dev/null
  [ "$(status windows)" = 100 ] || fail "early end with an old document: exit status $(status windows), expected 100"
  [ -z "$(cat "$work/events")" ] || fail "early end with an old document: the old document was opened for writing: $(tr '\n' ' ' <"$work/events")"
  cmp -s "$work/windows/dives.udc" <(printf '%s' "$old_document") || fail "early end with an old document: it has changed"
  [ "$(stat -c %Y "$work/windows/dives.udc")" = "$(date -d '2020-01-01 12:00' +%s)" ] ||
    fail "early end with an old document: its last-write time has changed"
  rm -f "$work/windows/dives.udc" "$work/windows/dives.log"
else
  echo "note: inotifywait is not installed (Debian package inotify-tools): no watch on the old document" >&2
  [ -n "${KOLVEN_REQUIRE_ALL_TESTS:-}" ] && fail "inotifywait is not installed (Debian package inotify-tools)"
fi

# The logbook as its own document, also by a name in other letter case: on
# Windows that is the same file.
cp "$source_dir/examples/dives.log" "$work/windows/dives.udc"
for typed in dives.udc DIVES.UDC; do
  run windows "$typed"$'\n' -e
  [ "$(status windows)" = 22 ] || fail "$typed as its own document: exit status $(status windows), expected 22"
  grep -q 'is the logbook itself' "$work/err.windows" || fail "$typed as its own document: standard error: $(cat "$work/err.windows")"
  cmp -s "$work/windows/dives.udc" "$source_dir/examples/dives.log" || fail "$typed as its own document: the logbook has changed"
done

# --- A line longer than any name: 36 at once, as a logbook that does not exist ---
# The transcript is the Linux one: the dialogue, a line end, the not-found
# message. Endless input (a device, a pipe that never ends) must not hold the
# program: a run that goes on reading is cut off after a minute.
rm -f "$work/windows"/*.udc "$work/windows"/*.log
printf 'the old document\r\n' >"$work/windows/x.udc"
long_name=$(head -c 4097 /dev/zero | tr '\0' x)
run linux "$long_name"$'\n' -e
[ "$(status linux)" = 36 ] || fail "a name of 4097 bytes: the Linux program's exit status $(status linux)"
# In code page 437 an umlaut is one byte and in UTF-8 two: 2049 bytes on the
# pipe, 4097 once read.
long_umlauts="x$(head -c 2048 /dev/zero | tr '\0' '\204')"
for source in "4097 bytes" "4097 bytes from code page 437" "/dev/zero" "an endless pipe"; do
  case $source in
    "4097 bytes") run windows "$long_name"$'\n' -e ;;
    "4097 bytes from code page 437") run windows "$long_umlauts"$'\n' -e ;;
    /dev/zero)
      (cd "$work/windows" && timeout 60 "$wine_run" --default-prefix "$default_prefix" "$program" -e \
        </dev/zero >../out.windows 2>../err.windows)
      echo $? >"$work/status.windows" ;;
    *)
      (cd "$work/windows" && tr '\0' x </dev/zero | timeout 60 "$wine_run" --default-prefix "$default_prefix" \
        "$program" -e >../out.windows 2>../err.windows)
      echo $? >"$work/status.windows" ;;
  esac
  [ "$(status windows)" = 36 ] || fail "name from $source: exit status $(status windows), expected 36"
  cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") ||
    fail "name from $source: not the not-found transcript: $(tail -c 120 "$work/out.windows" | cat -A)"
  grep -q $'^kolvenbrisander: the name typed is longer than 4096 bytes: .*[^ ]\r$' "$work/err.windows" ||
    fail "name from $source: standard error: $(head -c 300 "$work/err.windows")"
  [ "$(cd "$work/windows" && ls -A)" = x.udc ] || fail "name from $source: files: $(ls -A "$work/windows")"
  cmp -s "$work/windows/x.udc" <(printf 'the old document\r\n') || fail "name from $source: x.udc has changed"
done
rm -f "$work/windows/x.udc"

# --- A name with umlauts, UTF-8 on the pipe ------------------------------------
name="Tauchgänge Ägypten"
for side in windows linux; do
  cp "$source_dir/examples/dives.log" "$work/$side/$name.log"
  run "$side" "$name"$'\n'
done
[ "$(status windows)" = 0 ] || fail "umlaut name: exit status $(status windows): $(cat "$work/err.windows")"
if [ -f "$work/windows/$name.udc" ]; then
  cmp -s <(without_date "$work/windows/$name.udc") <(without_date "$work/linux/$name.udc") ||
    fail "umlaut name: the document differs from the Linux build's"
else
  fail "umlaut name: no file \"$name.udc\""
fi
cmp -s "$work/out.windows" <(with_crlf "$work/out.linux") || fail "umlaut name: not the Linux transcript with CR LF"

finish "kolvenbrisander.exe under Wine"
