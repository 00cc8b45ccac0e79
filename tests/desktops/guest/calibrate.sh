# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# map-touchscreens --calibrate inside mutter, KWin and Xorg, with a uinput
# panel that reports a known distortion D (x from 200 to 3895, y from 100
# to 2147), touched at each target the walk announces on Virtual-1. Then
# the proof that counts: touch-where, an application full screen on
# Virtual-1, gets each touch made at a point P within 2 pixels of P. Each
# desktop keeps the matrix its own way: GNOME as a udev rule that root
# installs from the printed lines (the panel, plugged in again, takes it),
# KWin in kcminputrc and at once over D-Bus, X in the libinput driver's
# property.

calibration_output=Virtual-1
distortion="0 1.05 -0.02 0.96 0 0.03"
# udev gives uinput devices no port; this one gets one, as a panel on USB
# would, for the rule keyed on it.
printf 'SUBSYSTEM=="input", ATTRS{name}=="Resistive Panel", ENV{ID_PATH}="platform-rig-resistive"\n' \
  >/etc/udev/rules.d/60-rig-resistive-port.rules
udevadm control --reload

plug_resistive_panel() {
  make_panels 0106r 'Resistive Panel'
  panel=$(echo "$panel_nodes" | sed -n 1p)
}

# Passes when MATRIX (six numbers) is within 0.003 of D.
near_distortion() { near_matrix "$1" "$distortion" 0.003; }

# GNOME: the user's run maps and prints; root installs the rule; the panel
# plugged in again has the matrix from udev, and mutter uses it.
scenario=gnome_calibration_is_installed_by_root_and_taken_when_the_panel_comes_back
plug_resistive_panel
start_mutter
gnome_session="DBUS_SESSION_BUS_ADDRESS=$session_bus WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland"
# shellcheck disable=SC2086  # the words of the session's environment
measure_output $gnome_session
# shellcheck disable=SC2086
calibrate_as_user "$distortion" $gnome_session
map-touchscreens --desktop gnome --apply /tmp/map.out >/tmp/apply.out 2>/tmp/apply.err || :
remove_panels
plug_resistive_panel
property=$(udevadm info --query=property --name="$panel" | sed -n 's/^LIBINPUT_CALIBRATION_MATRIX=//p')
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! grep -q "sudo map-touchscreens --desktop gnome --apply FILE" /tmp/map.err; then
  fail $scenario "the user was not told how to install the rule: $(tr '\n' '|' </tmp/map.err)"
elif ! near_distortion "$property"; then
  fail $scenario "the panel has LIBINPUT_CALIBRATION_MATRIX='$property'; root's --apply said $(tr '\n' '|' </tmp/apply.err)"
else
  # shellcheck disable=SC2086
  expect_touches_land_where $scenario "$distortion" $gnome_session
fi

# Virtual-1 turned by TRANSFORM (wl_output's numbers: 1 is 90 degrees, 0
# none), Virtual-2 to its right, for this session (ApplyMonitorsConfig,
# temporary), each in its current mode.
turn_virtual_1() {  # turn_virtual_1 TRANSFORM
  state=$(in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig GetCurrentState)
  serial=$(printf '%s' "$state" | jq '.data[0]')
  mode_of() {  # mode_of CONNECTOR: its current mode's id, width and height
    printf '%s' "$state" | jq -r --arg c "$1" '.data[1][] | select(.[0][0] == $c) | .[1][] |
      select(.[6]["is-current"].data == true) | "\(.[0]) \(.[1]) \(.[2])"'
  }
  read -r mode_1 width_1 height_1 <<EOF_MODE
$(mode_of Virtual-1)
EOF_MODE
  read -r mode_2 _ _ <<EOF_MODE
$(mode_of Virtual-2)
EOF_MODE
  right_of_1=$width_1
  [ $(($1 % 2)) -eq 0 ] || right_of_1=$height_1
  in_session busctl --user call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig ApplyMonitorsConfig 'uua(iiduba(ssa{sv}))a{sv}' "$serial" 1 2 \
    0 0 1 "$1" true 1 Virtual-1 "$mode_1" 0 \
    "$right_of_1" 0 1 0 false 1 Virtual-2 "$mode_2" 0 0
}

# The same in mutter with Virtual-1 turned by 90 degrees: the targets are
# taken in its frame before the turn, as mutter turns touches after the
# matrix.
scenario=gnome_calibrated_touches_land_under_the_finger_on_an_output_turned_90_degrees
if ! turn_virtual_1 1 >/tmp/turn.log 2>&1; then
  fail $scenario "mutter would not turn Virtual-1: $(tr '\n' '|' </tmp/turn.log)"
