#!/bin/sh
# SPDX-License-Identifier: MIT
# The release tarball holds the sources and nothing made from them (build
# trees, caches, fuzzer leftovers), and the host tests pass in a build of
# it.
#   source_tarball_test.sh BUILD VERSION
set -eu
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackSourceConfig.cmake" -B "$out" >/dev/null
tarball=$out/touch_release_probe-$version.tar.gz
[ -f "$tarball" ] || { echo "made: $(ls "$out")"; exit 1; }

entries=$(tar -tzf "$tarball")
stray=$(printf '%s\n' "$entries" | grep -v "^touch_release_probe-$version/" || true)
[ -z "$stray" ] || { echo "outside the top folder: $stray"; exit 1; }
leftovers=$(printf '%s\n' "$entries" | grep -E \
  '/(build(-[^/]*)?|CMakeFiles|\.git|\.cache|_CPack_Packages)/|/(CMakeCache\.txt|compile_commands\.json)$|/(crash|leak|timeout|oom|slow-unit)-[^/]*$' ||
  true)
[ -z "$leftovers" ] || { echo "not sources:"; echo "$leftovers"; exit 1; }
for file in LICENSE README.md CMakeLists.txt src/touch_release_probe/touch_release_probe.cpp man/touch_release_probe.1.in \
  packaging/debian/changelog mapping/devices.sh mapping/desktops/gnome.sh tests/CMakeLists.txt tests/kernel/run; do
  printf '%s\n' "$entries" | grep -qx "touch_release_probe-$version/$file" || { echo "no $file"; exit 1; }
done

tar -xzf "$tarball" -C "$out"
tree=$out/touch_release_probe-$version
cmake -S "$tree" -B "$out/build" -DTOUCH_RELEASE_PROBE_WERROR=ON >/dev/null
cmake --build "$out/build" -j"$(nproc)" >/dev/null
(cd "$out/build" && ctest -L host --output-on-failure) >"$out/ctest.log" 2>&1 ||
  { tail -n 40 "$out/ctest.log"; exit 1; }
