#!/usr/bin/env bash
# cpack -G ZIP in the Windows build gives kolvenbrisander-VERSION-win64.zip
# with the two programs (.exe), the guide for Windows users (README.txt), the licence when
# there is one, the manual as HTML, the example logbook and the web page
# (page\index.html and what it loads), which, opened from the unpacked
# archive in headless Chromium, converts the example.
#
#   check_windows_zip.sh CPACK CMAKE BUILD_DIR VERSION SOURCE_DIR [PAGE]
#
# PAGE is "none" when the build has no web page (no Emscripten): the archive
# is then checked without it.
set -u
cpack=$1 cmake=$2 build_dir=$3 version=$4 source_dir=$5 page=${6:-page}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
source "$source_dir/tests/install/page_converts.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$build_dir" && "$cpack" -G ZIP -B "$work" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  exit 1
fi
archive="$work/kolvenbrisander-$version-win64.zip"
[ -f "$archive" ] || { fail "no $(basename "$archive") (made: $(ls "$work"))"; exit 1; }

top="kolvenbrisander-$version-win64"
expected=("$top/kolvenbrisander.exe" "$top/kolvenbrisander-uddf.exe" "$top/README.txt" "$top/kolvenbrisander.html"
          "$top/examples/dives.log")
[ "$page" = none ] || expected+=("$top/page/index.html" "$top/page/kolvenbrisander.js" "$top/page/style.css")
for licence in LICENSE LICENSE.md LICENSE.txt COPYING; do
  [ -f "$source_dir/$licence" ] && expected+=("$top/$licence")
done
listing=$(cd "$work" && "$cmake" -E tar tf "$archive" | grep -v '/$' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$listing" = "$wanted" ] || fail "the archive holds:"$'\n'"$listing"$'\n'"expected:"$'\n'"$wanted"

mkdir "$work/unpacked"
(cd "$work/unpacked" && "$cmake" -E tar xf "$archive")
cmp -s "$work/unpacked/$top/examples/dives.log" "$source_dir/examples/dives.log" || fail "examples/dives.log differs"
grep -q '<html' "$work/unpacked/$top/kolvenbrisander.html" || fail "the manual is not HTML"
grep -q 'kolvenbrisander' "$work/unpacked/$top/kolvenbrisander.html" || fail "the manual does not name the program"
for exe in kolvenbrisander.exe kolvenbrisander-uddf.exe; do
  [ "$(head -c 2 "$work/unpacked/$top/$exe")" = MZ ] || fail "$exe is not a Windows program"
done
# The guide: for this version, with Windows' line ends, naming the manual and
# the document's place; not the developers' README.
guide="$work/unpacked/$top/README.txt"
head -n 1 "$guide" | grep -q "^Kolvenbrisander $version for Windows"$'\r$' || fail "README.txt: first line $(head -n 1 "$guide" | cat -A)"
[ "$(grep -c $'\r$' "$guide")" = "$(wc -l <"$guide")" ] || fail "README.txt: not every line ends with CR LF"
for wanted in kolvenbrisander.html kolvenbrisander-uddf.exe '.udc' '.uddf' 'Import log files' 'doppelklicken'; do
  grep -qF -- "$wanted" "$guide" || fail "README.txt does not mention $wanted"
done
grep -q 'cmake\|ctest' "$guide" && fail "README.txt speaks of building the program"
# The German half names Subsurface's German menus with the English ones beside
# them, as the page does: Subsurface may run in either language.
german_half=$(sed -n '/für Windows/,$p' "$guide")
for wanted in '"Importieren" (englisch "Import")' '"Logdateien importieren" ("Import log'; do
  grep -qF -- "$wanted" <<<"$german_half" || fail "README.txt's German half does not say $wanted"
done
# What the page is for and how to open it, in both languages.
for wanted in 'page\index.html' 'damaged' 'besch' 'several' 'mehrere'; do
  grep -qF -- "$wanted" "$guide" || fail "README.txt does not mention $wanted"
done

# The page from the unpacked archive, opened from disk, converts the example.
if [ "$page" = none ]; then
  echo "note: built without the web page (no Emscripten): the archive was checked without it" >&2
  [ -n "${KOLVEN_REQUIRE_ALL_TESTS:-}" ] && fail "the archive holds no web page"
else
  page_converts "$work/unpacked/$top/page" "$work/unpacked/$top/examples/dives.log" "the unpacked archive"
fi

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$archive"): $(printf '%s ' "${expected[@]#"$top/"}")"
