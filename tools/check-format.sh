#!/usr/bin/env bash
# Checks that C++ sources keep the look that .clang-format describes: runs
# clang-format --dry-run -Werror on the files given, or on every tracked C++
# file of src/, tests/, bench/, fuzz/ and examples/ when none is given. Prints
# each place clang-format would change and exits 1 when there is one, 2 when
# clang-format is missing (Debian package clang-format).
#
#   tools/check-format.sh [FILE...]
#   clang-format -i FILE...          # puts files in that look
#
# Other clang-format versions than Debian 12's (14) may lay out a few
# constructs differently; CLANG_FORMAT names the one to use.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format.sh: $clang_format not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- src tests bench fuzz examples | grep -E '\.(cpp|hpp)$')
fi

if ! "$clang_format" --style=file --dry-run -Werror "${files[@]}"; then
  echo "check-format.sh: not in the look of .clang-format; clang-format -i the files named above" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files in the look of .clang-format"
