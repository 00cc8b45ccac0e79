#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Weston: a udev rule per device that sets WL_OUTPUT on the device's port,
# in the machine's rules file, as --dry-run shows it (udev's ports are
# stand-ins; the rule itself is applied by the real udev and Weston in the
# compositor VM): two identical panels get a rule each, and a device
# without a port is refused in one line.
#   weston_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
rules=/etc/udev/rules.d/70-touchscreen-outputs.rules

stand_in_udevadm
PATH=$tmp/bin:$PATH
add_device event4 screen 0eef 0c02 'Twin Panel' pci-0000:00:14.0-usb-0:1:1.0-event
add_device event5 screen 0eef 0c02 'Twin Panel' pci-0000:00:14.0-usb-0:2:1.0-event
add_device event6 screen 04f3 2a1c 'Portless Panel'
echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event4"
echo pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/ports/event5"
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""

# The rule that --dry-run shows for RULES, its lines alone.
shown_rules() {
  printf '%s\n' "$out" | sed -n "\\|^would write $rules:|,/^[^ ]/s/^    //p"
}

identical_panels() {
  lift event4
  lift event5
  run_map --desktop weston --dry-run -- "$tmp/dev/input/event4" "$tmp/dev/input/event5"
  expect_status 0 "two identical panels"
  expected='# Touchscreens and their outputs, written by map-touchscreens.
SUBSYSTEM=="input", KERNEL=="event*", ENV{ID_PATH}=="pci-0000:00:14.0-usb-0:1:1.0", ENV{WL_OUTPUT}="HDMI-A-1"
SUBSYSTEM=="input", KERNEL=="event*", ENV{ID_PATH}=="pci-0000:00:14.0-usb-0:2:1.0", ENV{WL_OUTPUT}="HDMI-A-2"'
  [ "$(shown_rules)" = "$expected" ] || fail "would write: $(shown_rules); said: $out"
  case $out in *"would run: 'udevadm' 'control' '--reload'"*) ;; *) fail "no reload: $out" ;; esac
}
run_case "two identical panels get a rule each, on their ports" identical_panels

no_port() {
  lift event6
  run_map --desktop weston --dry-run -- "$tmp/dev/input/event6"
  expect_status 1 "a device without a port"
  [ "$said" = "map-touchscreens: $tmp/dev/input/event6 has no ID_PATH: udev knows no port to key a rule on." ] ||
    fail "a device without a port: $said"
}
run_case "a device without a port is refused in one line" no_port
