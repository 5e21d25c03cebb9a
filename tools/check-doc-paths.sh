#!/usr/bin/env bash
# Checks that a document for developers names only files and folders that
# exist: every path in backticks and every link to a file in ARCHITECTURE.md
# (or in the documents given). Prints each one that no tracked file answers
# and exits 1 when there is one.
#
#   tools/check-doc-paths.sh [DOCUMENT...]
#
# What counts as a name of a file or folder, in backticks:
#   - a word with a slash (`src/udcf/frame.cpp`, `tests/support/`,
#     `udcf/udcf.hpp`): a tracked file or folder at that path from the root,
#     or from src/ as the includes write it; a path that begins with build
#     (`build-web/site/`) is made by a build and not checked;
#   - a file name with one of the extensions below (`texts.hpp`, `page.mjs`):
#     the last part of some tracked file's path.
# Words with spaces or other signs (`<unistd.h>`, `state.reader`, `-e`) are
# not names of files. A link [text](target) to no web address is a path from
# the document's folder, without its #anchor.
set -euo pipefail
cd "$(dirname "$0")/.."

documents=("$@")
if [ ${#documents[@]} -eq 0 ]; then
  documents=(ARCHITECTURE.md)
fi

mapfile -t tracked < <(git ls-files)
declare -A known=()
declare -A basenames=()
for file in "${tracked[@]}"; do
  known["$file"]=1
  basenames["${file##*/}"]=1
  folder=$file
  while [[ "$folder" == */* ]]; do
    folder=${folder%/*}
    known["$folder"]=1
  done
done

file_extensions='cpp|hpp|h|in|mjs|js|md|sh|html|css|json|txt|cmake|png|dict'

failures=0
report() {
  echo "$1:$2: $3 names \"$4\", which is not there" >&2
  failures=$((failures + 1))
}

exists() {  # path from the root
  local path=${1%/}
  path=${path#./}
  [ -n "${known[$path]+set}" ]
}

for document in "${documents[@]}"; do
  if [ ! -f "$document" ]; then
    echo "check-doc-paths.sh: $document is missing" >&2
    exit 2
  fi
  folder=$(dirname "$document")
  while IFS=: read -r line name; do
    name=${name#\`}
    name=${name%\`}
    [[ "$name" =~ ^[A-Za-z0-9_.+/-]+$ ]] || continue
    [[ "$name" == /* || "$name" == -* || "$name" == build* ]] && continue
    if [[ "$name" == */* ]]; then
      exists "$name" || exists "src/$name" || report "$document" "$line" path "$name"
    elif [[ "$name" =~ \.($file_extensions)$ ]]; then
      [ -n "${basenames[$name]+set}" ] || report "$document" "$line" "file name" "$name"
    fi
  done < <(grep -n -o '`[^`]*`' "$document" || true)
  while IFS=: read -r line link; do
    target=${link#](}
    target=${target%)}
    target=${target%%#*}
    [[ -z "$target" || "$target" =~ ^[a-z]+: ]] && continue
    path=$(realpath -m --relative-to=. "$folder/$target")
    exists "$path" || report "$document" "$line" link "$target"
  done < <(grep -n -o '](\([^)]*\))' "$document" || true)
done

if [ $failures -gt 0 ]; then
  echo "check-doc-paths.sh: $failures names of files that are not there" >&2
  exit 1
fi
echo "check-doc-paths.sh: ${documents[*]} name only files that are there"
