#!/usr/bin/env bash
# The example logbook stays what its tool makes, converts without error in
# both languages into a well-formed document, and README.md and GUIDE.md show
# the real console transcripts of those conversions.
#
#   check_example.sh MAKE_EXAMPLE CONVERTER SOURCE_DIR
set -u
make_example=$1 converter=$2 source_dir=$3
committed="$source_dir/examples/dives.log"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_example" "$work/made.log" || fail "kolven_make_example failed"
if ! cmp -s "$work/made.log" "$committed"; then
  fail "examples/dives.log is not what examples/make_example.cpp makes now;" \
       "rewrite it with: build/examples/kolven_make_example examples/dives.log"
fi

# The README shows the English session, the guide the German one.
readme=$(cat "$source_dir/README.md" "$source_dir/GUIDE.md")
cp "$committed" "$work/dives.log"
for language in de en; do
  arguments=()
  [ "$language" = en ] && arguments=(-e)
  rm -f "$work/dives.udc"
  (cd "$work" && printf 'dives\n' | "$converter" "${arguments[@]}" >"transcript.$language" 2>"errors.$language")
  status=$?
  [ "$status" -eq 0 ] || fail "$language: exit status $status"
  [ -s "$work/errors.$language" ] && fail "$language: standard error: $(<"$work/errors.$language")"
  document="$work/dives.udc"
  if [ ! -f "$document" ]; then
    fail "$language: no dives.udc written"
    continue
  fi
  [ "$(head -n 1 "$document")" = $'<profile udcf="1">\r' ] || fail "$language: first line is $(head -n 1 "$document")"
  cmp -s <(tail -c 12 "$document") <(printf '</profile>\r\n') ||
    fail "$language: the document does not end with </profile> CR LF"
  dives=$(grep -c $'^  <dive>\r$' "$document")
  [ "$dives" -eq 4 ] || fail "$language: $dives dive elements, expected 4 (5 dives, one without profile)"
  if command -v xmllint >/dev/null; then
    xmllint --noout "$document" || fail "$language: xmllint rejects the document"
  fi
  transcript=$(<"$work/transcript.$language")
  if [[ "$readme" != *"$transcript"* ]]; then
    fail "$language: neither README.md nor GUIDE.md shows this transcript of the example:"
    cat "$work/transcript.$language" >&2
  fi
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "example logbook: current, converts in both languages, README and GUIDE transcripts match"
