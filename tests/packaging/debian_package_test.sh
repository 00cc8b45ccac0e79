#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# `cpack -G DEB` makes packages with proper metadata that lintian accepts
# without an error or a warning: touch-release-probe, holding the
# executable, the mapping commands and their files, the manual pages, the
# copyright file and the changelog (installed-files); and, where GTK 4 was
# found, touch-release-probe-prompt (installed-files-prompt), which the
# first recommends beside the tools that the desktops' paths call.
#   debian_package_test.sh BUILD_DIR [prompt]
set -eu
build=$1
# shellcheck source=deb_checks.sh
. "$(dirname "$0")/deb_checks.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null
made=$(cd "$out" && find . -maxdepth 1 -name '*.deb' | sort | tr '\n' ' ')
version_arch=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")_$(dpkg --print-architecture)
expected="./touch-release-probe_$version_arch.deb "
[ "${2:-}" != prompt ] || expected="./touch-release-probe-prompt_$version_arch.deb $expected"
[ "$made" = "$expected" ] || { echo "made: $made; expected: $expected"; exit 1; }
deb=$out/touch-release-probe_$version_arch.deb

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
dpkg-deb -x "$deb" "$out/tree"
[ "$(dependency_names "$deb")" = "$tool_dependencies" ] || { echo "Depends: '$(field Depends)'"; exit 1; }
if readelf -d "$out/tree/usr/bin/touch_release_probe" | grep -q 'NEEDED.*libc\.so'; then
  override=
else
  override="./usr/share/lintian/overrides/touch-release-probe"
fi

contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $NF }' | sort | tr '\n' ' '; }
expect_contents() {  # expect_contents DEB LIST [EXTRA_FILE]
  expected=$({ "$(dirname "$0")/installed-list" "$2"; echo "${3:-}"; } | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$(contents "$1")" = "$expected" ] || { echo "${1##*/} holds: $(contents "$1")"; echo "expected: $expected"; exit 1; }
}
expect_contents "$deb" installed-files "$override"

# The newest changelog entry is the package's version.
gzip -dc "$out/tree/usr/share/doc/touch-release-probe/changelog.gz" | head -n 1 | grep -q "^touch-release-probe ($(field Version)) " ||
  { echo "changelog does not start with version $(field Version)"; exit 1; }

# What the desktops' paths call: the small tools recommended, KDE's
# suggested; the prompt recommended where it was built.
desktop_tools="wlr-randr, xinput, x11-xserver-utils, libglib2.0-bin, udev, dbus-daemon"
check Suggests "libkf6config-bin | libkf5config-bin, libkscreen-bin | libkf5screen-bin"
if [ "${2:-}" = prompt ]; then
  check Recommends "$desktop_tools, touch-release-probe-prompt"
  prompt=$out/touch-release-probe-prompt_$version_arch.deb
  [ "$(dpkg-deb -f "$prompt" Package)" = touch-release-probe-prompt ] || { echo "prompt package misnamed"; exit 1; }
  [ "$(dpkg-deb -f "$prompt" Architecture)" = "$(dpkg --print-architecture)" ] || { echo "prompt: wrong architecture"; exit 1; }
  dpkg-deb -f "$prompt" Depends | grep -q 'libgtk-4-1' || { echo "prompt Depends: $(dpkg-deb -f "$prompt" Depends)"; exit 1; }
  expect_contents "$prompt" installed-files-prompt
  # pkexec finds the package's own action by the program's path there.
  dpkg-deb --fsys-tarfile "$prompt" | tar -xOf - ./usr/share/polkit-1/actions/io.github.touch_release_probe.policy |
    grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/bin/map-touchscreens</annotate>' ||
    { echo "the prompt's polkit action names another program than /usr/bin/map-touchscreens"; exit 1; }
  # The offer starts at login from where the package put it, and its
  # entry is the administrator's: a conffile, kept as changed on upgrade.
  entry=./etc/xdg/autostart/touch-release-probe-offer.desktop
  dpkg-deb --fsys-tarfile "$prompt" | tar -xOf - "$entry" |
    grep -qx 'Exec=/usr/libexec/touch-release-probe/touchscreen-offer' ||
    { echo "the offer's autostart entry runs another program than the package's"; exit 1; }
  dpkg-deb -I "$prompt" conffiles | grep -qx "${entry#.}" ||
    { echo "the offer's autostart entry is not a conffile: $(dpkg-deb -I "$prompt" conffiles 2>&1)"; exit 1; }
else
  check Recommends "$desktop_tools"
  prompt=""
fi

for package in "$deb" $prompt; do
  lintian_clean "$package" || exit 1
done
