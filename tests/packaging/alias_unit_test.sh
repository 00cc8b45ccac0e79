#!/bin/sh
# SPDX-License-Identifier: MIT
# The alias's systemd unit, as installed: systemd-analyze verify accepts it
# (with the alias program where the unit names it), and its exposure, as
# systemd-analyze security rates it offline, stays low (the figure is
# printed; docs/desktops.md quotes it).
#   alias_unit_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
unit=$tmp/root/usr/lib/systemd/system/touchscreen-alias@.service
[ -f "$unit" ] || { echo "no unit installed"; exit 1; }
# shellcheck disable=SC2016  # systemd's specifiers, not the shell's
grep -qx 'ExecStart=/usr/libexec/touch-release-probe/touchscreen-alias --product ${PRODUCT} --port ${PORT} ${DEVICE} ${NAME}' "$unit" ||
  { echo "ExecStart: $(grep ExecStart "$unit")"; exit 1; }
# An instance, with the program where this tree has it.
mkdir "$tmp/units"
sed "s#/usr/libexec/#$tmp/root/usr/libexec/#" "$unit" >"$tmp/units/touchscreen-alias@1.service"
systemd-analyze verify --man=no "$tmp/units/touchscreen-alias@1.service"
exposure=$(systemd-analyze security --offline=true "$tmp/units/touchscreen-alias@1.service" 2>/dev/null |
  sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
echo "exposure: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' || { echo "exposure $exposure is above 2.0"; exit 1; }
