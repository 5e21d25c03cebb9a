#!/usr/bin/env bash
# Builds the Debian package of the build and checks its name, its version
# (the program's version text and the Debian revision), that it carries the
# program, its compressed manual page, changelog and copyright file and the
# web page (which, opened from the unpacked package in headless Chromium,
# converts the example), and, when lintian is installed, that lintian
# reports no error and no warning.
#
# HARDENING says what the build can give: "full" (every flag), "no-fortify"
# (glibc fortifies no function for clang or without the optimizer, so
# lintian's hardening-no-fortify-functions is expected) or "none" (built with
# -DKOLVEN_HARDENING=OFF: no hardening tag is checked).
#
# PAGE is "none" when the build has no web page (no Emscripten).
#
#   check_package.sh CPACK BUILD_DIR VERSION REVISION HARDENING [PAGE SOURCE_DIR]
set -u
cpack=$1 build_dir=$2 version=$3 revision=$4 hardening=${5:-full} page=${6:-none} source_dir=${7:-}
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is not installed: no Debian package built"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
source "$(dirname "$0")/page_converts.sh"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
}
package=$(find "$out" -maxdepth 1 -name '*.deb')
if [ "$(printf '%s\n' "$package" | grep -c .)" -ne 1 ]; then
  fail "expected one .deb in $out, found: $package"
  exit 1
fi
[ "$(basename "$package")" = "kolvenbrisander_${version}-${revision}_$(dpkg --print-architecture).deb" ] ||
  fail "package file name $(basename "$package")"
[ "$(dpkg-deb -f "$package" Package)" = kolvenbrisander ] || fail "Package: $(dpkg-deb -f "$package" Package)"
[ "$(dpkg-deb -f "$package" Version)" = "$version-$revision" ] ||
  fail "Version: $(dpkg-deb -f "$package" Version), expected $version-$revision"
[[ "$(dpkg-deb -f "$package" Maintainer)" =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] ||
  fail "Maintainer is not a name and an address: $(dpkg-deb -f "$package" Maintainer)"
contents=$(dpkg-deb -c "$package")
doc=./usr/share/doc/kolvenbrisander
for file in ./usr/bin/kolvenbrisander ./usr/bin/kolvenbrisander-uddf ./usr/share/man/man1/kolvenbrisander.1.gz \
            "$doc/copyright" "$doc/changelog.Debian.gz"; do
  grep -q " $file\$" <<<"$contents" || fail "the package does not hold $file"
done
# The manual page of kolvenbrisander-uddf is the one page of both programs.
grep -q " ./usr/share/man/man1/kolvenbrisander-uddf.1.gz -> kolvenbrisander.1.gz\$" <<<"$contents" ||
  fail "the package does not link kolvenbrisander-uddf.1.gz to kolvenbrisander.1.gz"

# The web page, under /usr/share/kolvenbrisander/.
site=./usr/share/kolvenbrisander
if [ "$page" = none ]; then
  echo "note: built without the web page (no Emscripten): the package was checked without it" >&2
  [ -n "${KOLVEN_REQUIRE_ALL_TESTS:-}" ] && fail "the package holds no web page"
else
  for file in "$site/index.html" "$site/kolvenbrisander.js" "$site/style.css"; do
    grep -q " $file\$" <<<"$contents" || fail "the package does not hold $file"
  done
fi

# The copyright file names the MIT licence of the program.
mkdir "$out/unpacked" && dpkg-deb -x "$package" "$out/unpacked"
copyright="$out/unpacked/$doc/copyright"
if [ -f "$copyright" ]; then
  grep -q '^Copyright: .*The Kolvenbrisander authors$' "$copyright" || fail "copyright names no holder"
  grep -q '^License: Expat$' "$copyright" || fail "copyright names no MIT (Expat) licence"
fi

# The page, opened from the unpacked package, converts the example.
if [ "$page" != none ]; then
  page_converts "$out/unpacked/$site" "$source_dir/examples/dives.log" "the unpacked package"
fi

if command -v lintian >/dev/null; then
  # Errors and warnings fail the test, and so does a missing hardening flag,
  # which lintian only reports as information.
  report=$(lintian --display-info "$package" 2>&1 | grep -v '^running with root privileges')
  [ -n "$report" ] && echo "$report"
  missing_hardening=': hardening-'
  case "$hardening" in
    no-fortify)
      echo "this build's compiler or build type gives no fortified functions: hardening-no-fortify-functions is expected"
      missing_hardening=': hardening-(no-bindnow|no-pie|no-relro|no-stackprotector)' ;;
    none)
      echo "built without the hardening flags: lintian's hardening tags are not checked"
      missing_hardening='^$' ;;
  esac
  grep -v ': hardening-' <<<"$report" | grep -Eq '^[EW]: ' && fail "lintian reports errors or warnings"
  # An override for a file the package does not hold (the page's, in a build
  # without it) is one more tag on the report.
  grep -q ': unused-override ' <<<"$report" && fail "lintian finds overrides the package does not need"
  grep -Eq "$missing_hardening" <<<"$report" && fail "lintian reports missing hardening"
else
  echo "lintian is not installed: the package was not checked with it"
fi

if [ "$failures" -ne 0 ]; then
  echo "$contents" >&2
  exit 1
fi
echo "package: $(basename "$package"), version $version-$revision, lintian: ${report:-clean}"
