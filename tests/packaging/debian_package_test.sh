#!/bin/sh
# SPDX-License-Identifier: MIT
# `cpack -G DEB` makes a package with proper metadata that lintian accepts
# without an error or a warning, holding the executable, the mapping
# commands and their files, the manual pages, the copyright file and the
# changelog (installed-files).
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
# The dependencies: map-touchscreens' parsers, and the libraries that its
# helpers link (the C library among them, even when the tool itself is
# static).
dpkg-deb -x "$deb" "$out/tree"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//' | sort | tr '\n' ' ')
[ "$depends" = "jq libc6 libevdev2 libgcc-s1 libstdc++6 libx11-6 libxi6 xmlstarlet " ] || { echo "Depends: '$(field Depends)'"; exit 1; }
if readelf -d "$out/tree/usr/bin/touch_release_probe" | grep -q 'NEEDED.*libc\.so'; then
  override=
else
  override="./usr/share/lintian/overrides/touch-release-probe"
fi

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort | tr '\n' ' ')
expected=$({ sed 's|^|./usr/|' "$(dirname "$0")/installed-files"; echo "$override"; } | sed '/^$/d' | sort | tr '\n' ' ')
[ "$contents" = "$expected" ] || { echo "package holds: $contents"; echo "expected:      $expected"; exit 1; }

# The newest changelog entry is the package's version.
gzip -dc "$out/tree/usr/share/doc/touch-release-probe/changelog.gz" | head -n 1 | grep -q "^touch-release-probe ($(field Version)) " ||
  { echo "changelog does not start with version $(field Version)"; exit 1; }

# Every tag at error or warning level fails; lintian's other chatter
# (a notice about running as root) is not a tag.
report=$(lintian --fail-on none "$deb" 2>&1) || { echo "lintian failed: $report"; exit 1; }
tags=$(printf '%s\n' "$report" | grep -E '^[EW]: ' || true)
[ -z "$tags" ] || { echo "lintian:"; echo "$tags"; exit 1; }
