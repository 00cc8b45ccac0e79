# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# touchscreen-settings in a running desktop, started from its desktop
# entry (gtk4-launch) as a person starts it, and operated by touches alone
# on two virtual panels, each mapped to one of two outputs first: Set Up
# moves each to the other output, each Keep touched through the mapping
# just made; Undo puts the state before it back; a Keep left untouched
# puts its screen back; the app ended (as at logout) mid-walk changes
# nothing. Buttons are found in screenshots by their colour: Set Up is
# the window's one blue button (the accent, #3584e4), Undo the button
# below it, Keep the confirmation's blue label (#1c71d8), and the walk's
# prompt is known by its background (#fff3c4).
#
# How the scenarios see the screens, which a VM without grim (mutter,
# KWin) defines again after sourcing this file:
#   screen_find OUTPUT "R G B" NAME  the box of the pixels of that colour on
#       OUTPUT, "X Y WIDTH HEIGHT" in its own pixels, in $found; fails
#       where there are none; the screenshot kept as NAME.png
#   screen_box OUTPUT  OUTPUT's box in the layout, "X Y WIDTH HEIGHT"

screen_find() {  # screen_find OUTPUT "R G B" NAME
  found=""
  # shellcheck disable=SC2086  # the words of the environment
  as_user env $app_environment grim -t ppm -o "$1" - >/tmp/app-shot.ppm 2>/dev/null || return 1
  pnmtopng </tmp/app-shot.ppm >"/var/tmp/screenshots/$3.png" 2>/dev/null || :
  # shellcheck disable=SC2086  # the three channels
  found=$(/rig/find-colour $2 </tmp/app-shot.ppm) || found=""
  [ -n "$found" ]
}
screen_box() {  # screen_box OUTPUT
  # shellcheck disable=SC2086
  as_user env $app_environment wlr-randr 2>/dev/null | awk -v output="$1" '
    $1 == output { on = 1; next }
    /^[^ ]/ { on = 0 }
    on && /\(current\)/ { split($1, size, "x") }
    on && $1 == "Position:" { split($2, at, ",") }
    END { if (size[1] && at[1] != "") printf "%d %d %d %d\n", at[1], at[2], size[1], size[2] }'
}

# A panel's touch at raw 0 to 4095 reaches its output's box.
raw_of() {  # raw_of X Y "BOX_X BOX_Y BOX_WIDTH BOX_HEIGHT"
  echo "$1 $2 $3" | awk '{ printf "%d %d", ($1 - $3) * 4095 / $5 + 0.5, ($2 - $4) * 4095 / $6 + 0.5 }'
}
# Each output's box, asked once for the scenarios of a session: under
# emulation, asking takes seconds that a Keep's countdown does not have.
box_of() {  # box_of OUTPUT
  case $1 in
    "$one") printf '%s\n' "$box_one" ;;
    "$two") printf '%s\n' "$box_two" ;;
    *) screen_box "$1" ;;
  esac
}
# Touches panel N (1 is Alpha, 2 Beta) at X, Y of the layout, through
# OUTPUT, the one it must be mapped to now (a Keep, which proves that), or
# else the one --status says it is.
touch_at() {  # touch_at N X Y [OUTPUT]
  local node box
  node=$alpha
  [ "$1" -eq 1 ] || node=$beta
  box=$(box_of "${4:-$(status_output "$node")}")
  note "touch panel $1 at $2,$3 through the box $box"
  echo "at $1 $(raw_of "$2" "$3" "$box")" >&7
}
centre_of() {  # centre_of "X Y WIDTH HEIGHT"
  # shellcheck disable=SC2086
  set -- $1
  echo "$(($1 + $3 / 2)) $(($2 + $4 / 2))"
}

