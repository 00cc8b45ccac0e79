#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# A panel's devices go together: a touch on one maps the others of its
# hardware (its pen, its eraser; not its buttons, nor a touchpad) to the
# same output, each named in the result lines, in the desktop's own file;
# --apply takes such lines back. Panels are found by their HID device or
# their USB device, never by name. --calibrate asks for the pen's targets
# after the finger's, and keeps its own matrix; skipped, the pen keeps
# what it had; failed, nothing is written.
#   panels_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
tab=$(printf '\t')
sway_file=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs
mkdir -p "$XDG_CONFIG_HOME/sway"
printf 'include %s/sway/config.d/*\n' "$XDG_CONFIG_HOME" >"$XDG_CONFIG_HOME/sway/config"

# The nodes of the result lines, in order.
mapped_nodes() { printf '%s\n' "$out" | cut -f 1,2; }

# Two panels of one model, each a HID device with a touch, a pen, an eraser
# and buttons; a touchpad of the first's vendor beside them.
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
add_device event4 screen 056a 5000 'Wacom Panel Finger'
add_device event5 pen 056a 5000 'Wacom Panel Pen'
add_device event6 eraser 056a 5000 'Wacom Panel Eraser'
add_device event7 buttons 056a 5000 'Wacom Panel Pad'
add_device event8 screen 056a 5001 'Wacom Second Finger'
add_device event9 pen 056a 5001 'Wacom Second Pen'
add_device event10 pad 056a 5000 'Wacom Panel Touchpad'
for node in event5 event6 event7; do same_panel event4 "$node"; done
same_panel event8 event9
dev=$tmp/dev/input

case_a_touch_maps_its_pen_and_eraser() {
  lift event4
  lift event8
  run_map --desktop sway HDMI-A-1 HDMI-A-2 -- "$dev/event4" "$dev/event8"
  expect_status 0 "two panels"
  [ "$(mapped_nodes)" = "HDMI-A-1$tab$dev/event4
HDMI-A-2$tab$dev/event8
HDMI-A-1$tab$dev/event5
HDMI-A-1$tab$dev/event6
HDMI-A-2$tab$dev/event9" ] || fail "result lines: $out"
  sway_validate
  for line in '"1386:20480:Wacom_Panel_Pen" map_to_output HDMI-A-1' '"1386:20480:Wacom_Panel_Eraser" map_to_output HDMI-A-1' \
    '"1386:20481:Wacom_Second_Pen" map_to_output HDMI-A-2'; do
    grep -qxF "input $line" "$sway_file" || fail "no 'input $line' in: $(cat "$sway_file")"
  done
  ! grep -q 'Pad\|Touchpad' "$sway_file" || fail "mapped buttons or a touchpad: $(cat "$sway_file")"
}
run_case "A touch maps its panel's pen and eraser, not its buttons nor a touchpad" case_a_touch_maps_its_pen_and_eraser

# Touched with the first panel's pen, then the second's finger: each
# device goes with its own panel, and a device mapped with its panel is
# not waited for again.
case_pen_of_one_finger_of_the_other() {
  lift event5
  lift event8
  run_map --desktop sway HDMI-A-2 HDMI-A-1 -- "$dev/event4" "$dev/event5" "$dev/event8" "$dev/event9"
  expect_status 0 "interleaved"
  [ "$(mapped_nodes)" = "HDMI-A-2$tab$dev/event5
HDMI-A-1$tab$dev/event8
HDMI-A-2$tab$dev/event4
HDMI-A-2$tab$dev/event6
HDMI-A-1$tab$dev/event9" ] || fail "result lines: $out"
}
run_case "The pen of one panel and the finger of the other: each device goes with its own panel" case_pen_of_one_finger_of_the_other

# Two interfaces of one USB device are one panel; the same model on
# another USB device is not.
case_one_usb_device() {
  add_device event11 screen 0eef 0001 'eGalax Touch'
  add_device event12 pen 0eef 0002 'eGalax Pen'
  add_device event13 pen 0eef 0003 'eGalax Other Pen'
  on_usb_device event11 1-2 1.0
  on_usb_device event12 1-2 1.1
  on_usb_device event13 1-3 1.1
  lift event11
  run_map --desktop sway HDMI-A-1 -- "$dev/event11"
  expect_status 0 "one USB device"
  [ "$(mapped_nodes)" = "HDMI-A-1$tab$dev/event11
HDMI-A-1$tab$dev/event12" ] || fail "result lines: $out"
}
run_case "Two interfaces of one USB device are one panel, another USB device is not" case_one_usb_device

# A panel's pen that looks the same to the desktop as another panel's
# (sway keys on ids and name) keeps what it had, and the user is told; the
# touch is mapped.
case_pen_with_a_twin() {
  add_device event16 screen 0eef 0010 'Twin Touch'
  add_device event17 pen 0eef 0011 'Twin Pen'
  add_device event18 pen 0eef 0011 'Twin Pen'
  same_panel event16 event17
  lift event16
  run_map --desktop sway HDMI-A-1 -- "$dev/event16"
  expect_status 0 "a pen with a twin"
  [ "$(mapped_nodes)" = "HDMI-A-1$tab$dev/event16" ] || fail "result lines: $out"
  case $said in
    *"$dev/event17, of the panel of $dev/event16, looks the same to sway as $dev/event18: it keeps what it had."*) ;;
    *) fail "said: $said" ;;
  esac
}
run_case "A panel's pen that looks the same as another's keeps what it had" case_pen_with_a_twin

# A device whose hardware cannot be read goes alone, and the user is told.
case_no_parent() {
  add_device event14 screen 04f3 2a1c 'ELAN Touch'
  add_device event15 pen 04f3 2a1c 'ELAN Stylus'
  same_panel event14 event15
  rm "$tmp/sys/class/input/event14/device/device"
  lift event14
  run_map --desktop sway HDMI-A-1 -- "$dev/event14"
  expect_status 0 "no parent"
  [ "$(mapped_nodes)" = "HDMI-A-1$tab$dev/event14" ] || fail "result lines: $out"
  [ "$said" = "Touch the screen that shows HDMI-A-1 (Left).
No prompt on the screens: no display is reachable from here. Follow the prompts here.
map-touchscreens: cannot tell which panel $dev/event14 is part of; its other devices, if any, keep what they had." ] ||
    fail "said: $said"
}
run_case "A device whose hardware cannot be read is mapped alone, and named" case_no_parent

# Weston keys on the port, which a panel's devices share: not twins, and
# one rule for both.
case_weston_one_port() {
  stand_in_udevadm
  echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event4"
  echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event5"
  echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event6"
  echo pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/ports/event8"
  echo pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/ports/event9"
  lift event4
  PATH=$tmp/bin:$PATH run_map --desktop weston --dry-run HDMI-A-1 -- "$dev/event4"
  expect_status 0 "weston"
  rules=$(printf '%s\n' "$out" | grep -c 'ENV{WL_OUTPUT}' || :)
  [ "$rules" -eq 1 ] || fail "weston, $rules rules: $out"
}
run_case "Weston: a panel's devices share a port, and one rule" case_weston_one_port

# labwc maps pens all together: the pen is named in one line, the touch
# is mapped.
case_labwc_pen() {
  lift event4
  run_map --desktop labwc HDMI-A-1 -- "$dev/event4"
  expect_status 0 "labwc"
  [ "$(mapped_nodes)" = "HDMI-A-1$tab$dev/event4" ] || fail "result lines: $out"
  for node in event5 event6; do
    case $said in *"$dev/$node is a pen; labwc maps every pen"*) ;; *) fail "labwc said: $said" ;; esac
  done
}
run_case "labwc: a panel's pen is named in one line, its touch mapped" case_labwc_pen

