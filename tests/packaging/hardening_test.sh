#!/bin/sh
# SPDX-License-Identifier: MIT
# The installed executable has the hardening that distributions build with:
# PIE, stack protector, RELRO, immediate binding, and fortified, CET-marked
# code.
set -eu
build=$1
source_dir=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

# Two checks are made below instead: hardening-check sees fortification
# only through a checked call (every call here is proven safe at compile
# time and left unchecked), and control-flow protection only when every
# linked object has it (Debian 12's C start-up files do not).
hardening-check --nofortify --nocfprotection "$root/usr/bin/touch_release_probe"

for source in "$source_dir"/src/touch_release_probe/*.cpp; do
  grep '"command"' "$build/compile_commands.json" | grep -F -- "-c $source" | grep -q -- '-D_FORTIFY_SOURCE=2' ||
    { echo "$source is not built with -D_FORTIFY_SOURCE=2"; exit 1; }
done
if [ "$(uname -m)" = x86_64 ]; then
  find "$build/CMakeFiles" -path '*/src/touch_release_probe/*.cpp.o' >"$root/objects"
  while IFS= read -r object; do
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
      { echo "$object lacks control-flow protection"; exit 1; }
  done <"$root/objects"
fi