# Looks on OUTPUT, for up to SECONDS (60), for colour R G B; the box lands
# in $found, in the layout.
find_on() {  # find_on OUTPUT "R G B" NAME [SECONDS]
  local box
  for _ in $(seq "${4:-60}"); do
    screen_find "$1" "$2" "$3" && break
    sleep 1
  done
  [ -n "$found" ] || return 1
  box=$(box_of "$1")
  # shellcheck disable=SC2086  # the boxes' numbers
  set -- $found $box
  found="$(($1 + $5)) $(($2 + $6)) $3 $4"
}
# The output, of the two, that shows colour R G B within SECONDS: in
# $shown, its box in $found.
find_on_either() {  # find_on_either "R G B" NAME SECONDS
  local tries
  tries=0
  while [ "$tries" -lt "$3" ]; do
    for shown in $app_outputs; do
      find_on "$shown" "$1" "$2" 1 && return 0
    done
    tries=$((tries + 1))
  done
  return 1
}
other_output() {  # other_output OUTPUT
  for output in $app_outputs; do [ "$output" = "$1" ] || echo "$output"; done
}

status_now() {
  # shellcheck disable=SC2086  # the words of the environment
  as_user env $app_environment map-touchscreens --status 2>&1
}
# Where --status says the device on NODE is mapped now; "-" for none.
status_output() {  # status_output NODE
  status_now | awk -F '\t' -v node="$1" '$4 == node { print $1 }'
}
mapped_as() {  # mapped_as "ALPHA_OUTPUT BETA_OUTPUT"
  [ "$(status_output "$alpha") $(status_output "$beta")" = "$1" ]
}
# Waits up to SECONDS for the mapping WANTED ("ALPHA_OUTPUT BETA_OUTPUT").
until_mapped_as() {  # until_mapped_as WANTED SECONDS
  for _ in $(seq "$2"); do
    mapped_as "$1" && return 0
    sleep 1
  done
  return 1
}
# The panel (1 or 2) mapped to OUTPUT now.
panel_on() {  # panel_on OUTPUT
  if [ "$(status_output "$alpha")" = "$1" ]; then echo 1; else echo 2; fi
}

start_app() {
  # shellcheck disable=SC2086  # the words of the environment
  as_user env $app_environment GDK_BACKEND=wayland GTK_A11Y=none ${app_bus:+DBUS_SESSION_BUS_ADDRESS="$app_bus"} \
    gtk4-launch touchscreen-settings >>/tmp/app.log 2>&1 || note "gtk4-launch: status $?"
}
app_pid() { pgrep -u tester -x touchscreen-set | head -n 1; }

# Set Up touched, through the panel on the window's output; then, on the
# output the walk asks for first (its prompt's background tells which),
# the panel from the other output, which goes there and awaits its Keep.
# The first output lands in $first, the panel moved in $moved. Fails,
# saying why in $why.
set_up_and_move_a_panel() {
  # shellcheck disable=SC2046  # X and Y
  touch_at "$(panel_on "$app_output")" $(centre_of "$setup")
  if ! find_on_either "255 243 196" "${app_desktop}-app-prompt" 60; then
    why="no walk's prompt on either output"
    return 1
  fi
  first=$shown
  if ! waiting_probe "" >/dev/null; then
    why="the walk never waited for a touch"
    return 1
  fi
  moved=$(panel_on "$(other_output "$first")")
  # Anywhere on its own output: the middle.
  # shellcheck disable=SC2046
  touch_at "$moved" $(centre_of "$(box_of "$(other_output "$first")")")
  # Both on the first output now: the moved one awaiting its Keep.
  until_mapped_as "$first $first" 60 || { why="panel $moved was never mapped to $first: $(status_now | tr '\t\n' ' |')"; return 1; }
}

