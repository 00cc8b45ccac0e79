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

# Runs touch-where on Virtual-1 as the user with ENV=VALUE..., until it
# fills the monitor; its size lands in $size.
start_touch_where() {  # start_touch_where ENV=VALUE...
  setpriv --reuid=tester --regid=tester --init-groups env HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" "$@" \
    /rig/touch-where Virtual-1 >/tmp/touch-where.log 2>&1 &
  touch_where_pid=$!
  size=""
  log_says /tmp/touch-where.log '^shown ' || return 1
  size=$(sed -n 's/^shown //p' /tmp/touch-where.log | head -n 1)
}

# The size of Virtual-1 as an application full screen there sees it.
measure_output() {  # measure_output ENV=VALUE...
  start_touch_where "$@" || :
  stop "$touch_where_pid"
}

# Touches points of Virtual-1 through the panel (distortion D) with
# touch-where full screen there; passes when each lands within 2 pixels.
expect_touches_land_where() {  # expect_touches_land_where SCENARIO D ENV=VALUE...
  scenario_name=$1
  made_by=$2
  shift 2
  if ! start_touch_where "$@"; then
    stop "$touch_where_pid"
    fail "$scenario_name" "touch-where never filled Virtual-1: $(tr '\n' '|' </tmp/touch-where.log)"
    return
  fi
  sleep 2
  why=""
  for point in "0.3 0.6" "0.8 0.2" "0.15 0.9"; do
    target_x=$(echo "$point $size" | awk '{ printf "%d", $1 * $3 + 0.5 }')
    target_y=$(echo "$point $size" | awk '{ printf "%d", $2 * $4 + 0.5 }')
    downs=$(grep -c '^down' /tmp/touch-where.log || :)
    touch_target "$made_by"
    for _ in $(seq 100); do
      [ "$(grep -c '^down' /tmp/touch-where.log || :)" -gt "$downs" ] && break
      sleep 0.1
    done
    landed=$(grep '^down' /tmp/touch-where.log | sed -n "$((downs + 1))s/^down //p")
    if [ -z "$landed" ]; then
      why="$why no touch for $target_x,$target_y;"
    elif ! echo "$landed $target_x $target_y" | awk '{ dx = $1 - $3; dy = $2 - $4; exit !(dx * dx <= 4 && dy * dy <= 4) }'; then
      why="$why a touch at $target_x,$target_y landed at $landed;"
    fi
  done
  stop "$touch_where_pid"
  if [ -n "$why" ]; then fail "$scenario_name" "$why"; else pass "$scenario_name"; fi
}

# Passes when MATRIX (six numbers) is within 0.003 of D.
near_distortion() {  # near_distortion MATRIX
  awk -v got="$1" -v want="$distortion" 'BEGIN { n = split(got, g, " "); split(want, w, " ")
    if (n != 6) exit 1
    for (i = 1; i <= 6; i++) if (g[i] - w[i] > 0.003 || w[i] - g[i] > 0.003) exit 1 }'
}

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
stop_session
remove_panels

# KDE: KWin gets the matrix at once over D-Bus and keeps it in kcminputrc.
scenario=kde_kwin_takes_the_calibration_at_once
plug_resistive_panel
start_kwin
kde_session="DBUS_SESSION_BUS_ADDRESS=$session_bus WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland"
# shellcheck disable=SC2086
measure_output $kde_session
# shellcheck disable=SC2086
calibrate_as_user "$distortion" $kde_session
# KWin reads its matrix back column by column.
kept=$(in_session busctl --user get-property org.kde.KWin "/org/kde/KWin/InputDevice/${panel##*/}" \
  org.kde.KWin.InputDevice calibrationMatrix | sed 's/^s "\(.*\)"$/\1/' | awk -F , '{ print $1, $5, $9, $2, $6, $10 }')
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
stop_session
remove_panels

# X11: the libinput driver's property, set at once.
scenario=x11_takes_the_calibration_at_once
start_x
plug_resistive_panel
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
rm /etc/udev/rules.d/60-rig-resistive-port.rules /etc/udev/rules.d/70-touchscreen-calibration.rules
udevadm control --reload
