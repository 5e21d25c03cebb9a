#!/usr/bin/env bash
# Checks that each room of src/ includes only what ARCHITECTURE.md says it may:
#
#   - only src/platform/linux/, src/platform/windows/ and src/platform/web/ name
#     an operating system's headers (<unistd.h>, <windows.h>, <emscripten/...>,
#     <sys/...>, <fstream>, <csignal>, ...);
#   - no platform folder includes another platform's files, and no room outside
#     a platform folder includes any of them;
#   - each room's own headers ("room/file.hpp") come only from the rooms in
#     the table below.
#
# Prints every include that breaks a rule and exits 1 when there is one.
#
#   tools/check-includes.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The rooms and the rooms whose headers they may include (their own always).
# A name with a slash is one header; a name without one is a whole room.
declare -A allowed=(
  [support]=""
  [platform]="driver/document_kind.hpp"
  [logbook]="support platform driver/conversion_state.hpp udcf/format.hpp"
  [udcf]="support platform logbook driver/conversion_state.hpp driver/document_kind.hpp driver/version.hpp"
  [uddf]="support platform logbook udcf driver/conversion_state.hpp driver/document_kind.hpp driver/version.hpp"
  [driver]="support platform logbook udcf uddf"
  [combine]="support platform logbook udcf uddf driver/conversion_state.hpp driver/document_kind.hpp"
  [platform/linux]="support platform driver udcf/udcf.hpp uddf/uddf.hpp"
  [platform/windows]="platform driver udcf/udcf.hpp uddf/uddf.hpp"
  [platform/web]="platform driver combine udcf/udcf.hpp uddf/uddf.hpp"
)

# Headers of the operating system or of the standard library's file and
# signal services: the platform layer's alone.
system_header='^<(unistd\.h|windows\.h|fcntl\.h|termios\.h|poll\.h|time\.h|signal\.h|dirent\.h|sys/.*|linux/.*|emscripten/.*|emscripten\.h|csignal|fstream|iostream|filesystem)>$'

room_of() {
  local path=${1#src/}
  case "$path" in
    platform/linux/* | platform/windows/* | platform/web/*) echo "${path%%/*}/$(cut -d/ -f2 <<<"$path")" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "" ;;
  esac
}

failures=0
report() {
  echo "$1:$2: $3" >&2
  failures=$((failures + 1))
}

mapfile -t files < <(git ls-files -- src | grep -E '\.(cpp|hpp|hpp\.in)$')
for file in "${files[@]}"; do
  room=$(room_of "$file")
  if [ -z "$room" ] || [ -z "${allowed[$room]+set}" ]; then
    report "$file" 0 "in no room that this check knows (add the room to tools/check-includes.sh and ARCHITECTURE.md)"
    continue
  fi
  while IFS=: read -r line include; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//; s/[[:space:]]*(\/\/.*)?$//' <<<"$include")
    case "$target" in
      \<*\>)
        if [[ "$target" =~ $system_header ]] && [[ "$room" != platform/* ]]; then
          report "$file" "$line" "$target is the operating system's; only src/platform/linux, windows and web include it"
        fi
        ;;
      \"*\")
        header=${target//\"/}
        target_room=$(room_of "src/$header")
        [ "$target_room" = "$room" ] && continue
        permitted=0
        for entry in ${allowed[$room]}; do
          if [ "$entry" = "$header" ] || [ "$entry" = "$target_room" ]; then
            permitted=1
          fi
        done
        [ $permitted -eq 1 ] || report "$file" "$line" "src/$room/ may not include \"$header\""
        ;;
    esac
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

if [ $failures -gt 0 ]; then
  echo "check-includes.sh: $failures includes break the rules of ARCHITECTURE.md" >&2
  exit 1
fi
echo "check-includes.sh: ${#files[@]} files include only what their room may"
