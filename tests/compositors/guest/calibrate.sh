# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# The calibration walk in sway: touchscreen-prompt --calibrate shows its
# targets full screen on HEADLESS-1 and reads a uinput panel whose axes
# start above 0 and are not square, which reports a known distortion D of
# where it is touched. The test touches it at each target the walk
# announces ("HEADLESS-1: target N of 5 at X,Y"), so that a right result
# is D: a table of distortions. Then the faults: touches all on one spot,
# and one far from its target, make the walk ask again; an unplugged panel
# ends it with nothing printed. Then map-touchscreens --calibrate, the
# whole walk, and the proof that counts: touch-where, full screen on the
# output,
# gets a touch made at a point P within 2 pixels of P, on the output as it
# is and rotated by 90 degrees.

prompt_program=/usr/libexec/touch-release-probe/touchscreen-prompt
calibration_output=HEADLESS-1
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_sway /tmp/sway-calibrate.log
size=$(as_user swaymsg -s "$sway_socket" -t get_outputs --raw |
  jq -r '.[] | select(.name == "HEADLESS-1") | "\(.rect.width) \(.rect.height)"')

start_calibration() {
  as_user env WAYLAND_DISPLAY="$sway_display" NO_AT_BRIDGE=1 timeout 120 \
    "$prompt_program" --calibrate HEADLESS-1 "$panel" >/tmp/calibrate.out 2>/tmp/calibrate.err &
  calibration_pid=$!
  walk_pid=$calibration_pid
  walk_said=/tmp/calibrate.err
}

# Passes when the walk ends with status 0 and a matrix within 0.003 of D.
expect_matrix() {  # expect_matrix SCENARIO "D"
  calibration_status=0
  wait "$calibration_pid" || calibration_status=$?
  matrix=$(cat /tmp/calibrate.out)
  if [ "$calibration_status" -ne 0 ]; then
    fail "$1" "status $calibration_status, said $(tr '\n' '|' </tmp/calibrate.err)"
  elif ! near_matrix "$matrix" "$2" 0.003; then
    fail "$1" "the matrix is '$matrix', not near '$2'"
  else
    pass "$1"
  fi
}

# The window fills the output it calibrates, and that one alone; its
# screenshot at the first target is the README's picture.
scenario=calibration_window_fills_its_output_alone
# shellcheck disable=SC1091  # copied in beside this file
. /rig/prompt-screens.sh
start_calibration
why="no first target"
if wait_for_target 1; then
  # GTK takes its time under emulation: look until it is there.
  for _ in $(seq 60); do
    if as_user env WAYLAND_DISPLAY="$sway_display" grim -t ppm -o HEADLESS-1 - >/tmp/shown.ppm 2>/tmp/grim.err &&
      as_user env WAYLAND_DISPLAY="$sway_display" grim -t ppm -o HEADLESS-2 - >/tmp/other.ppm 2>>/tmp/grim.err; then
      why=$(prompt_on_one_screen /tmp/shown.ppm /tmp/other.ppm "/var/tmp/screenshots/$scenario.png") && break
    else
      why="grim: $(cat /tmp/grim.err)"
    fi
    sleep 1
  done
fi
stop "$calibration_pid"
if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi

while IFS='|' read -r name distortion; do
  scenario=calibration_finds_the_panels_distortion_$name
  start_calibration
  touch_all "$distortion" || :
  expect_matrix "$scenario" "$distortion"
done <<EOF_CASES
none|1 0 0 0 1 0
swapped_axes|0 1 0 1 0 0
mirrored_x|-1 0 1 0 1 0
mounted_at_90_degrees|0 -1 1 1 0 0
scaled_and_offset|1.08 0 -0.04 0 0.93 0.05
EOF_CASES

scenario=calibration_needs_none_and_says_the_identity
start_calibration
touch_all "1.005 0 0 0 0.995 0.002" || :
calibration_status=0
wait "$calibration_pid" || calibration_status=$?
if [ "$calibration_status" -eq 0 ] && [ "$(cat /tmp/calibrate.out)" = "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000" ]; then
  pass $scenario
