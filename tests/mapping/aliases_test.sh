#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# What --tell-apart names an alias and which product id it gives it: a
# short port people can read, a name an environment file holds as is and
# the kernel keeps whole, and a product id stable per port that no attached
# device has. (The aliases themselves run in the desktop VM.)
#   aliases_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
here=$tmp/root/usr/bin
# shellcheck source=../../mapping/devices.sh
. "$tmp/root/usr/share/touch-release-probe/devices.sh"
# shellcheck source=../../mapping/aliases.sh
. "$tmp/root/usr/share/touch-release-probe/aliases.sh"

# A port's last two parts.
short_ports() {
  while IFS='|' read -r port short; do
    [ "$(short_port "$port")" = "$short" ] || fail "short_port $port: $(short_port "$port"), not $short"
  done <<'EOF'
pci-0000:00:10.0|pci 0000:00:10.0
pci-0000:00:14.0-usb-0:2:1.0|usb 0:2:1.0
platform-xhci-hcd.1.auto-usb-0:1:1.0|usb 0:1:1.0
acpi-PNP0C50:00|acpi PNP0C50:00
EOF
}
run_case "a short port people can read" short_ports

long=$(printf 'Wide Touch Panel %.0s' 1 2 3 4 5 6)
alias_names() {
  while IFS='|' read -r name port expected; do
    got=$(alias_name "$name" "$port")
    [ "$got" = "$expected" ] || fail "alias_name '$name': '$got', not '$expected'"
    [ ${#got} -le 79 ] || fail "alias_name '$name': ${#got} bytes"
  done <<EOF
QEMU Virtio MultiTouch|pci-0000:00:10.0|QEMU Virtio MultiTouch (pci 0000:00:10.0)
Bar "Touch" \$HOME \`x\` 'q'|pci-0000:00:14.0-usb-0:2:1.0|Bar _Touch_ _HOME _x_ _q_ (usb 0:2:1.0)
$long|pci-0000:00:14.0-usb-0:2:1.0|Wide Touch Panel Wide Touch Panel Wide Touch Panel Wide Touch Pan (usb 0:2:1.0)
EOF
}
run_case "a name an environment file holds as is, within the kernel's 79 bytes" alias_names

# A newline in a panel's name would be a line of the environment file.
case_a_newline_in_a_panel_s_name_would_be_a_l() {
  got=$(alias_name "$(printf 'Panel\nDEVICE=/dev/input/event0')" pci-0000:00:10.0)
  [ "$got" = "Panel_DEVICE_/dev/input/event0 (pci 0000:00:10.0)" ] || fail "alias_name with a newline: '$got'"
}
run_case "A newline in a panel's name would be a line of the environment file" case_a_newline_in_a_panel_s_name_would_be_a_l

first=$(alias_product pci-0000:00:10.0 "")
[ "$(alias_product pci-0000:00:10.0 "")" = "$first" ] || fail "alias_product is not stable"
printf '%s\n' "$first" | grep -qx '[0-9a-f]\{4\}' || fail "alias_product: $first"
[ "$(alias_product pci-0000:00:11.0 "")" != "$first" ] || fail "two ports, one product id"
next=$(printf '%04x' $(((0x$first + 1) % 65536)))
[ "$(alias_product pci-0000:00:10.0 "0003
$first")" = "$next" ] || fail "alias_product took a product id in use"

# A HID panel's touch and pen share a port, and each has an alias: each
# alias stands for the device of its own kind, for its key, its service
# and the device a key leads to; the two aliases are one panel.
case_a_touch_and_a_pen_on_one_port() {
  stand_in_udevadm
  PATH=$tmp/bin:$PATH
  port=platform-i2c-HID-0018
  add_device event4 screen 04f3 2a1b 'ELAN Touch' "$port-event"
  add_device event5 pen 04f3 2a1b 'ELAN Stylus' "$port-event-mouse"
  add_device event6 screen 04f3 c001 "ELAN Touch (i2c 0018)"
  add_device event7 pen 04f3 c002 "ELAN Stylus (i2c 0018)"
  same_panel event4 event5
  # udevadm's stand-in knows a device by the last part of its path.
  for event in event4 event5 event6 event7 "$port-event" "$port-event-mouse"; do echo "$port" >"$tmp/ports/$event"; done
  for event in event6 event7; do echo "touchscreen-alias:$port" >"$tmp/sys/class/input/$event/device/phys"; done
  echo TOUCHSCREEN_ALIAS=1 >"$tmp/properties/event4"
  echo TOUCHSCREEN_ALIAS=2 >"$tmp/properties/event5"
  dev=$tmp/dev/input
  while IFS='|' read -r what got want; do
    [ "$got" = "$want" ] || fail "$what: '$got', not '$want'"
  done <<EOF_CASES
the touch's alias's key|$(stable_key "$dev/event6")|$dev/by-path/$port-event
the pen's alias's key|$(stable_key "$dev/event7")|$dev/by-path/$port-event-mouse
the touch's alias|$(alias_on_port "$port" "$dev/event4")|$dev/event6
the pen's alias|$(alias_on_port "$port" "$dev/event5")|$dev/event7
the touch alias's service|$(alias_number "$dev/event6")|1
the pen alias's service|$(alias_number "$dev/event7")|2
the device of the pen's key|$(device_with_stable_key "$dev/by-path/$port-event-mouse")|$dev/event7
the touch alias's hardware|$(device_hardware "$dev/event6")|$tmp/sys/devices/hid-event4
the touch alias's sibling|$(panel_siblings "$dev/event6")|$dev/event7
the pen alias's sibling|$(panel_siblings "$dev/event7")|$dev/event6
EOF_CASES
}
run_case "A touch and a pen on one port: each alias stands for its own kind, and both for one panel" case_a_touch_and_a_pen_on_one_port
