#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# scripts/package makes, for amd64, i386, arm64 and armhf, the tool's
# package and the prompt's (with the settings app): each one's
# Architecture field and executables agree, its dependencies are that
# architecture's libraries, it holds the same files on every
# architecture, and lintian passes it without an error or a warning. The
# arm64 ones, installed by apt-get into an arm64 Debian 12 (debootstrap)
# run under qemu's user-mode emulation, run there: the tool, and the
# settings app drawing its window on an X server of the test's (its
# screenshot kept in BUILD_DIR/screenshots).
#   architectures_test.sh SOURCE_DIR BUILD_DIR
set -eu
top=$1
screenshots=$2/screenshots
# shellcheck source=deb_checks.sh
. "$(dirname "$0")/deb_checks.sh"
out=$(mktemp -d /var/tmp/architectures.XXXXXX)
tmp=$out
# shellcheck source=../xvfb.sh
. "$(dirname "$0")/../xvfb.sh"
binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt=false
xvfb="" bus=""
# What the test mounted goes again: a mount left inside a chroot's /proc
# would keep that /proc from being unmounted.
cleanup() {
  [ ! -s "$out/app.pid" ] || kill "$(cat "$out/app.pid")" 2>/dev/null || :
  [ -z "$bus" ] || kill "$bus" 2>/dev/null || :
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || :
  ! mountpoint -q "$out/arm64-debian/proc" || umount "$out/arm64-debian/proc"
  ! $mounted_binfmt || umount "$binfmt"
  rm -rf "$out"
}
trap cleanup EXIT

fail() {
  printf '%s\n' "$*"
  exit 1
}

# The files a package holds, one path a line.
package_files() {  # package_files DEB
  dpkg-deb -c "$1" | awk '{ print $6 }' | LC_ALL=C sort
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
  [ "$(wc -l <"$out/$architecture.made")" -eq 2 ] || fail "$architecture: made $(cat "$out/$architecture.made")"
  prompt=$(head -n 1 "$out/$architecture.made")
  deb=$(tail -n 1 "$out/$architecture.made")
  version=$(dpkg-deb -f "$deb" Version)
  [ "$prompt" = "$out/$architecture/touch-release-probe-prompt_${version}_$architecture.deb" ] ||
    fail "$architecture: the first line is '$prompt'"
  [ "$deb" = "$out/$architecture/touch-release-probe_${version}_$architecture.deb" ] ||
    fail "$architecture: the last line is '$deb'"
  for package in "$prompt" "$deb"; do
    [ "$(dpkg-deb -f "$package" Architecture)" = "$architecture" ] ||
      fail "$architecture: ${package##*/}: Architecture $(dpkg-deb -f "$package" Architecture)"
    dpkg-deb -x "$package" "$out/$architecture/tree"
    lintian_clean "$package" || exit 1
  done
  for executable in bin/touch_release_probe libexec/touch-release-probe/touchscreen-alias \
    libexec/touch-release-probe/x11-devices-added libexec/touch-release-probe/touchscreen-prompt \
    bin/touchscreen-settings; do
    readelf -h "$out/$architecture/tree/usr/$executable" | grep -q "Machine: *$machine\$" ||
      fail "$architecture: $executable is for $(readelf -h "$out/$architecture/tree/usr/$executable" | sed -n 's/.*Machine: *//p')"
  done
  # The same names as on the build machine, found among that
  # architecture's packages (a cross compiler's own would be *-cross).
  [ "$(dependency_names "$deb")" = "$tool_dependencies" ] ||
    fail "$architecture: Depends: $(dpkg-deb -f "$deb" Depends)"
  # The prompt's, and both packages' files, as on amd64 (the first made).
  if [ "$architecture" = amd64 ]; then
    prompt_dependencies=$(dependency_names "$prompt")
    package_files "$prompt" >"$out/prompt.files"
    package_files "$deb" >"$out/tool.files"
  fi
  [ "$(dependency_names "$prompt")" = "$prompt_dependencies" ] ||
    fail "$architecture: the prompt's Depends: $(dpkg-deb -f "$prompt" Depends); amd64's: $prompt_dependencies"
  package_files "$prompt" | diff "$out/prompt.files" - >&2 ||
    fail "$architecture: the prompt's package holds other files than amd64's"
  package_files "$deb" | diff "$out/tool.files" - >&2 ||
    fail "$architecture: the tool's package holds other files than amd64's"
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
cp "$(head -n 1 "$out/arm64.made")" "$(tail -n 1 "$out/arm64.made")" "$tree/tmp/"
mount -t proc proc "$tree/proc"
in_tree() { chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
[ "$(in_tree uname -m)" = aarch64 ] || fail "the tree does not run as arm64: $(in_tree uname -m)"
# Both packages, without what they recommend (the desktops' tools,
# polkit), which the checks below do not use.
in_tree sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends /tmp/touch-release-probe*_arm64.deb' \
  >"$out/install.log" 2>&1 || fail "apt-get install in arm64 Debian failed: $(tail -n 20 "$out/install.log")"
help=$(in_tree map-touchscreens --help) || fail "map-touchscreens --help in arm64 Debian failed"
case $help in "usage: map-touchscreens "*) ;; *) fail "map-touchscreens --help said: $help" ;; esac
status=0
said=$(in_tree touch_release_probe 2>&1) || status=$?
{ [ "$status" -eq 255 ] && [ -z "$said" ]; } || fail "touch_release_probe without a device: status $status, said '$said'"

# The app, started in the tree as a user would, on this machine's X
# server and a session bus of the test's (both reached through abstract
# sockets, which a chroot shares), in sway's session as map-touchscreens
# sees it (its file, no sway running). It draws its window: the Set Up
# button's accent colour is on the screen.
start_xvfb -screen 0 800x480x24
address=unix:abstract=touch-release-probe-arm64-$$
dbus-daemon --session --address="$address" --fork --print-pid=9 9>"$out/bus.pid"
bus=$(cat "$out/bus.pid")
# (GTK's GL renderer would find no EGL there and fall back to cairo.)
in_tree env HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$address" GDK_BACKEND=x11 GSK_RENDERER=cairo \
  XDG_CURRENT_DESKTOP=sway WAYLAND_DISPLAY=none touchscreen-settings >"$out/app.log" 2>&1 &
echo $! >"$out/app.pid"
accent_shown() {
  xwd -root -display "$DISPLAY" 2>/dev/null | xwdtopnm 2>/dev/null | pamdepth 255 >"$out/screen.ppm" || return 1
  ppmhist -noheader "$out/screen.ppm" | awk '$1 == 53 && $2 == 132 && $3 == 228 { found = 1 } END { exit !found }'
}
mkdir -p "$screenshots"
shot=$screenshots/touchscreen-settings-arm64.png
i=0
until DISPLAY=$DISPLAY xdotool search --onlyvisible --classname '^touchscreen-settings$' >/dev/null 2>&1 && accent_shown; do
  kill -0 "$(cat "$out/app.pid")" 2>/dev/null || fail "the arm64 app ended before drawing its window: $(cat "$out/app.log")"
  i=$((i + 1))
  if [ "$i" -ge 600 ]; then
    [ ! -s "$out/screen.ppm" ] || pnmtopng "$out/screen.ppm" >"$shot"
    fail "the arm64 app drew no window with its Set Up button within 300 s (the screen: $shot): $(cat "$out/app.log")"
  fi
  sleep 0.5
done
pnmtopng "$out/screen.ppm" >"$shot"