else
  fail $scenario "status $calibration_status, printed $(cat /tmp/calibrate.out)"
fi

# After touches it cannot use, the walk says why and shows the targets
# again; touched right then, it finds D.
expect_asked_again() {  # expect_asked_again SCENARIO WHY "D"
  for _ in $(seq 600); do
    grep -aq "$2; touch the targets again" /tmp/calibrate.err && break
    kill -0 "$calibration_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -aq "$2; touch the targets again" /tmp/calibrate.err; then
    touch_all "$3" 2 || :
    expect_matrix "$1" "$3"
  else
    stop "$calibration_pid"
    fail "$1" "said $(tr '\n' '|' </tmp/calibrate.err)"
  fi
}

scenario=calibration_asks_again_after_touches_on_one_spot
start_calibration
for n in 1 2 3 4 5; do
  wait_for_target $n || break
  echo "at 1 2000 1000" >&7
done
expect_asked_again $scenario "one spot or one line" "0 1 0 1 0 0"

scenario=calibration_asks_again_after_a_touch_far_from_its_target
start_calibration
for n in 1 2 3 4 5; do
  wait_for_target $n || break
  if [ $n -eq 5 ]; then echo "at 1 3000 1900" >&7; else touch_target "1 0 0 0 1 0"; fi
done
expect_asked_again $scenario "% of the screen off its target" "-1 0 1 0 1 0"

# SIGTERM ends the walk before a matrix: a status of its own, not "calibrated".
scenario=calibration_stopped_by_a_signal_is_not_calibrated
start_calibration
wait_for_target 1 || :
# The program itself, not the shell that runs it as the user.
pkill -TERM -f "^[^ ]*touchscreen-prompt --calibrate HEADLESS-1 " || :
calibration_status=0
wait "$calibration_pid" || calibration_status=$?
if [ "$calibration_status" -eq 6 ] && [ ! -s /tmp/calibrate.out ]; then
  pass $scenario
else
  fail $scenario "status $calibration_status, printed '$(cat /tmp/calibrate.out)', said $(tr '\n' '|' </tmp/calibrate.err)"
fi

scenario=calibration_ends_when_the_panel_is_unplugged
start_calibration
wait_for_target 1 || :
remove_panels
calibration_status=0
wait "$calibration_pid" || calibration_status=$?
if [ "$calibration_status" -eq 2 ] && [ ! -s /tmp/calibrate.out ] &&
  grep -aq "^HEADLESS-1: $panel went away; nothing was calibrated.$" /tmp/calibrate.err; then
  pass $scenario
else
  fail $scenario "status $calibration_status, printed '$(cat /tmp/calibrate.out)', said $(tr '\n' '|' </tmp/calibrate.err)"
fi
stop_sway

# A panel with more axes than the kernel has names for looks multi-touch
# but is not (fake multi-touch): libinput reads its ABS_X and ABS_Y, and so
# must the calibration.
scenario=calibration_reads_a_fake_multitouch_panel_as_libinput_does
make_panels 0106n 'Fake Multitouch Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_calibration
touch_all "0 1 0 1 0 0" || :
expect_matrix $scenario "0 1 0 1 0 0"
remove_panels

# The whole command, in sway.
printf 'include ~/.config/sway/config.d/*\n' | as_user tee "$user_home/.config/sway/config" >/dev/null
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_sway /tmp/sway-calibrate-map.log

# Turns HEADLESS-1 by TRANSFORM, then calibrates the panel there.
calibrate_with_map_touchscreens() {  # calibrate_with_map_touchscreens D TRANSFORM
  as_user swaymsg -s "$sway_socket" output HEADLESS-1 transform "$2" >/dev/null
  size=$(as_user swaymsg -s "$sway_socket" -t get_outputs --raw |
    jq -r '.[] | select(.name == "HEADLESS-1") | "\(.rect.width) \(.rect.height)"')
  calibrate_as_user "$1" SWAYSOCK="$sway_socket" WAYLAND_DISPLAY="$sway_display" XDG_CURRENT_DESKTOP=sway
}

