#!/bin/sh
# SPDX-License-Identifier: MIT
# The executable needs exactly the given shared libraries at run time: the
# C library alone for the default build (no libstdc++, libgcc_s or libm),
# none for the static build.
binary=$1
shift
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
expected=$(for library in "$@"; do echo "$library"; done | sort | tr '\n' ' ')
[ "$needed" = "$expected" ] && exit 0
echo "$binary needs: '$needed', expected: '$expected'"
exit 1