# The scenarios, in the desktop that ENV=VALUE... reach; DESKTOP names
# them, OUTPUTS are its two outputs. Without DBUS_SESSION_BUS_ADDRESS among
# them, the app gets a session bus of its own.
app_scenarios() {  # app_scenarios DESKTOP "OUTPUT OUTPUT" ENV=VALUE...
  app_desktop=$1
  app_outputs=$2
  shift 2
  app_environment="$*"
  app_bus=""
  case " $* " in
    *" DBUS_SESSION_BUS_ADDRESS="*) ;;
    *) app_bus=$(as_user dbus-daemon --session --fork --print-address=1 --print-pid=2 2>/tmp/app-bus.pid) ;;
  esac
  : >/tmp/app.log
  make_panels 0110 'Alpha Touch' 0111 'Beta Touch'
  alpha=$(echo "$panel_nodes" | sed -n 1p)
  beta=$(echo "$panel_nodes" | sed -n 2p)
  one=${app_outputs% *}
  two=${app_outputs#* }
  box_one=$(screen_box "$one")
  box_two=$(screen_box "$two")
  note "outputs $one at $box_one, $two at $box_two"
  # Each panel on an output of its own first, from the terminal.
  # shellcheck disable=SC2086
  map_as_user "$one=1 $two=2" $app_environment -- "$one" "$two" -- "$alpha" "$beta"
  before="$one $two"

  scenario=${app_desktop}_app_sets_up_both_panels_by_touch
  why=""
  start_app
  setup=""
  if ! mapped_as "$before"; then
    why="the panels were not mapped first: $(tr '\n' '|' </tmp/map.err)"
  elif ! find_on_either "53 132 228" "${app_desktop}-app" 120; then
    why="no Set Up on either output"
  else
    setup=$found
    app_output=$shown
    if ! set_up_and_move_a_panel; then
      :
    elif ! find_on "$first" "28 113 216" "${app_desktop}-app-keep-1"; then
      why="no Keep on $first"
    else
      # Through the panel's new mapping: through its old one the touch
      # would land on the other output.
      # shellcheck disable=SC2046
      touch_at "$moved" $(centre_of "$found") "$first"
      second=$(other_output "$first")
      previous=$(pgrep -x touch_release_p || :)
      if ! waiting_probe "$previous" >/dev/null; then
        why="the walk never waited for a touch on $second"
      else
        other=$((3 - moved))
        # shellcheck disable=SC2046
        touch_at "$other" $(centre_of "$(box_of "$first")")
        if ! find_on "$second" "28 113 216" "${app_desktop}-app-keep-2"; then
          why="no Keep on $second"
        else
          # shellcheck disable=SC2046
          touch_at "$other" $(centre_of "$found") "$second"
          # Well past Keep's 15 s: nothing is put back.
          sleep 20
          mapped_as "$two $one" || why="the status holds: $(status_now | tr '\t\n' ' |')"
        fi
      fi
    fi
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi

  # Undo, the button below Set Up, touched through the panel now on the
  # window's output.
  scenario=${app_desktop}_app_undo_puts_back_the_setup
  why=""
  if [ -z "$setup" ] || ! mapped_as "$two $one"; then
    why="no setup to undo"
  else
    # shellcheck disable=SC2086
    set -- $setup
    touch_at "$(panel_on "$app_output")" "$(($1 + $3 / 2))" "$(($2 + $4 + 12 + 24))"
    until_mapped_as "$before" 60 || why="after Undo, the status holds: $(status_now | tr '\t\n' ' |')"
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi

  # Set Up again, and the first Keep left alone: that panel goes back to
  # its output. Then, on the second output's walk, the app is ended as a
  # logout ends it: nothing is written.
  scenario=${app_desktop}_app_puts_back_a_keep_left_untouched
  why=""
  if [ -z "$setup" ] || ! mapped_as "$before"; then
    why="not as before the setup"
  elif ! set_up_and_move_a_panel; then
    :
  elif ! until_mapped_as "$before" 60; then
    why="the untouched Keep left: $(status_now | tr '\t\n' ' |')"
  else
    previous=$(pgrep -x touch_release_p || :)
    waiting_probe "$previous" >/dev/null || :
    kill "$(app_pid)" 2>/dev/null || :
    sleep 3
    mapped_as "$before" || why="after the app ended: $(status_now | tr '\t\n' ' |')"
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi
  pkill -u tester -x touchscreen-set 2>/dev/null || :
  [ -z "$app_bus" ] || kill "$(cat /tmp/app-bus.pid)" 2>/dev/null || :
  remove_panels
}

