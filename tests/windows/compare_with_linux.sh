# shellcheck shell=bash disable=SC2154
# Sourced by the scripts that run a program under Wine beside the Linux build
# of the same sources and compare what the two give. The script sets
# wine_run, default_prefix, program and linux_program before it sources this
# file, and work (with the directories windows/ and linux/ in it) before it
# calls run.

# skip_without_linux_program NAME CACHE_VARIABLE: exit status 77 when there
# is no Linux program to compare with, saying how to build it where it is
# looked for (the windows preset looks in build/ of the source tree), or how
# to name another.
skip_without_linux_program() {
  if [ -z "$linux_program" ]; then
    echo "SKIP: no Linux build of $1 to compare with (configure with -D$2=PATH)" >&2
    exit 77
  fi
  if [ ! -x "$linux_program" ]; then
    echo "SKIP: no Linux build of $1 at $linux_program to compare with: build it with" \
         "\"cmake --build $(dirname "$linux_program") --target $1\"" \
         "(after \"cmake -S ${source_dir:-.} -B $(dirname "$linux_program")\" for a new build tree)," \
         "or name another with -D$2=PATH" >&2
    exit 77
  fi
}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# finish WHAT: exit status 1 when a check failed, else WHAT has passed them all.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}

# run SIDE INPUT [ARGUMENT...]: one run in $work/SIDE with INPUT on standard
# input; leaves out.SIDE, err.SIDE and status.SIDE in $work.
run() {
  local side=$1 input=$2
  shift 2
  local command=("$linux_program")
  [ "$side" = windows ] && command=("$wine_run" --default-prefix "$default_prefix" "$program")
  (cd "$work/$side" && printf '%s' "$input" | "${command[@]}" "$@" >"../out.$side" 2>"../err.$side")
  local status=$?
  # The program writes to standard output before it can end in any way, so a
  # failed run with none means that Wine did not get it started: that is
  # told and the run made once more, so the test speaks of the program.
  if [ "$side" = windows ] && [ "$status" -ne 0 ] && [ ! -s "$work/out.$side" ]; then
    echo "note: the .exe did not start under Wine (status $status: $(head -c 200 "$work/err.$side")); started once more" >&2
    (cd "$work/$side" && printf '%s' "$input" | "${command[@]}" "$@" >"../out.$side" 2>"../err.$side")
    status=$?
  fi
  echo "$status" >"$work/status.$side"
}
status() { cat "$work/status.$1"; }
# The Linux transcript as Windows writes it: CR LF for every LF not already after a CR.
with_crlf() { perl -pe 's/(?<!\r)\n/\r\n/g' "$1"; }
# (-a: a place name may hold any byte, and grep would then only say that a binary file matches)
without_date() { grep -a -v '^<!-- Date : ' "$1"; }
