#!/bin/sh
# SPDX-License-Identifier: MIT
# `cmake --install` with DESTDIR puts exactly the executable, the mapping
# commands and their files, the manual pages, the copyright file and the
# changelog (installed-files), and the prompt where GTK 4 was found
# (installed-files-prompt), under the prefix, and the commands run from
# where they are installed.
#   install_test.sh BUILD_DIR [prompt]
set -eu
build=$1
lists=installed-files
[ "${2:-}" != prompt ] || lists="$lists installed-files-prompt"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

doc=./usr/share/doc/touch-release-probe
files=$(cd "$root" && find . -type f ! -path './usr/share/lintian/*' | sort | tr '\n' ' ')
# shellcheck disable=SC2086  # the lists' names
expected=$("$(dirname "$0")/installed-list" $lists | sort | tr '\n' ' ')
[ "$files" = "$expected" ] || { echo "installed: $files"; echo "expected:  $expected"; exit 1; }
[ -x "$root/usr/bin/touch_release_probe" ] || { echo "not executable"; exit 1; }
for page in touch_release_probe map-touchscreens; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH NAME' ||
    { echo "manual page $page does not decompress to a manual page"; exit 1; }
done
grep -q '^License: MIT$' "$root/$doc/copyright" || { echo "copyright names no MIT licence"; exit 1; }

# The commands find their private files where they are installed: with
# a bad argument they get as far as refusing it. (A missing file would
# stop them earlier.)
status=0
message=$("$root/usr/bin/map-touchscreens" --desktop nowhere 2>&1 >/dev/null) || status=$?
case "$status $message" in
  "2 map-touchscreens: unknown desktop 'nowhere'"*) ;;
  *) echo "installed map-touchscreens: status $status, said: $message"; exit 1 ;;
esac
