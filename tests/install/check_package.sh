#!/usr/bin/env bash
# Builds the Debian package of the build and checks its name, its version
# (the program's version text) and that it carries the program and its
# manual page.
#
#   check_package.sh CPACK BUILD_DIR VERSION
set -u
cpack=$1 build_dir=$2 version=$3
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is not installed: no Debian package built"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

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
[ "$(basename "$package")" = "kolvenbrisander_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file name $(basename "$package")"
[ "$(dpkg-deb -f "$package" Package)" = kolvenbrisander ] || fail "Package: $(dpkg-deb -f "$package" Package)"
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$package" Version), expected $version"
contents=$(dpkg-deb -c "$package")
for file in ./usr/bin/kolvenbrisander ./usr/share/man/man1/kolvenbrisander.1; do
  grep -q " $file\$" <<<"$contents" || fail "the package does not hold $file"
done

if [ "$failures" -ne 0 ]; then
  echo "$contents" >&2
  exit 1
fi
echo "package: $(basename "$package"), version $version"
