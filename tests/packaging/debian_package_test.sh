#!/bin/sh
# `cpack -G DEB` makes a package with proper metadata that holds the
# executable and the manual page.
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(find "$out" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || { echo "no package made"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check() {  # check FIELD VALUE
  [ "$(field "$1")" = "$2" ] || { echo "$1: '$(field "$1")', expected '$2'"; exit 1; }
}
check Package touch-release-probe
check Architecture "$(dpkg --print-architecture)"
check Section utils
for name in Version Maintainer Description; do
  [ -n "$(field "$name")" ] || { echo "no $name field"; exit 1; }
done
# The C library is a dependency exactly when the packaged executable links it.
dpkg-deb -x "$deb" "$out/tree"
if readelf -d "$out/tree/usr/bin/touch_release_probe" | grep -q 'NEEDED.*libc\.so'; then
  field Depends | grep -q '^libc6 ' || { echo "Depends: '$(field Depends)'"; exit 1; }
else
  [ -z "$(field Depends)" ] || { echo "a static build depends on '$(field Depends)'"; exit 1; }
fi

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort | tr '\n' ' ')
expected="./usr/bin/touch_release_probe ./usr/share/man/man1/touch_release_probe.1.gz "
[ "$contents" = "$expected" ] || { echo "package holds: $contents"; exit 1; }
