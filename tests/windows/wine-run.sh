#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly: WINEDEBUG=-all, no Mono or
# Gecko installer on a new prefix, one Wine server kept for the programs
# that follow each other. The prefix is $WINEPREFIX when set (CI sets
# one in a temporary directory), else DEFAULT_PREFIX (the build tree's
# wine-prefix/); Wine makes a new prefix on its first run, which takes some
# seconds.
#
#   wine-run.sh [--default-prefix DEFAULT_PREFIX] PROGRAM.exe [ARGUMENT...]
#   wine-run.sh [--default-prefix DEFAULT_PREFIX] --stop-server
#
# --stop-server ends the Wine server of the prefix at once (it would linger
# a moment after the last program), so that the prefix can be removed.
set -euo pipefail
default_prefix="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.wine"
if [ "${1:-}" = --default-prefix ]; then
  default_prefix=$2
  shift 2
fi
wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine=$(command -v "$candidate")
    break
  fi
done
if [ -z "$wine" ]; then
  echo "wine-run.sh: Wine is not installed (Debian package wine64)" >&2
  exit 127
fi
export WINEDEBUG=-all
# Wine gives Windows names to the Unix system in the encoding of the locale:
# a UTF-8 locale, whatever the caller's, so that names with umlauts reach the
# disk as the UTF-8 names the tests expect.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$(realpath -m "${WINEPREFIX:-$default_prefix}")"
server=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
if [ "${1:-}" = --stop-server ]; then
  if [ -d "$WINEPREFIX" ]; then "$server" -k 2>/dev/null || true; fi
  exit 0
fi
# One Wine server for the prefix that outlives each program: Debian starts
# it with -p0, so that it ends with the last program, and a program started
# while it is ending connects to it and fails ("wine client error:0:
# recvmsg: Connection reset by peer", exit status 1). Started here, it waits
# 60 s for the next program; when one already runs this call does nothing.
mkdir -p "$WINEPREFIX"
"$server" -p60 >/dev/null 2>&1 || true
# Wine's programs run without address space randomization. Debian's Wine
# has no preloader to reserve the addresses Windows programs expect before
# the system places anything there; randomized, the heap now and then lies
# where the shared user data goes, and the program ends before it runs, with
# exit status 1 and, under WINEDEBUG=-all, no word ("failed to map the shared
# user data: c0000018").
fixed_addresses=()
if command -v setarch >/dev/null 2>&1; then
  fixed_addresses=(setarch "$(uname -m)" -R)
fi
# A new prefix is made here, quietly, so that no program's output carries
# Wine's messages about it.
if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  "${fixed_addresses[@]}" "$wine" wineboot --init >/dev/null 2>&1 || true
fi
exec "${fixed_addresses[@]}" "$wine" "$@"
