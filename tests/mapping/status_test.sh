#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# --status: what each desktop holds now, read back from where the walk
# kept it, one line per touch device and per output without one; a
# panel's devices share their panel; names stay on their field. --export:
# the same read back as --apply takes it, matrices and all, so that
# --apply on a fresh home makes it again.
#   status_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
stand_in_udevadm
PATH=$tmp/bin:$PATH
keyfile_gsettings
add_left_and_right
left=$tmp/dev/input/event4
right=$tmp/dev/input/event5
tab=$(printf '\t')

# Field N of the status line of NODE (or of OUTPUT's line without one):
#   1 OUTPUT, 2 CONNECTED, 3 MONITOR, 4 NODE, 5 KEY, 6 MAPPING,
#   7 CALIBRATION, 8 PANEL, 9 NAME.
field() {  # field NODE_OR_OUTPUT N
  printf '%s\n' "$out" | awk -F '\t' -v which="$1" -v n="$2" '$4 == which || ($4 == "-" && $1 == which) { print $n }'
}

# After a walk that maps the left panel to the desktop's first output: that
# line names the output, its monitor and where the desktop keeps it; the
# second output has no device; the right panel, on no output, comes last.
case_each_desktop_tells_what_it_keeps() {
  local desktop first second place
  while IFS='|' read -r desktop place; do
    first=HDMI-A-1
    second=HDMI-A-2
    case $desktop in gnome | x11) first=HDMI-1 second=HDMI-2 ;; esac
    lift event4
    run_map --desktop "$desktop" "$first" -- "$left"
    expect_status 0 "$desktop: the walk"
    run_map --desktop "$desktop" --status
    expect_status 0 "$desktop: --status"
    expected="$first	connected	Left	$left	$left_key	$place	-	$tmp/sys/devices/hid-event4	Left Panel
$second	connected	Right	-	-	-	-	-	-
-	-	-	$right	$right_key	-	-	$tmp/sys/devices/hid-event5	Right Panel"
    [ "$out" = "$expected" ] || fail "$desktop: --status printed:$newline$out${newline}not:$newline$expected"
  done <<EOF_DESKTOPS
sway|file:$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs
hyprland|file:$XDG_CONFIG_HOME/hypr/touchscreen-outputs.lua
labwc|file:$XDG_CONFIG_HOME/labwc/rc.xml
wayfire|file:$XDG_CONFIG_HOME/wayfire.ini
x11|file:$XDG_CONFIG_HOME/touch-release-probe/x11-outputs
kde|file:$XDG_CONFIG_HOME/kcminputrc
gnome|setting:$touchscreens/0eef:0001/ output
EOF_DESKTOPS
}
run_case "Each desktop tells what it keeps, and where" case_each_desktop_tells_what_it_keeps

# A GNOME key that names a monitor not connected: the device is on no
# output, but the setting is named.
case_a_monitor_not_connected() {
  gsettings set "$touchscreens/0eef:0002/" output "['XYZ', 'Gone', '7']"
  run_map --desktop gnome --status
  expect_status 0 "--status"
  [ "$(field "$right" 1)" = - ] || fail "on an output: $out"
  [ "$(field "$right" 6)" = "setting:$touchscreens/0eef:0002/ output" ] || fail "the setting not named: $out"
}
run_case "A GNOME key that names a monitor not connected" case_a_monitor_not_connected

# What udev holds: Weston's output, a calibration of libinput's default
# (sway keeps its own, in its file).
case_what_udev_and_the_files_hold() {
  printf 'WL_OUTPUT=HDMI-A-2\nLIBINPUT_CALIBRATION_MATRIX=1 0 0.1 0 1 0\n' >"$tmp/properties/event5"
  run_map --desktop weston --status
  expect_status 0 "weston --status"
  [ "$(field "$right" 1)" = HDMI-A-2 ] || fail "weston's output: $out"
  [ "$(field "$right" 6)" = rule:udev ] || fail "weston's rule: $out"
  [ "$(field "$right" 7)" = rule:udev ] || fail "weston's calibration: $out"
  printf 'HDMI-A-1\t%s\t%s\t1 0 0.05 0 1 0\n' "$left" "$left_key" >"$tmp/apply"
  run_map --desktop sway --apply "$tmp/apply"
  expect_status 0 "sway --apply"
  run_map --desktop sway --status
  [ "$(field "$left" 7)" = "file:$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs" ] || fail "sway's calibration: $out"
  # Kept for an output that is not connected.
  printf 'input "3823:2:Right_Panel" map_to_output DP-9\n' >>"$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs"
  run_map --desktop sway --status
  [ "$(field "$right" 1)" = DP-9 ] || fail "the output not connected: $out"
  [ "$(field "$right" 2)" = - ] || fail "an output not connected, said to be: $out"
  [ "$(field "$left" 2)" = connected ] || fail "a connected output: $out"
  rm "$tmp/properties/event5"
}
run_case "What udev and the files hold" case_what_udev_and_the_files_hold

