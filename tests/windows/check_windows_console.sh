#!/usr/bin/env bash
# kolvenbrisander.exe on a console window: Wine gives a program that runs in
# a pseudo-terminal a real Windows console (WriteConsoleW, ReadConsoleW,
# Ctrl-C as a console control event), here driven through script(1). Checks
# the UTF-16 screen texts, a name with umlauts typed at the keyboard, Ctrl-C
# at the prompt and during a conversion, and the wait for Enter of a program
# that is alone on its console, as after a double-click, but not from cmd.
#
#   check_windows_console.sh WINE_RUN DEFAULT_PREFIX PROGRAM.exe MAKE_LOGBOOK.exe SOURCE_DIR
set -u
wine_run=$1 default_prefix=$2 program=$(realpath "$3") make_logbook=$(realpath "$4") source_dir=$5
if ! command -v script >/dev/null; then
  echo "SKIP: script(1) is not installed (Debian package bsdutils)" >&2
  exit 77
fi
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The screen as text: the console's escape sequences removed, and the blanks
# with them, since the console moves the cursor over blanks instead of
# writing them.
screen_text() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d ' \r'; }

# wait_for FILE TEXT: waits until TEXT (without blanks) shows on the screen
# recorded in FILE; fails only when the session has ended without showing
# it. There is no time limit: on a busy machine the screen only takes longer
# (a program that hangs is ended by the session's guard below).
wait_for() {
  until screen_text "$1" | grep -qF -- "$2"; do
    if ! kill -0 "$session" 2>/dev/null; then
      screen_text "$1" | grep -qF -- "$2"  # what the session wrote last
      return
    fi
    sleep 0.1
  done
}

