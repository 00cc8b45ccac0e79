#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# GNOME: the real gsettings (keyfile backend) holds, for each device's
# vendor:product, the identity of the monitor that a real, headless mutter
# reports over D-Bus; a pen goes to the tablet schema. Without mutter, the
# identity comes from the connectors' EDIDs as mutter reads them, checked
# against edid-decode, with and without name and serial descriptors. Two
# monitors with one identity are refused before mutter 46.
#   gnome_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
keyfile_gsettings
XDG_RUNTIME_DIR=$tmp/runtime
export XDG_RUNTIME_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
mutter_api=$(find /usr/lib -name 'libmutter-*.so.0' | sed 's/.*libmutter-\([0-9]*\).*/\1/' | sort -n | tail -n 1)

add_device event4 screen 0eef 0001 'eGalax Touch'
add_device event5 pen 056a 5000 'Wacom Pen'

identity() {  # identity OUTPUT: mutter's [vendor, product, serial] for it, as gsettings prints it
  jq -r --arg output "$1" '.data[1][] | .[0] | select(.[0] == $output) |
    "['"'"'" + .[1] + "'"'"', '"'"'" + .[2] + "'"'"', '"'"'" + .[3] + "'"'"'"' "$tmp/state"
}
with_connector() {  # with_connector OUTPUT: the connector too, from mutter 46 on
  if [ "$mutter_api" -ge 14 ]; then echo ", '$1']"; else echo "]"; fi
}

# With mutter running: its two virtual monitors, Meta-0 and Meta-1.
with_mutter() {
  cat >"$tmp/session" <<EOF
mutter --headless --wayland --no-x11 --virtual-monitor 1280x720 --virtual-monitor 1024x768 >"$tmp/mutter.log" 2>&1 &
mutter=\$!
for i in \$(seq 60); do
  busctl --user status org.gnome.Mutter.DisplayConfig >/dev/null 2>&1 && break
  sleep 0.5
done
busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
  org.gnome.Mutter.DisplayConfig GetCurrentState >"$tmp/state"
status=0
XDG_CURRENT_DESKTOP=GNOME timeout 120 "$map" >"$tmp/out" 2>"$tmp/said" || status=\$?
# Not kill %1: that names a process group, and without job control mutter
# is in none of its own.
kill \$mutter
wait \$mutter
exit \$status
EOF
  lift event5
  lift event4
  timeout 300 dbus-run-session -- sh "$tmp/session" 2>/dev/null ||
    fail "with mutter (status $?; 124: the session did not end within 300 s): $(cat "$tmp/said" "$tmp/mutter.log")"
  # mutter's own answer: the outputs, in its order, with their identities.
  monitors=$(jq -r '.data[1][] | .[0] | join(" ")' "$tmp/state")
  [ "$(printf '%s\n' "$monitors" | cut -d ' ' -f 1 | tr '\n' ' ')" = "Meta-0 Meta-1 " ] || fail "mutter has: $monitors"
  value=$(gsettings get "$touchscreens/0eef:0001/" output)
  [ "$value" = "$(identity Meta-0)$(with_connector Meta-0)" ] || fail "touchscreen: $value, mutter: $monitors"
  value=$(gsettings get "$tablets/056a:5000/" output)
  [ "$value" = "$(identity Meta-1)$(with_connector Meta-1)" ] || fail "pen: $value, mutter: $monitors"
  [ "$(gsettings get "$touchscreens/056a:5000/" output)" = "['', '', '']" ] || fail "the pen went to the touchscreen schema"
}
run_case "with mutter running, each device gets the identity mutter reports" with_mutter

# Without mutter: the connectors' EDIDs, with their descriptors and without.
case_without_mutter() {
  rm -rf "$XDG_CONFIG_HOME/glib-2.0"
  add_connector card0-HDMI-A-1 DEL 41234 305419896 "DELL P2418HT" "7X9K2 'A'"
  add_connector card1-DP-2 RHT 1234 0 "" ""
  lift event4
  run_map --desktop gnome DP-2 -- "$tmp/dev/input/event4"
  expect_status 0 "from EDIDs"
  [ "$(gsettings get "$touchscreens/0eef:0001/" output)" = "['RHT', '0x04d2', '0x00000000'$(with_connector DP-2)" ] ||
    fail "from an EDID without descriptors: $(gsettings get "$touchscreens/0eef:0001/" output)"
  lift event4
  run_map --desktop gnome HDMI-1 -- "$tmp/dev/input/event4"
  expect_status 0 "from EDIDs, HDMI-A-1 as mutter names it"
  decoded=$(edid-decode "$tmp/sys/class/drm/card0-HDMI-A-1/edid" 2>/dev/null || true)
  for field in "Manufacturer: DEL" "Display Product Name: 'DELL P2418HT'" "Display Product Serial Number: '7X9K2 'A''"; do
    printf '%s\n' "$decoded" | grep -qF "$field" || fail "edid-decode does not read the fixture so: $field"
  done
  [ "$(gsettings get "$touchscreens/0eef:0001/" output)" = "['DEL', 'DELL P2418HT', \"7X9K2 'A'\"$(with_connector HDMI-1)" ] ||
    fail "from an EDID with descriptors: $(gsettings get "$touchscreens/0eef:0001/" output)"
}
run_case "Without mutter" case_without_mutter

# Two monitors with one EDID identity: mutter 46 tells them apart by the
# connector; before it, nothing is written.
case_two_monitors_with_one_edid_identity() {
  add_connector card1-DP-3 RHT 1234 0 "" ""
  cp "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" "$tmp/keyfile"
  lift event4
  run_map --desktop gnome DP-3 -- "$tmp/dev/input/event4"
  if [ "$mutter_api" -lt 14 ]; then
    expect_status 1 "twin monitors"
    case $said in *"DP-3 and DP-2 show monitors with one EDID identity"*) ;; *) fail "twins: $said" ;; esac
    cmp -s "$tmp/keyfile" "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" || fail "twin monitors changed the settings"
  else
    expect_status 0 "twin monitors, told apart by connector"
  fi
}
run_case "Two monitors with one EDID identity" case_two_monitors_with_one_edid_identity