# A panel's touch and pen: one panel, one output; a touchpad is no line.
case_a_panel_s_devices() {
  add_device event6 pen 0eef 0001 'Left Panel Pen'
  same_panel event4 event6
  add_device event7 pad 06cb 0001 'Touchpad'
  lift event4
  run_map --desktop sway HDMI-A-1 -- "$left"
  expect_status 0 "the walk"
  run_map --desktop sway --status
  [ "$(field "$tmp/dev/input/event6" 1)" = HDMI-A-1 ] || fail "the pen: $out"
  [ "$(field "$tmp/dev/input/event6" 8)" = "$(field "$left" 8)" ] || fail "not one panel: $out"
  [ -z "$(field "$tmp/dev/input/event7" 4)" ] || fail "a touchpad shown: $out"
}
run_case "A panel's devices" case_a_panel_s_devices

# A name with a tab, a newline and a terminal's escape stays in its field.
case_a_name_stays_on_its_field() {
  # shellcheck disable=SC1003  # a backslash at the end
  add_device event8 screen 1234 5678 "$(printf 'Evil\tPanel\n\033[2J\\')"
  run_map --desktop sway --status
  expect_status 0 "--status"
  # shellcheck disable=SC1003  # two backslashes at the end
  [ "$(field "$tmp/dev/input/event8" 9)" = 'Evil\tPanel\n\x1b[2J\\' ] || fail "the name: $out"
  printf '%s\n' "$out" | awk -F '\t' 'NF != 9 { exit 1 }' || fail "a line without nine fields: $out"
}
run_case "A name stays on its field" case_a_name_stays_on_its_field

# --status reads; it goes with nothing that writes.
case_status_goes_with_desktop_alone() {
  local arguments
  for arguments in "--dry-run" "HDMI-A-1" "--calibrate" "-- $left"; do
    # shellcheck disable=SC2086  # the words
    run_map --desktop sway --status $arguments
    expect_status 2 "--status $arguments"
  done
}
run_case "--status goes with --desktop alone" case_status_goes_with_desktop_alone

# The mapping and the matrices that --apply kept, read back by --export as
# the very lines it took; applied in a fresh home, they make it again
# (labwc's file, made anew there, once failed on its first matrix). GNOME's
# matrix is udev's (a rule root installs), read from the device.
case_export_gives_back_what_apply_took() {
  local desktop first second matrix applied
  for desktop in sway labwc kde x11 hyprland gnome; do
    first=HDMI-A-1
    second=HDMI-A-2
    case $desktop in gnome | x11) first=HDMI-1 second=HDMI-2 ;; esac
    matrix=$tab'1.08 0 -0.04 0 0.93 0.05'
    case $desktop in hyprland | gnome) matrix="" ;; esac
    applied="$first	$left	$left_key$matrix
$second	$right	$right_key"
    printf '%s\n' "$applied" >"$tmp/applied"
    run_map --desktop "$desktop" --apply "$tmp/applied"
    expect_status 0 "$desktop: --apply"
    if [ "$desktop" = gnome ]; then
      # A rule's spelling, blanks and all, as udev gives it.
      printf 'LIBINPUT_CALIBRATION_MATRIX=1.08  0 -0.04 0 0.93 0.05\n' >"$tmp/properties/event4"
      applied="$first	$left	$left_key	1.08 0 -0.04 0 0.93 0.05
