#!/bin/sh
# `cmake --install` with DESTDIR puts exactly the executable and the manual
# page under the prefix.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

files=$(cd "$root" && find . -type f | sort | tr '\n' ' ')
expected="./usr/bin/touch_release_probe ./usr/share/man/man1/touch_release_probe.1.gz "
[ "$files" = "$expected" ] || { echo "installed: $files"; echo "expected:  $expected"; exit 1; }
[ -x "$root/usr/bin/touch_release_probe" ] || { echo "not executable"; exit 1; }
gzip -dc "$root/usr/share/man/man1/touch_release_probe.1.gz" | grep -q '^\.SH NAME' ||
  { echo "manual page does not decompress to a manual page"; exit 1; }
