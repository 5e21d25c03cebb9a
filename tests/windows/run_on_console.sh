#!/usr/bin/env bash
# Runs a Windows program on a console window: Wine gives one to a program
# whose standard input is a pseudo-terminal, here script(1)'s. The program's
# own output goes to a file and is shown afterwards, free of the console's
# escape sequences; its exit status is this script's. Exit status 77
# (skipped) without script(1).
#
#   run_on_console.sh WINE_RUN DEFAULT_PREFIX PROGRAM.exe [ARGUMENT...]
set -u
wine_run=$1 default_prefix=$2
shift 2
if ! command -v script >/dev/null; then
  echo "SKIP: script(1) is not installed (Debian package bsdutils)" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The terminal's input stays open (and empty) until the program has ended:
# at its end script(1) would type an end-of-file character into the console.
mkfifo "$work/keys"
command="exec $(printf '%q ' "$wine_run" --default-prefix "$default_prefix" "$@") >$(printf '%q' "$work/output") 2>&1"
SHELL=$BASH script -qefc "$command" /dev/null <"$work/keys" >/dev/null 2>&1 &
session=$!
exec 3>"$work/keys"
wait "$session"
status=$?
exec 3>&-
cat "$work/output"
exit "$status"