# Result lines of a panel (one output, two devices) are taken back, a
# matrix stays the device's own; two panels on one output are refused.
case_apply() {
  ln -sfn ../event4 "$dev/by-path/pci-0000:00:14.0-usb-0:1:1.0-event"
  ln -sfn ../event5 "$dev/by-path/pci-0000:00:14.0-usb-0:1:1.0-event-pen"
  ln -sfn ../event8 "$dev/by-path/pci-0000:00:14.0-usb-0:2:1.0-event"
  by_path=$dev/by-path/pci-0000:00:14.0-usb-0
  printf 'HDMI-A-2\t%s\t%s\t1 0 0 0 1 0\nHDMI-A-2\t%s\t%s\n' "$dev/event4" "$by_path:1:1.0-event" \
    "$dev/event5" "$by_path:1:1.0-event-pen" >"$tmp/panel.lines"
  run_map --desktop sway --apply "$tmp/panel.lines"
  expect_status 0 "apply a panel"
  [ "$out" = "HDMI-A-2$tab$dev/event4$tab$by_path:1:1.0-event${tab}1 0 0 0 1 0
HDMI-A-2$tab$dev/event5$tab$by_path:1:1.0-event-pen" ] || fail "applied: $out"
  grep -qxF 'input "1386:20480:Wacom_Panel_Pen" map_to_output HDMI-A-2' "$sway_file" || fail "not applied: $(cat "$sway_file")"
  printf 'HDMI-A-1\t%s\t%s\nHDMI-A-1\t%s\t%s\n' "$dev/event4" "$by_path:1:1.0-event" \
    "$dev/event8" "$by_path:2:1.0-event" >"$tmp/two.lines"
  run_map --desktop sway --apply "$tmp/two.lines"
  expect_status 1 "two panels on one output"
  case $said in *"line 2: output HDMI-A-1 is on line 1 too, with a device of another panel."*) ;; *) fail "said: $said" ;; esac
}
run_case "--apply takes a panel's lines back; two panels on one output are refused" case_apply