# Touches the HID panel (panel 1) with a finger (or its pen, with
# $touch_verb penat), where its touches come out through D, so that it
# lands at X, Y on OUTPUT.
touch_distorted() {  # touch_distorted X Y OUTPUT D
  note "$touch_verb on the panel at $1,$2 on $3, through $4"
  echo "$touch_verb 1 $(raw_through "$1" "$2" "$(box_of "$3")" "$4" "$hid_range")" >&7
}
# "yes" where the touch made for X Y through D lands inside BOX (X Y
# WIDTH HEIGHT of the layout) when the panel has no matrix: on the output
# of OUTPUT_BOX, at the raw position's share of it.
lands_inside() {  # lands_inside "X Y" "BOX" "OUTPUT_BOX" "D"
  # shellcheck disable=SC2086
  echo "$(raw_through $1 "$3" "$4" "$hid_range") $2 $3" | awk '{
    x = $7 + $1 / 4095 * $9; y = $8 + $2 / 4095 * $10
    if (x >= $3 && x < $3 + $5 && y >= $4 && y < $4 + $6) print "yes" }'
}
# The calibration of its touch device (or of its pen, "Stylus"), as udev
# has it now.
calibration_of_hid_panel() {  # calibration_of_hid_panel [Stylus]
  udevadm info --query=property --name="$(named_node "Delta Panel${1:+ $1}")" 2>/dev/null |
    sed -n 's/^LIBINPUT_CALIBRATION_MATRIX=//p'
}
# Touches the five targets on OUTPUT (at BOX) through D, each where its
# red ring is seen; the screenshots are named after WHAT. Says why not in
# $why.
touch_seen_targets() {  # touch_seen_targets OUTPUT "BOX" D WHAT
  local n at target shown
  n=0
  for at in "0.125 0.125" "0.875 0.125" "0.875 0.875" "0.125 0.875" "0.5 0.5"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    target=$(echo "$at $2" | awk '{ printf "%d %d", $3 + $1 * $5 + 0.5, $4 + $2 * $6 + 0.5 }')
    shown=""
    for _ in $(seq 60); do
      if find_on "$1" "204 26 26" "$4-$n" 1; then
        # shellcheck disable=SC2086
        shown=$(echo "$found $target" | awk '{ dx = $1 + $3 / 2 - $5; dy = $2 + $4 / 2 - $6
          if (dx * dx + dy * dy < 400) print "yes" }')
        [ -n "$shown" ] && break
      fi
      sleep 1
    done
    [ -n "$shown" ] || { why="$4: target $n never shown at $target"; return; }
    # shellcheck disable=SC2086
    touch_distorted $target "$1" "$3"
  done
}