else
  # shellcheck disable=SC2086
  measure_output $gnome_session
  # shellcheck disable=SC2086
  calibrate_as_user "$distortion" $gnome_session
  map-touchscreens --desktop gnome --apply /tmp/map.out >/tmp/apply.out 2>/tmp/apply.err || :
  remove_panels
  plug_resistive_panel
  if [ "$map_status" -ne 0 ]; then
    fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
  else
    # shellcheck disable=SC2086
    expect_touches_land_where $scenario "$distortion" $gnome_session
  fi
fi
# Turned back: a compositor started next may take the heads as they are
# (under load, KWin's calibration next came out as if on a head turned by
# 90 degrees). mutter refuses a configuration based on a state it has
# left ("based on stale information", mutter 48.7's
# src/backends/meta-monitor-manager.c), which it
# may still be leaving just after the turn: asked again, on its new state.
for _ in 1 2 3 4 5; do
  turn_virtual_1 0 >/tmp/turn.log 2>&1 && break
  sleep 1
done
# What mutter has now, said on the console where it is not turned back.
transform=$(in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
  org.gnome.Mutter.DisplayConfig GetCurrentState 2>/dev/null |
  jq -r '[.data[2][] | select(any(.[5][]; .[0] == "Virtual-1")) | .[3]][0] // "none"')
[ "$transform" = 0 ] || echo "rig: mutter left Virtual-1 with transform $transform: $(tr '\n' '|' </tmp/turn.log)"
stop_session
remove_panels

# KDE: KWin gets the matrix at once over D-Bus and keeps it in kcminputrc.
scenario=kde_kwin_takes_the_calibration_at_once
plug_resistive_panel
start_kwin
kde_session="DBUS_SESSION_BUS_ADDRESS=$session_bus WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland"
# The calibration is for Virtual-1 as it is; KWin has once started with it
# turned after mutter's turn (under load): said, and turned back.
rotation=$(in_session kscreen-doctor -j 2>/dev/null | jq -r '[.outputs[] | select(.name == "Virtual-1") | .rotation][0] // "none"')
if [ "$rotation" != 1 ]; then
  echo "rig: KWin started with Virtual-1 at rotation $rotation; turned back"
  in_session kscreen-doctor output.Virtual-1.rotation.normal >/tmp/kscreen.log 2>&1 ||
    echo "rig: kscreen-doctor would not turn Virtual-1 back: $(tr '\n' '|' </tmp/kscreen.log)"
fi
# shellcheck disable=SC2086
measure_output $kde_session
# shellcheck disable=SC2086
calibrate_as_user "$distortion" $kde_session
# KWin 6.3 reads its matrix back column by column, 6.7 row by row.
fields="1 2 3 5 6 7"
! dpkg --compare-versions "$(dpkg-query -W -f '${Version}' kwin-wayland)" lt 4:6.7 || fields="1 5 9 2 6 10"
kept=$(in_session busctl --user get-property org.kde.KWin "/org/kde/KWin/InputDevice/${panel##*/}" \
  org.kde.KWin.InputDevice calibrationMatrix | sed 's/^s "\(.*\)"$/\1/' |
  awk -F , -v fields="$fields" '{ n = split(fields, f, " "); for (i = 1; i <= n; i++) printf "%s%s", $f[i], (i < n ? " " : "\n") }')
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! near_distortion "$kept"; then
  fail $scenario "KWin has the matrix '$kept'"
elif ! grep -q '^CalibrationMatrix=' "$user_home/.config/kcminputrc"; then
  fail $scenario "kcminputrc: $(tr '\n' '|' <"$user_home/.config/kcminputrc")"
else
  # shellcheck disable=SC2086
  expect_touches_land_where $scenario "$distortion" $kde_session
fi

# KWin turns touches by the output's rotation after the matrix: the
# targets on Virtual-1 turned by 90 degrees are taken in its frame before
# the turn. KWin takes the new matrix at once.
scenario=kde_calibrated_touches_land_under_the_finger_on_an_output_turned_90_degrees
if ! in_session kscreen-doctor output.Virtual-1.rotation.left >/tmp/kscreen.log 2>&1; then
  fail $scenario "KWin would not turn Virtual-1: $(tr '\n' '|' </tmp/kscreen.log)"