# GNOME keeps the pen in its tablet settings, KDE in the pen's own group:
# both get the output of the panel's touch.
case_gnome_and_kde() {
  keyfile_gsettings
  lift event8
  run_map --desktop gnome HDMI-2 -- "$dev/event8"
  expect_status 0 "gnome"
  touch_output=$(gsettings get "$touchscreens/056a:5001/" output)
  [ "$(gsettings get "$tablets/056a:5001/" output)" = "$touch_output" ] ||
    fail "gnome: the pen has $(gsettings get "$tablets/056a:5001/" output), the touch $touch_output"
  case $touch_output in "['DEL', 'Right',"*) ;; *) fail "gnome: the touch has $touch_output" ;; esac
  lift event8
  run_map --desktop kde HDMI-A-2 -- "$dev/event8"
  expect_status 0 "kde"
  pen_output=$(kreadconfig5 --file kcminputrc --group Libinput --group 1386 --group 20481 --group 'Wacom Second Pen' --key OutputName)
  [ "$pen_output" = HDMI-A-2 ] || fail "kde: the pen has '$pen_output': $(cat "$XDG_CONFIG_HOME/kcminputrc")"
}
run_case "GNOME and KDE keep the pen with the output of its panel's touch" case_gnome_and_kde

# --calibrate on a panel with a pen, the prompt standing in: what it was
# asked lands in $tmp/asked; the finger's targets give FINGER, and the
# pen's PEN, or "skip" for the pen's Skip button. The walk's own prompt
# waits until the walk ends it.
finger_matrix="1.08 0 -0.04 0 0.93 0.05"
calibrate_with() {  # calibrate_with PEN NODE...
  local pen
  pen=$1
  shift
  cat >"$tmp/root/usr/libexec/touch-release-probe/touchscreen-prompt" <<EOF_PROMPT
#!/bin/sh
echo "\$*" >>"$tmp/asked"
case \$1 in
  --calibrate) echo "$finger_matrix" ;;
  --calibrate-pen) [ "$pen" != skip ] || exit 3; echo "$pen" ;;
  *) exec sleep 600 ;;
esac
EOF_PROMPT
  : >"$tmp/asked"
  rm -f "$sway_file"
  WAYLAND_DISPLAY=wayland-test run_map --desktop sway --calibrate HDMI-A-1 -- "$@"
}
pen_matrix="0.9 0.02 0.05 -0.01 0.92 0.04"
case_calibrate_with_the_pen() {
  while IFS='|' read -r touched pen asked lines kept words; do
    what="touched $touched, the pen answering $pen"
    lift "$touched"
    calibrate_with "$pen" "$dev/event4" "$dev/event5"
    expect_status 0 "$what"
    [ "$(sed "s|$dev/||g" "$tmp/asked" | grep -v '^HDMI' | tr '\n' ';')" = "$asked" ] ||
      fail "$what: the prompt was asked: $(cat "$tmp/asked")"
    [ "$(printf '%s\n' "$out" | awk -F '\t' '{ sub(".*/", "", $2); print $2 "=" $4 }' | tr '\n' ';')" = "$lines" ] ||
      fail "$what: result lines: $out"
    # shellcheck disable=SC2254  # WORDS is a pattern
    case $said in *$words*) ;; *) fail "$what: said $said" ;; esac
    sway_validate
    [ "$(sed -n 's/^input "1386:20480:\(.*\)" calibration_matrix .*/\1/p' "$sway_file" | tr '\n' ' ')" = "$kept" ] ||
      fail "$what: the file holds: $(cat "$sway_file")"
  done <<EOF_CASES
event4|$pen_matrix|--calibrate HDMI-A-1 event4 0;--calibrate-pen HDMI-A-1 event5 0;|event4=$finger_matrix;event5=$pen_matrix;event6=;|Wacom_Panel_Finger Wacom_Panel_Pen |Now with the pen*event6 is an eraser on a device of its own; it keeps the calibration it had
event4|skip|--calibrate HDMI-A-1 event4 0;--calibrate-pen HDMI-A-1 event5 0;|event4=$finger_matrix;event5=;event6=;|Wacom_Panel_Finger |event4 calibrated
event5|$pen_matrix|--calibrate HDMI-A-1 event5 0;|event5=$finger_matrix;event4=;event6=;|Wacom_Panel_Pen |Touch the targets on HDMI-A-1
EOF_CASES
}
run_case "A panel's pen is calibrated after its touch, may be skipped, and is not asked for when it touched" case_calibrate_with_the_pen

# The pen's walk stopped otherwise (a signal, the display gone): nothing
# written, not even the finger's matrix.
case_pen_walk_failed() {
  lift event4
  calibrate_with "" "$dev/event4"
  sed -i 's/--calibrate-pen) .*/--calibrate-pen) echo "touchscreen-prompt: the display went away" >\&2; exit 4 ;;/' \
    "$tmp/root/usr/libexec/touch-release-probe/touchscreen-prompt"
  lift event4
  WAYLAND_DISPLAY=wayland-test run_map --desktop sway --calibrate HDMI-A-1 -- "$dev/event4"
  expect_status 1 "the pen's walk failed"
  case $said in *"HDMI-A-1: the display went away; nothing was changed."*) ;; *) fail "said: $said" ;; esac
  [ ! -e "$sway_file" ] || fail "written: $(cat "$sway_file")"
}
run_case "The pen's walk failed: nothing is written" case_pen_walk_failed
