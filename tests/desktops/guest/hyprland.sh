# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# Hyprland on DRM in a login session (Debian unstable), on the display's
# two heads, its config the user's hyprland.lua, which sends touchscreens
# to Virtual-1 and, once the walk says so, loads our file. A
# panel mapped to Virtual-2 by the walk (applied at once with hyprctl
# eval): touches made on it land where made in touch-where, full screen on
# Virtual-2, at once and after Hyprland starts again, from the file. And a
# calibration matrix from udev, which Hyprland passes over.

command -v Hyprland >/dev/null || return 0
calibration_output=Virtual-2
as_user mkdir -p "$user_home/.config/hypr"
# Every touchscreen on Virtual-1 unless told otherwise: without it, touches
# on a panel not mapped landed in touch-where all the same (seen).
# And no more drawing than needed: under emulation a busy Hyprland was seen
# not to answer hyprctl in time.
as_user tee "$user_home/.config/hypr/hyprland.lua" >/dev/null <<'EOF_LUA'
hl.config({ input = { touchdevice = { output = "Virtual-1" } } })
hl.config({ animations = { enabled = false }, decoration = { blur = { enabled = false }, shadow = { enabled = false } } })
hl.config({ misc = { disable_hyprland_logo = true, disable_splash_rendering = true } })
EOF_LUA

# Hyprland's instance and Wayland display land in $hyprland_session.
start_hyprland() {
  rm -rf "$user_runtime/hypr"
  start_session Hyprland /usr/bin/Hyprland
  signature=""
  for _ in $(seq 600); do
    socket=$(find "$user_runtime/hypr" -name .socket.sock 2>/dev/null | head -n 1)
    display=$(find "$user_runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -n 1)
    [ -n "$socket" ] && [ -n "$display" ] && break
    sleep 0.1
  done
  signature=$(basename "$(dirname "$socket")")
  # Ready once it answers.
  for _ in $(seq 60); do
    as_user env HYPRLAND_INSTANCE_SIGNATURE="$signature" hyprctl -j devices 2>&1 |
      grep -q '"touch"' && break
    sleep 2
  done
  note "Hyprland's socket '$socket', display '$display'"
  hyprland_session="DBUS_SESSION_BUS_ADDRESS=$session_bus WAYLAND_DISPLAY=${display##*/} HYPRLAND_INSTANCE_SIGNATURE=$signature XDG_CURRENT_DESKTOP=Hyprland XDG_SESSION_TYPE=wayland"
}

scenario=hyprland_maps_the_panel_to_its_output_at_once
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_hyprland
# shellcheck disable=SC2086  # the words of the session's environment
map_as_user "Virtual-2=1" $hyprland_session -- Virtual-2 -- "$panel"
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! grep -qxF 'hl.device({ name = "resistive-panel", output = "Virtual-2" })' \
  "$user_home/.config/hypr/touchscreen-outputs.lua"; then
  fail $scenario "the file: $(tr '\n' '|' <"$user_home/.config/hypr/touchscreen-outputs.lua")"
elif ! grep -qF 'require("touchscreen-outputs")' /tmp/map.err; then
  fail $scenario "not told to load the file: $(tr '\n' '|' </tmp/map.err)"
else
  # shellcheck disable=SC2086
  expect_touches_land_where $scenario "1 0 0 0 1 0" $hyprland_session
fi
# As the walk told the user.
printf 'require("touchscreen-outputs")\n' | as_user tee -a "$user_home/.config/hypr/hyprland.lua" >/dev/null

scenario=hyprland_keeps_the_mapping_after_a_restart
stop_session
start_hyprland
# shellcheck disable=SC2086
expect_touches_land_where $scenario "1 0 0 0 1 0" $hyprland_session
stop_session
remove_panels

# Why map-touchscreens keeps no calibration for Hyprland: a matrix that
# udev gives the panel (halving every touch) changes nothing there.
scenario=hyprland_ignores_a_calibration_from_udev
printf 'SUBSYSTEM=="input", ATTRS{name}=="Resistive Panel", ENV{LIBINPUT_CALIBRATION_MATRIX}="0.5 0 0 0 0.5 0"\n' \
  >/etc/udev/rules.d/70-rig-halving.rules
udevadm control --reload
make_panels 0106r 'Resistive Panel'
start_hyprland
# shellcheck disable=SC2086
expect_touches_land_where $scenario "1 0 0 0 1 0" $hyprland_session
stop_session
remove_panels
rm /etc/udev/rules.d/70-rig-halving.rules
udevadm control --reload