$second	$right	$right_key"
    fi
    run_map --desktop "$desktop" --export
    expect_status 0 "$desktop: --export"
    [ "$out" = "$applied" ] || fail "$desktop: --export printed:$newline$out${newline}not:$newline$applied"
    [ -z "$said" ] || fail "$desktop: --export said: $said"
    # (As root, GNOME's --apply of a matrix installs root's rule alone.)
    if [ "$desktop" = gnome ]; then rm -f "$tmp/properties/event4"; continue; fi
    printf '%s\n' "$out" >"$tmp/exported"
    rm -rf "$XDG_CONFIG_HOME"
    mkdir -p "$XDG_CONFIG_HOME"
    run_map --desktop "$desktop" --apply "$tmp/exported"
    expect_status 0 "$desktop: --apply of what --export printed"
    run_map --desktop "$desktop" --export
    [ "$out" = "$applied" ] || fail "$desktop: after --apply in a fresh home, --export printed:$newline$out"
  done
}
run_case "--export gives back what --apply took, in every kind of place" case_export_gives_back_what_apply_took

# KWin's sixteen numbers, row by row: the first two rows. Text that
# --apply would not take is left out of the line, and said.
case_export_reads_each_spelling() {
  local group text want
  group="--file kcminputrc --group Libinput --group 3823 --group 1 --group"
  while IFS='|' read -r text want; do
    printf 'HDMI-A-1\t%s\t%s\n' "$left" "$left_key" >"$tmp/applied"
    run_map --desktop kde --apply "$tmp/applied"
    expect_status 0 "kde: --apply"
    # shellcheck disable=SC2086  # the group's words
    kwriteconfig5 $group "Left Panel" --key CalibrationMatrix -- "$text"
    run_map --desktop kde --export
    expect_status 0 "kde: --export of $text"
    [ "$out" = "HDMI-A-1	$left	$left_key${want:+$tab$want}" ] || fail "kde: $text exported as: $out"
    if [ -z "$want" ]; then
      case $said in *"is not six plain decimals: exported without it."*) ;; *) fail "kde: $text, said: $said" ;; esac
    fi
  done <<EOF_TEXTS
1.08,0,-0.04,0,0,0.93,0.05,0,0,0,1,0,0,0,0,1|1.08 0 -0.04 0 0.93 0.05
-1,0,1,0,0,1,0,0,0,0,1,0,0,0,0,1|-1 0 1 0 1 0
1.08e0,0,-0.04,0,0,0.93,0.05,0,0,0,1,0,0,0,0,1|
1,0,0|
EOF_TEXTS
}
run_case "--export reads each spelling of a matrix" case_export_reads_each_spelling

# An output read from the user's file is data: one that holds a newline
# and a line of its own is on no connected output, so --export prints no
# line of it (one forged for the right panel least of all), and --status
# shows it on one line.
case_export_of_a_forged_output() {
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME/labwc"
  printf '<?xml version="1.0"?>\n<labwc_config>\n  <touch><deviceName>Left Panel</deviceName><mapToOutput>HDMI-A-1&#10;HDMI-A-2&#9;%s&#9;%s</mapToOutput></touch>\n</labwc_config>\n' \
    "$right" "$right_key" >"$XDG_CONFIG_HOME/labwc/rc.xml"
  run_map --desktop labwc --export
  expect_status 1 "--export of a forged output"
  [ -z "$out" ] || fail "--export printed: $out"
  run_map --desktop labwc --status
  expect_status 0 "--status of a forged output"
  [ "$(field "$left" 2)" = - ] || fail "the forged output is said to be connected: $out"
  [ "$(printf '%s\n' "$out" | grep -c "$left")" -eq 1 ] || fail "the left panel's line is not one line: $out"
}
run_case "--export of a forged output" case_export_of_a_forged_output

# Nothing on a connected output: nothing to export, and said so.
case_export_of_nothing() {
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME"
  run_map --desktop sway --export
  expect_status 1 "--export with nothing mapped"
  [ -z "$out" ] || fail "--export with nothing mapped printed: $out"
  case $said in *"holds no mapping of a device to a connected output to export."*) ;; *) fail "said: $said" ;; esac
  run_map --desktop sway --export --status
  expect_status 2 "--export --status"
  run_map --desktop sway --export --dry-run
  expect_status 2 "--export --dry-run"
}
run_case "--export of nothing, and with what it does not go with" case_export_of_nothing
