#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Wayfire: each device gets one `output =` line in its [input-device:NAME]
# section of wayfire.ini, whose other lines (comments, other sections,
# the section's other keys) stay as they were; a second run leaves one
# line per device; names with brackets, quotes and = are written as they
# are; a name with # or a control character changes nothing; the file
# Wayfire tells its clients (WAYFIRE_CONFIG_FILE) is the one written, and
# names the desktop. From Wayfire 0.10, sections keyed by port.
#   wayfire_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
ini=$XDG_CONFIG_HOME/wayfire.ini

mkdir -p "$XDG_CONFIG_HOME"
cat >"$ini" <<'EOF'
# the user's own
[core]
plugins = autostart command

[input-device:Right [Panel] a=b]
# calibrated by hand
output = HDMI-A-9
calibration = 1 0 0 0 1 0
[output:HDMI-A-1]
mode = 1920x1080@60000
EOF
cp "$ini" "$tmp/original.ini"

add_device event4 screen 0eef 0001 'Left & "Touch" <2>'
add_device event5 screen 1d6b 0104 'Right [Panel] a=b'
add_device event6 screen 222a 0001 'Panel #3'
add_device event7 screen 222a 0002 "$(printf 'Panel\t4')"
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
lift event4
lift event5
run_map --desktop wayfire -- "$tmp/dev/input/event4" "$tmp/dev/input/event5"
expect_status 0 "first run"
cat >"$tmp/expected.ini" <<'EOF'
# the user's own
[core]
plugins = autostart command

[input-device:Right [Panel] a=b]
output = HDMI-A-2
# calibrated by hand
calibration = 1 0 0 0 1 0
[output:HDMI-A-1]
mode = 1920x1080@60000

[input-device:Left & "Touch" <2>]
output = HDMI-A-1
EOF
cmp -s "$ini" "$tmp/expected.ini" || fail "first run wrote: $(cat "$ini")"
cmp -s "$ini.before-map-touchscreens" "$tmp/original.ini" || fail "no backup of the user's file"

# Swapped: still one output line in each section.
case_swapped() {
  lift event5
  lift event4
  run_map --desktop wayfire -- "$tmp/dev/input/event5" "$tmp/dev/input/event4"
  expect_status 0 "second run"
  sed -i 's/HDMI-A-2/HDMI-A-X/; s/HDMI-A-1$/HDMI-A-2/; s/HDMI-A-X/HDMI-A-1/' "$tmp/expected.ini"
  cmp -s "$ini" "$tmp/expected.ini" || fail "second run wrote: $(cat "$ini")"
}
run_case "Swapped, each section keeps one output line" case_swapped

# A # would start a comment inside the section's head; a tab cannot be
# written at all.
case_a_would_start_a_comment_inside_the_secti() {
  cp "$ini" "$tmp/before.ini"
  run_map --desktop wayfire HDMI-A-1 -- "$tmp/dev/input/event6"
  expect_status 1 "a name with #"
  case $said in *"event6 has a # in its name"*) ;; *) fail "name with #: $said" ;; esac
  run_map --desktop wayfire HDMI-A-1 -- "$tmp/dev/input/event7"
  expect_status 1 "a name with a tab"
  case $said in *"event7 has a control character in its name ('Panel\t4'), which wayfire.ini cannot hold"*) ;; *) fail "name with a tab: $said" ;; esac
  cmp -s "$ini" "$tmp/before.ini" || fail "the refused runs changed wayfire.ini"
}
run_case "A # would start a comment inside the section's head" case_a_would_start_a_comment_inside_the_secti

# In a Wayfire session, the file it was started with, named in its
# clients' environment, made when missing.
case_in_a_wayfire_session_the_file_it_was_sta() {
  lift event4
  WAYFIRE_CONFIG_FILE=$tmp/kiosk/wayfire.ini run_map HDMI-A-2 -- "$tmp/dev/input/event4"
  expect_status 0 "WAYFIRE_CONFIG_FILE"
  printf '[input-device:Left & "Touch" <2>]\noutput = HDMI-A-2\n' >"$tmp/expected.ini"
  cmp -s "$tmp/kiosk/wayfire.ini" "$tmp/expected.ini" || fail "new file: $(cat "$tmp/kiosk/wayfire.ini" 2>&1)"
  cmp -s "$ini" "$tmp/before.ini" || fail "the default wayfire.ini was changed too"
}
run_case "In a Wayfire session, the file it was started with" case_in_a_wayfire_session_the_file_it_was_sta