# Calibrate All, by touch, in a desktop whose calibration root keeps (a
# udev rule): one panel with a pen, one HID device whose driver the engine
# can make add it again, mapped to the output of the two that shows the
# window, whose touches come out through D, and its pen's through a
# distortion of its own. Each target is touched where its red ring is
# seen, as D puts the finger, then again with the pen; root's part goes
# through polkit (a rule of the VM's lets the user); then Keep, touched
# where it is seen, lands on it only through the new matrix, and the pen
# has its own. Undo, touched the same way, takes both away again.
app_calibration_scenarios() {  # app_calibration_scenarios DESKTOP "OUTPUT OUTPUT" "D" ENV=VALUE...
  app_desktop=$1
  app_outputs=$2
  d=$3
  shift 3
  app_environment="$*"
  app_bus=""
  : >/tmp/app.log
  # udev finds no port for a HID device of uhid's; it gets one, as an
  # i2c-HID panel has, for the calibration's rule keyed on it: before
  # udev's own rules, which give the pen its by-path link from it, as they
  # give a real panel's.
  printf 'SUBSYSTEM=="input", ATTRS{name}=="Delta Panel*", ENV{ID_PATH}="platform-rig-delta"\n' \
    >/etc/udev/rules.d/59-rig-delta-port.rules
  udevadm control --reload
  make_panels 0109h 'Delta Panel'
  delta=$(echo "$panel_nodes" | sed -n 1p)

  scenario=${app_desktop}_app_calibrates_through_polkit_and_the_touch_lands_under_the_finger
  pen_d="0.9 0.05 0.03 0 1.1 -0.04"
  why=""
  calibrated=""
  setup=""
  start_app
  if ! find_on_either "53 132 228" "${app_desktop}-app-calibrate" 120; then
    why="no Set Up on either output"
  else
    setup=$found
    one=$shown
    two=$(other_output "$one")
    box_one=$(screen_box "$one")
    box_two=$(screen_box "$two")
    # From the terminal, onto the window's output.
    # shellcheck disable=SC2086
    map_as_user "$one=1" $app_environment -- "$one" -- "$delta"
  fi
  if [ -n "$why" ]; then
    :
  elif [ "$(status_output "$delta")" != "$one" ]; then
    why="the panel was not mapped to $one first: $(tr '\n' '|' </tmp/map.err)"
  else
    # shellcheck disable=SC2086
    set -- $setup
    # Calibrate All, right of Set Up; the panel not calibrated yet.
    echo "at 1 $(raw_of "$(($1 + $3 + 12 + $3 / 2))" "$(($2 + $4 / 2))" "$box_one")" >&7
    if ! waiting_probe "" >/dev/null; then
      why="the walk never waited for a touch"
    else
      lift 1
      touch_seen_targets "$one" "$box_one" "$d" "${app_desktop}-app-target"
      if [ -z "$why" ]; then
        touch_verb=penat
        touch_seen_targets "$one" "$box_one" "$pen_d" "${app_desktop}-app-pen-target"
        touch_verb="at"
      fi
      if [ -n "$why" ]; then
        :
      elif ! find_on "$one" "28 113 216" "${app_desktop}-app-calibrate-keep" 120; then
        # What polkit says to the user, for the report.
        why="no Keep on $one; pkexec said: $(as_user pkexec /usr/bin/map-touchscreens --status 2>&1 </dev/null |
          tail -n 3 | tr '\n' '|'); polkit is $(systemctl is-active polkit 2>&1) and said: $(journalctl -q -u polkit 2>&1 |
          tail -n 5 | tr '\n' '|')"
      elif [ -n "$(lands_inside "$(centre_of "$found")" "$found" "$(box_of "$one")" "$d")" ]; then
        why="without the new matrix too, the touch would land on Keep ($found): D proves nothing"
      else
        # shellcheck disable=SC2046
        touch_distorted $(centre_of "$found") "$one" "$d"
        # Well past Keep's 15 s: nothing is put back.
        sleep 20
        calibrated=$(calibration_of_hid_panel)
        pen_calibrated=$(calibration_of_hid_panel Stylus)
        near_matrix "$calibrated" "$d" || why="the panel's matrix is '$calibrated', not $d"
        near_matrix "$pen_calibrated" "$pen_d" || why="${why:+$why; }the pen's matrix is '$pen_calibrated', not $pen_d"
      fi
    fi
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi

  # Undo, below Set Up, touched through the new matrix: root's rule goes
  # through polkit again, and the panel, added again, has no matrix.
  scenario=${app_desktop}_app_undo_takes_the_calibration_away
  why=""
  if [ -z "$calibrated" ] || ! near_matrix "$calibrated" "$d"; then
    why="nothing calibrated to undo"
  else
    # shellcheck disable=SC2086
    set -- $setup
    touch_distorted "$(($1 + $3 / 2))" "$(($2 + $4 + 12 + 24))" "$one" "$d"
    for _ in $(seq 60); do
      [ -z "$(calibration_of_hid_panel)$(calibration_of_hid_panel Stylus)" ] && break
      sleep 1
    done
    [ -z "$(calibration_of_hid_panel)$(calibration_of_hid_panel Stylus)" ] ||
      why="after Undo, the panel's matrix is '$(calibration_of_hid_panel)', its pen's '$(calibration_of_hid_panel Stylus)'"
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi
  pkill -u tester -x touchscreen-set 2>/dev/null || :
  remove_panels
  rm -f /etc/udev/rules.d/59-rig-delta-port.rules
  udevadm control --reload
}
