#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# scripts/package makes, for amd64, i386, arm64 and armhf, a .deb whose
# Architecture field and executables agree, whose dependencies are that
# architecture's libraries, and that lintian passes without an error or a
# warning. The arm64 one, installed by apt-get into an arm64 Debian 12
# (debootstrap) run under qemu's user-mode emulation, runs there.
#   architectures_test.sh SOURCE_DIR
set -eu
top=$1
# shellcheck source=deb_checks.sh
. "$(dirname "$0")/deb_checks.sh"
out=$(mktemp -d /var/tmp/architectures.XXXXXX)
binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt=false
# What the test mounted goes again: a mount left inside a chroot's /proc
# would keep that /proc from being unmounted.
cleanup() {
  ! mountpoint -q "$out/arm64-debian/proc" || umount "$out/arm64-debian/proc"
  ! $mounted_binfmt || umount "$binfmt"
  rm -rf "$out"
}
trap cleanup EXIT

fail() {
  printf '%s\n' "$*"
  exit 1
}

for architecture in amd64 i386 arm64 armhf; do
  case $architecture in
    amd64) machine="Advanced Micro Devices X86-64" ;;
    i386) machine="Intel 80386" ;;
    arm64) machine=AArch64 ;;
    armhf) machine=ARM ;;
  esac
  "$top/scripts/package" "$architecture" "$out/$architecture" >"$out/$architecture.made" 2>"$out/$architecture.log" ||
    fail "scripts/package $architecture failed: $(tail -n 20 "$out/$architecture.log")"
  deb=$(tail -n 1 "$out/$architecture.made")
  [ "$deb" = "$out/$architecture/touch-release-probe_$(dpkg-deb -f "$deb" Version)_$architecture.deb" ] ||
    fail "$architecture: the last line is '$deb'"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
    fail "$architecture: Architecture $(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -x "$deb" "$out/$architecture/tree"
  for executable in bin/touch_release_probe libexec/touch-release-probe/touchscreen-alias \
    libexec/touch-release-probe/x11-devices-added; do
    readelf -h "$out/$architecture/tree/usr/$executable" | grep -q "Machine: *$machine\$" ||
      fail "$architecture: $executable is for $(readelf -h "$out/$architecture/tree/usr/$executable" | sed -n 's/.*Machine: *//p')"
  done
  # The same names as on the build machine, found among that
  # architecture's packages (a cross compiler's own would be *-cross).
  [ "$(dependency_names "$deb")" = "$tool_dependencies" ] ||
    fail "$architecture: Depends: $(dpkg-deb -f "$deb" Depends)"
  lintian_clean "$deb" || exit 1
done

# qemu runs arm64 programs where the kernel hands them to it. (The
# registration lasts beyond the mount, as installing qemu-user-static's
# would.)
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount binfmt_misc for qemu's user-mode emulation"
  mounted_binfmt=true
fi
[ -e "$binfmt/qemu-aarch64" ] || update-binfmts --enable qemu-aarch64 ||
  fail "cannot register qemu-aarch64 with binfmt_misc"

mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb / { print $2; exit }' /etc/apt/sources.list)
tree=$out/arm64-debian
debootstrap --arch=arm64 --variant=minbase bookworm "$tree" "$mirror" >"$out/debootstrap.log" 2>&1 ||
  fail "debootstrap of arm64 failed: $(tail -n 20 "$out/debootstrap.log")"
cp "$(tail -n 1 "$out/arm64.made")" "$tree/tmp/"
mount -t proc proc "$tree/proc"
in_tree() { chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
[ "$(in_tree uname -m)" = aarch64 ] || fail "the tree does not run as arm64: $(in_tree uname -m)"
in_tree sh -c 'apt-get update -q && apt-get install -y -q /tmp/touch-release-probe_*_arm64.deb' >"$out/install.log" 2>&1 ||
  fail "apt-get install in arm64 Debian failed: $(tail -n 20 "$out/install.log")"
help=$(in_tree map-touchscreens --help) || fail "map-touchscreens --help in arm64 Debian failed"
case $help in "usage: map-touchscreens "*) ;; *) fail "map-touchscreens --help said: $help" ;; esac
status=0
said=$(in_tree touch_release_probe 2>&1) || status=$?
{ [ "$status" -eq 255 ] && [ -z "$said" ]; } || fail "touch_release_probe without a device: status $status, said '$said'"