# touch-where, full screen on HEADLESS-1, gets each touch where it is made.
expect_touches_land_in_sway() {  # expect_touches_land_in_sway SCENARIO D
  expect_touches_land_where "$1" "$2" WAYLAND_DISPLAY="$sway_display"
}

distortion="0 1.05 -0.02 0.96 0 0.03"
scenario=map_touchscreens_calibrates_in_sway_and_keeps_the_matrix
calibrate_with_map_touchscreens "$distortion" normal
kept=$(sway_matrix_where '.name == "Resistive Panel"')
printed=$(cut -f 4 /tmp/map.out)
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! grep -aq "^input \"[0-9]*:[0-9]*:Resistive_Panel\" calibration_matrix $printed\$" "$user_home/.config/sway/config.d/touchscreen-outputs"; then
  fail $scenario "printed '$printed'; the file holds $(tr '\n' '|' <"$user_home/.config/sway/config.d/touchscreen-outputs")"
elif ! near_matrix "$kept" "$distortion" 0.003; then
  fail $scenario "sway has the matrix '$kept', not near '$distortion'"
else
  pass $scenario
fi
expect_touches_land_in_sway calibrated_touches_land_under_the_finger_in_sway "$distortion"

scenario=calibrated_touches_land_under_the_finger_in_sway_on_an_output_turned_90_degrees
calibrate_with_map_touchscreens "$distortion" 90
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
else
  expect_touches_land_in_sway $scenario "$distortion"
fi
as_user swaymsg -s "$sway_socket" output HEADLESS-1 transform normal >/dev/null

scenario=map_touchscreens_calibrate_reset_gives_sway_the_identity
as_user env SWAYSOCK="$sway_socket" XDG_CURRENT_DESKTOP=sway map-touchscreens --calibrate --reset -- "$panel" \
  >/tmp/map.out 2>/tmp/map.err || :
kept=$(sway_matrix_where '.name == "Resistive Panel"')
if printf '%s\n' "$kept" | awk '{ exit !($0 != "" && $1 == 1 && $2 == 0 && $3 == 0 && $4 == 0 && $5 == 1 && $6 == 0) }' &&
  ! grep -q calibration_matrix "$user_home/.config/sway/config.d/touchscreen-outputs"; then
  pass $scenario
else
  fail $scenario "sway has '$kept'; said $(tr '\n' '|' </tmp/map.err)"
fi

# A panel with a pen, one HID device: the finger's targets, then the
# pen's, each reported through a distortion of its own. sway keeps a
# matrix for each device, and the pen's tip lands under it.
remove_panels
make_panels 0109h 'Pen Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
resistive_axes=$touch_axes
touch_axes=$hid_range
pen_distortion="0.95 0.03 0.04 -0.02 1.04 -0.01"
scenario=map_touchscreens_calibrates_a_panel_s_pen_after_its_touch_in_sway
calibrate_with_map_touchscreens "$distortion" normal
touch_kept=$(sway_matrix_where '.name == "Pen Panel"')
pen_kept=$(sway_matrix_where '.name == "Pen Panel Stylus"')
pen_printed=$(awk -F '\t' -v pen="$(named_node 'Pen Panel Stylus')" '$2 == pen { print $4 }' /tmp/map.out)
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! near_matrix "$touch_kept" "$distortion" 0.003 || ! near_matrix "$pen_kept" "$pen_distortion" 0.003; then
  fail $scenario "sway has '$touch_kept' for the touch, '$pen_kept' for the pen"
elif ! near_matrix "$pen_printed" "$pen_distortion" 0.003; then
  fail $scenario "the pen's line: $(tr '\n' '|' </tmp/map.out)"
else
  pass $scenario
fi
touch_verb=penat
expect_touches_land_in_sway calibrated_pen_lands_under_its_tip_in_sway "$pen_distortion"
touch_verb="at"
pen_distortion=""
touch_axes=$resistive_axes
remove_panels
stop_sway