# start NAME ARGUMENT...: starts the program in a pseudo-terminal; keys are
# written to file descriptor 3, the screen goes to NAME.screen. With
# launcher=cmd the program is started from cmd, which then shares its console.
launcher=""
start() {
  local name=$1
  shift
  rm -f keys
  mkfifo keys
  # script(1) runs the command with $SHELL -c. The command is run by bash,
  # whatever $SHELL names, and replaces it (exec): a shell left waiting in
  # between would be ended by the terminal's SIGINT on Ctrl-C, and its death
  # by the signal (130) would hide the program's own exit status.
  local command
  command="exec $(printf '%q ' "$wine_run" --default-prefix "$default_prefix" $launcher "$program" "$@")"
  # The timeout only guards against a program that hangs, which ctest's own
  # timeout would leave running; nothing waits for it.
  SHELL=$BASH timeout 250 script -qefc "$command" /dev/null <keys >"$name.screen" 2>&1 &
  session=$!
  exec 3>keys
}
# type_keys KEYS: types KEYS once Wine's console has put its terminal into
# raw mode, which it does when the program first reads the keyboard: keys
# typed before that pass the terminal's line editing, which turns Enter (CR)
# into a line feed that the console does not take for Enter.
type_keys() {
  local script_pid program_pid terminal
  while kill -0 "$session" 2>/dev/null; do
    script_pid=$(pgrep -P "$session" | head -n 1)
    program_pid=$([ -n "$script_pid" ] && pgrep -P "$script_pid" | head -n 1)
    terminal=$([ -n "$program_pid" ] && readlink "/proc/$program_pid/fd/0")
    if [[ "$terminal" == /dev/pts/* ]] && stty -F "$terminal" -a 2>/dev/null | grep -qw -- -icanon; then
      printf '%b' "$1" >&3
      return 0
    fi
    sleep 0.1
  done
  fail "the program ended before it read the keyboard"
  return 1
}
# finish: closes the keyboard and gives the exit status.
finish() {
  local status
  wait "$session"
  status=$?
  exec 3>&-
  return "$status"
}

# --- The dialogue, a typed name with umlauts and a blank, the wait for Enter ----
cp "$source_dir/examples/dives.log" "Tauchgänge 2023.log"
start german
if wait_for german.screen "Logbuch-Dateiname:"; then
  type_keys 'Tauchgänge 2023\r'
  wait_for german.screen "Zum" || fail "no closing prompt"
  sleep 0.5
  kill -0 "$session" 2>/dev/null || fail "alone on its console, the program did not wait for Enter"
  type_keys '\r'
else
  fail "no prompt"
fi
finish
status=$?
[ "$status" = 0 ] || fail "console dialogue: exit status $status"
text=$(screen_text german.screen)
for expected in "vollständigerPfadangabe" "Endung\".log\"mußnicht" "InderDateisind5TGsgespeichert." \
                "Lese5.TG---Schreibendes5.TG-Profils..." "ZumSchließendesFenstersdieEingabetastedrücken."; do
  [[ "$text" == *"$expected"* ]] || fail "console dialogue: \"$expected\" is not on the screen"
done
[ -f "Tauchgänge 2023.udc" ] || fail "typed name: no file \"Tauchgänge 2023.udc\" ($(ls))"
grep -q $'^    <!-- dive 1 out of 5 contained in Tauchg\xc3\xa4nge 2023.log -->\r$' "Tauchgänge 2023.udc" 2>/dev/null ||
  fail "typed name: the document does not quote the name in UTF-8"

# --- Started from cmd: no wait ----------------------------------------------------
cp "$source_dir/examples/dives.log" dives.log
launcher="cmd /c"
start from-cmd -e
wait_for from-cmd.screen "Logbookfilename:" && type_keys 'dives\r'
finish
status=$?
launcher=""
[ "$status" = 0 ] || fail "started from cmd: exit status $status (did it wait for Enter?)"
screen_text from-cmd.screen | grep -qF 'reading5.dive---writing5.diveprofile...' || fail "started from cmd: no conversion"
screen_text from-cmd.screen | grep -qF 'PressEnter' && fail "started from cmd: the program asked for Enter"
rm -f dives.udc

# --- Ctrl-C at the prompt --------------------------------------------------------
old_document=$'the old document\r\n'
printf '%s' "$old_document" >dives.udc
cp "$source_dir/examples/dives.log" dives.log
start prompt -e
wait_for prompt.screen "Logbookfilename:" && type_keys 'div\x03'
finish
status=$?
[ "$status" = 255 ] || fail "Ctrl-C at the prompt: exit status $status, expected 255"
screen_text prompt.screen | grep -qF '^C' || fail "Ctrl-C at the prompt: no ^C on the screen"
screen_text prompt.screen | grep -qF 'PressEnter' && fail "Ctrl-C at the prompt: the program waited for Enter"

# --- Ctrl-C during a conversion --------------------------------------------------
"$wine_run" --default-prefix "$default_prefix" "$make_logbook" big.log --dives 30000 --profile-length 40 >/dev/null ||
  fail "could not make the large logbook"
printf '%s' "$old_document" >big.udc
start conversion -e
if wait_for conversion.screen "Logbookfilename:"; then
  type_keys 'big\r'
  wait_for conversion.screen "reading50.dive" && type_keys '\x03'
fi
finish
status=$?
[ "$status" = 255 ] || fail "Ctrl-C during the conversion: exit status $status, expected 255"
screen_text conversion.screen | grep -qF '^C' || fail "Ctrl-C during the conversion: no ^C on the screen"
screen_text conversion.screen | grep -qF 'reading30000.dive' && fail "Ctrl-C during the conversion: the run was not broken off"
for document in dives.udc big.udc; do
  cmp -s "$document" <(printf '%s' "$old_document") || fail "Ctrl-C: $document has changed"
done
leftovers=$(ls -A | grep -v -x -e keys -e '.*\.screen' -e '.*\.log' -e '.*\.udc')
[ -z "$leftovers" ] || fail "Ctrl-C: files left behind: $leftovers"

if [ "$failures" -gt 0 ]; then
  for screen in *.screen; do
    echo "--- $screen" >&2
    screen_text "$screen" | grep -v '^$' | tail -15 >&2
  done
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "kolvenbrisander.exe on a Wine console: all checks passed"