else
  # shellcheck disable=SC2086
  measure_output $kde_session
  # shellcheck disable=SC2086
  calibrate_as_user "$distortion" $kde_session
  if [ "$map_status" -ne 0 ]; then
    fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
  else
    # shellcheck disable=SC2086
    expect_touches_land_where $scenario "$distortion" $kde_session
  fi
fi
in_session kscreen-doctor output.Virtual-1.rotation.normal >/tmp/kscreen.log 2>&1 ||
  echo "rig: kscreen-doctor would not turn Virtual-1 back: $(tr '\n' '|' </tmp/kscreen.log)"
stop_session
remove_panels

# X11: the libinput driver's property, set at once.
scenario=x11_takes_the_calibration_at_once
start_x
plug_resistive_panel
measure_output DISPLAY=:0
calibrate_as_user "$distortion" DISPLAY=:0 XDG_SESSION_TYPE=x11
kept=""
for id in $(x xinput list --id-only); do
  x xinput list-props "$id" | grep -q "Device Node ([0-9]*):[[:space:]]*\"$panel\"" || continue
  kept=$(x xinput list-props "$id" | sed -n 's/^[[:space:]]*libinput Calibration Matrix ([0-9]*):[[:space:]]*//p' |
    tr -d , | awk '{ print $1, $2, $3, $4, $5, $6 }')
  [ -z "$kept" ] || break
done
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! near_distortion "$kept"; then
  fail $scenario "X has the matrix '$kept'"
else
  expect_touches_land_where $scenario "$distortion" DISPLAY=:0
fi
remove_panels
stop_x
# Root's rule for a panel that a driver holds (qemu's first panel, held by
# virtio_input; its twin unplugged meanwhile, which --apply would refuse
# beside it): the panel is unbound and bound again at once, a new input
# device that udev gives the matrix, another device (a pen) left alone;
# --calibrate --reset takes the matrix away the same way. The kernel's and
# udev's part, with no session.
scenario=gnome_root_adds_a_calibrated_panel_again_at_once
unplug_panel 1 || note "panel 1 was not unplugged"
panel=$(panel_node 0)
input_before=$(readlink -f "/sys/class/input/${panel##*/}/device")
pen=$(pen_node 1)
pen_before=$(readlink -f "/sys/class/input/${pen##*/}/device")
key=""
for link in /dev/input/by-path/*; do
  [ "$(readlink -f "$link")" != "$panel" ] || key=$link
done
printf 'Virtual-1\t%s\t%s\t1 0 0.25 0 1 0\n' "$panel" "$key" >/tmp/again.lines
again_status=0
map-touchscreens --desktop gnome --apply /tmp/again.lines >/tmp/again.out 2>/tmp/again.err || again_status=$?
udevadm settle
panel_now=$(panel_node 0)
input_now=$(readlink -f "/sys/class/input/${panel_now##*/}/device" 2>/dev/null) || input_now=""
matrix_now=$(udevadm info --query=property --name="$panel_now" 2>/dev/null | sed -n 's/^LIBINPUT_CALIBRATION_MATRIX=//p')
if [ "$again_status" -ne 0 ]; then
  fail $scenario "status $again_status, said $(tr '\n' '|' </tmp/again.err)"
elif ! grep -q "its panel was added again, as a new device" /tmp/again.err; then
  fail $scenario "not said to be added again: $(tr '\n' '|' </tmp/again.err)"
elif [ -z "$input_now" ] || [ "$input_now" = "$input_before" ]; then
  fail $scenario "the panel's input device is still $input_before (now '$input_now')"
elif [ "$matrix_now" != "1 0 0.25 0 1 0" ]; then
  fail $scenario "the new device has LIBINPUT_CALIBRATION_MATRIX='$matrix_now'"
elif [ "$(readlink -f "/sys/class/input/$(basename "$(pen_node 1)")/device")" != "$pen_before" ]; then
  fail $scenario "a pen was added again too"
else
  HOME=/root map-touchscreens --desktop gnome --calibrate --reset -- "$panel_now" >/tmp/again.out 2>/tmp/again.err || :
  udevadm settle
  panel_after=$(panel_node 0)
  if udevadm info --query=property --name="$panel_after" | grep -q '^LIBINPUT_CALIBRATION_MATRIX='; then
    fail $scenario "--calibrate --reset left the matrix: $(tr '\n' '|' </tmp/again.err)"
  else
    pass $scenario
  fi
fi
plug_panel 1 || note "panel 1 was not plugged in again"

rm /etc/udev/rules.d/60-rig-resistive-port.rules /etc/udev/rules.d/70-touchscreen-calibration.rules
udevadm control --reload
