#!/bin/sh
# The tool must run on the C library alone: no libstdc++, libgcc_s or libm.
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] && exit 0
echo "$1 needs: $needed" >&2
exit 1