# Wayfire 0.10 looks a section up by the device's port first: identical
# panels get a section each, which starts with the settings of the one by
# their name; that one loses its output line, and a section by name left
# with nothing goes. A panel whose name no other touch device has keeps its
# output by name too, for Wayfire 0.9 on the same file. udev's ports and
# Wayfire's version are stand-ins.
case_wayfire_0_10_looks_a_section_up_by_the_d() {
  stand_in_udevadm
  cat >"$tmp/bin/wayfire" <<'EOF_WAYFIRE'
#!/bin/sh
echo "0.10.0-unknown (Nov 30 2026) branch unknown"
EOF_WAYFIRE
  chmod +x "$tmp/bin/wayfire"
  add_device event8 screen 0eef 0c02 'Twin Panel'
  add_device event9 screen 0eef 0c02 'Twin Panel'
  echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event8"
  echo pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/ports/event9"
  echo platform-3f204000.spi-cs-1 >"$tmp/ports/event5"
  cat >"$ini" <<'EOF_INI'
[core]
plugins = autostart

[input-device:Twin Panel]
output = HDMI-A-1
calibration = 0 1 0 1 0 0

[input-device:Right [Panel] a=b]
output = HDMI-A-9

[output:HDMI-A-1]
mode = 1920x1080@60000
EOF_INI
  cat >"$tmp/expected.ini" <<'EOF_INI'
[core]
plugins = autostart

[input-device:Twin Panel]
calibration = 0 1 0 1 0 0

[input-device:Right [Panel] a=b]
output = HDMI-A-1

[output:HDMI-A-1]
mode = 1920x1080@60000

[input-device:pci-0000:00:14.0-usb-0:2:1.0]
output = HDMI-A-1
calibration = 0 1 0 1 0 0

[input-device:pci-0000:00:14.0-usb-0:1:1.0]
output = HDMI-A-2
calibration = 0 1 0 1 0 0

[input-device:platform-3f204000.spi-cs-1]
output = HDMI-A-1
EOF_INI
  for run in first second; do
    lift event9
    lift event8
    PATH=$tmp/bin:$PATH run_map --desktop wayfire -- "$tmp/dev/input/event9" "$tmp/dev/input/event8"
    expect_status 0 "identical panels keyed by port, $run run"
    lift event5
    PATH=$tmp/bin:$PATH run_map --desktop wayfire HDMI-A-1 -- "$tmp/dev/input/event5"
    expect_status 0 "keyed by port, $run run"
    cmp -s "$ini" "$tmp/expected.ini" || fail "keyed by port, $run run wrote: $(cat "$ini")"
  done
}
run_case "Wayfire 0.10 looks a section up by the device's port first" case_wayfire_0_10_looks_a_section_up_by_the_d

# One of two identical panels mapped alone: its twin, still attached,
# would follow a section by their name, so that one gets no output.
lift event9
PATH=$tmp/bin:$PATH run_map --desktop wayfire HDMI-A-2 -- "$tmp/dev/input/event9"
expect_status 0 "one of identical panels keyed by port"
sed -i '/^\[input-device:pci-0000:00:14.0-usb-0:2:1.0\]$/{n;s/HDMI-A-1/HDMI-A-2/;}' "$tmp/expected.ini"
cmp -s "$ini" "$tmp/expected.ini" || fail "one of identical panels wrote: $(cat "$ini")"

# A touchpad of a panel's name would follow a section by that name too:
# the panel then keeps its output by port alone.
add_device event10 pad 0eef 0d01 'Right [Panel] a=b'
lift event5
PATH=$tmp/bin:$PATH run_map --desktop wayfire HDMI-A-2 -- "$tmp/dev/input/event5"
expect_status 0 "a touchpad of the panel's name"
sed -i '/^\[input-device:Right \[Panel\] a=b\]$/,/^$/d; /^\[input-device:platform-3f204000.spi-cs-1\]$/{n;s/HDMI-A-1/HDMI-A-2/;}' "$tmp/expected.ini"
cmp -s "$ini" "$tmp/expected.ini" || fail "a touchpad of the panel's name: wrote $(cat "$ini")"
