#!/bin/sh
# SPDX-License-Identifier: MIT
# `cmake --install` with DESTDIR puts exactly the executable, the manual
# page, the copyright file, the changelog and the recipes (installed-files)
# under the prefix, and the recipes run from where they are installed.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

doc=./usr/share/doc/touch-release-probe
files=$(cd "$root" && find . -type f ! -path './usr/share/lintian/*' | sort | tr '\n' ' ')
expected=$(sed 's|^|./usr/|' "$(dirname "$0")/installed-files" | sort | tr '\n' ' ')
[ "$files" = "$expected" ] || { echo "installed: $files"; echo "expected:  $expected"; exit 1; }
[ -x "$root/usr/bin/touch_release_probe" ] || { echo "not executable"; exit 1; }
gzip -dc "$root/usr/share/man/man1/touch_release_probe.1.gz" | grep -q '^\.SH NAME' ||
  { echo "manual page does not decompress to a manual page"; exit 1; }
grep -q '^License: MIT$' "$root/$doc/copyright" || { echo "copyright names no MIT licence"; exit 1; }

# Each recipe finds its helper beside it: without arguments it gets as far
# as its usage line. (A missing helper would stop it earlier.)
for recipe in map-touchscreen-x11 sway-map-touchscreen udev-map-touchscreen; do
  status=0
  message=$("$root/$doc/examples/$recipe" 2>&1 >/dev/null) || status=$?
  case "$status $message" in
    "2 usage: $recipe "*) ;;
    *) echo "installed $recipe: status $status, said: $message"; exit 1 ;;
  esac
done
