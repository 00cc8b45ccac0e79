# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# Xorg with its libinput driver and modesetting on the display's two heads
# (Virtual-1, Virtual-2 side by side), two identical touch panels (one per
# head, known by their PCI slots) and two identical USB pens. X itself says
# where each device goes: the "Coordinate Transformation Matrix" of every
# X device on a node that takes one selects an output's share of the
# screen. Proven after the walk, after X restarts with new event numbers
# (the login's autostart entry), when a pen first comes near, when a
# panel is plugged in again during the session, and for a panel's pen
# mapped with its touch.

# The outputs that X's devices on NODE are mapped to, one per device that
# takes a matrix, read back from their matrices: an output's share of the
# screen's width is the matrix's x scale, its left edge the x offset.
x_outputs_of() {  # x_outputs_of NODE
  width=$(x xrandr --query | sed -n 's/.*current \([0-9]*\) x.*/\1/p')
  geometry=$(x xrandr --query | awk '$2 == "connected" {
    for (i = 3; i <= NF; i++) if (split($i, g, /[x+]/) == 4) { print $1, g[1], g[3]; break } }')
  for id in $(x xinput list --id-only); do
    x xinput list-props "$id" | grep -q "Device Node ([0-9]*):[[:space:]]*\"$1\"" || continue
    x xinput list --long "$id" | grep -q 'Type: XIValuatorClass' || continue
    x xinput list-props "$id" | sed -n 's/.*Coordinate Transformation Matrix ([0-9]*):[[:space:]]*//p' |
      tr -d ',' | awk -v width="$width" -v geometry="$geometry" '{
        n = split(geometry, g, /[ \n]/); found = "unmapped"
        for (i = 1; i + 2 <= n; i += 3)
          if ((g[i + 1] / width - $1) ^ 2 < 1e-4 && (g[i + 2] / width - $3) ^ 2 < 1e-4) found = g[i]
        print found }'
  done | sort | tr '\n' ' '
}

# The output that every X device on NODE that takes a matrix (at least
# one) is mapped to; else what they are mapped to, each.
x_output_of() {  # x_output_of NODE
  outputs=$(x_outputs_of "$1")
  if [ "$(printf '%s' "$outputs" | tr ' ' '\n' | sort -u | grep -c .)" -eq 1 ]; then
    printf '%s\n' "${outputs%% *}"
  else
    printf "'%s'\n" "$outputs"
  fi
}

for _ in $(seq 100); do
  [ -n "$(pen_node 1)" ] && [ -n "$(pen_node 2)" ] && [ -n "$(panel_node 0)" ] && [ -n "$(panel_node 1)" ] && break
  sleep 0.1
done

# X, started with the user's files from a mapping on Debian 13, and the
# login's autostart entry from there, maps each panel by its port.
if started_on_kept_files x11; then
  start_x
  login=$(sed -n 's/^Exec=//p' "$user_home"/.config/autostart/touch-release-probe-x11.desktop)
  # shellcheck disable=SC2086  # the words of the Exec line
  as_user env DISPLAY=:0 $login >/dev/null 2>/tmp/map.err &
  login_pid=$!
  expect_outputs "$scenario" x_output_of "Virtual-1=$(panel_node 1)" "Virtual-2=$(panel_node 0)" || :
  stop "$login_pid"
  stop_x
  done_with_kept_files
fi

start_x

scenario=x11_walk_maps_two_identical_panels_crossed
map_as_user "Virtual-1=panel:1 Virtual-2=panel:0" DISPLAY=:0 -- Virtual-1 Virtual-2 -- "$(panel_node 0)" "$(panel_node 1)"
expect_walk $scenario x_output_of "Virtual-1=$(panel_node 1)" "Virtual-2=$(panel_node 0)" || :

scenario=x11_walk_maps_each_pen_by_the_device_that_takes_a_matrix
map_as_user "Virtual-1=port:2 Virtual-2=port:1" DISPLAY=:0 -- Virtual-1 Virtual-2 -- "$(pen_node 1)" "$(pen_node 2)"
expect_walk $scenario x_output_of "Virtual-1=$(pen_node 2)" "Virtual-2=$(pen_node 1)" || :

# A walk that crosses the panels the other way, then --revert: X maps each
# back at once, and the file is as it was.
scenario=x11_puts_back_the_last_change_at_once
cp "$user_home/.config/touch-release-probe/x11-outputs" /tmp/x11-outputs.before
map_as_user "Virtual-1=panel:0 Virtual-2=panel:1" DISPLAY=:0 -- Virtual-1 Virtual-2 -- "$(panel_node 0)" "$(panel_node 1)"
revert_status=0
as_user env DISPLAY=:0 timeout 60 map-touchscreens --revert >/tmp/revert.out 2>/tmp/revert.err || revert_status=$?
if [ "$map_status" -ne 0 ] || [ "$revert_status" -ne 0 ]; then
  fail $scenario "walk: status $map_status, $(cat /tmp/map.err); --revert: status $revert_status, $(cat /tmp/revert.err)"
elif ! cmp -s "$user_home/.config/touch-release-probe/x11-outputs" /tmp/x11-outputs.before; then
  fail $scenario "the file holds: $(cat "$user_home/.config/touch-release-probe/x11-outputs")"
else
  expect_outputs $scenario x_output_of "Virtual-1=$(panel_node 1)" "Virtual-2=$(panel_node 0)" || :
fi

# X restarts, and the panels come back in the other order, so with each
# other's event numbers: the next login's autostart entry maps both by
# port, and each pen once it comes near.
# The walk's prompt fills the output it names, on a bare X server with no
# window manager to honour "full screen": head 1 shows Virtual-2.
start_prompt Virtual-2 DISPLAY=:0
expect_prompt_on_display x11_shows_the_prompt_on_its_output 1 0

scenario=x11_login_maps_each_panel_by_its_port_after_x_restarts
stop_x
old_nodes="$(panel_node 0) $(panel_node 1)"
for panel in 0 1; do unplug_panel $panel || :; done
for panel in 1 0; do plug_panel $panel || :; done
udevadm settle
start_x
login=$(sed -n 's/^Exec=//p' "$user_home"/.config/autostart/touch-release-probe-x11.desktop)
# shellcheck disable=SC2086  # the words of the Exec line
as_user env DISPLAY=:0 $login >/dev/null 2>/tmp/map.err &
login_pid=$!
if [ "$(panel_node 1) $(panel_node 0)" != "$old_nodes" ]; then
  fail $scenario "the panels came back as '$(panel_node 0) $(panel_node 1)', were $old_nodes"
else
  expect_outputs $scenario x_output_of "Virtual-1=$(panel_node 1)" "Virtual-2=$(panel_node 0)" &&
    keep_for_other_debian x11 "$user_home/.config"
fi

scenario=x11_session_maps_each_pen_when_it_first_comes_near
echo "host: touch port 1"
echo "host: touch port 2"
expect_outputs $scenario x_output_of "Virtual-1=$(pen_node 2)" "Virtual-2=$(pen_node 1)" || :

scenario=x11_session_maps_a_panel_plugged_in_again
old_node=$(panel_node 1)
unplug_panel 1 || :
if ! plug_panel 1; then
  fail $scenario "panel 1 did not come back (was $old_node)"
else
  expect_outputs $scenario x_output_of "Virtual-1=$(panel_node 1)" || :
fi

# A panel with a pen, one HID device on one port, as a laptop's i2c-HID
# panel (a rule of the test's own gives it that port): the walk touched
# with the finger maps the touch at once; X makes the pen's device when
# the pen first comes near, and the session's watcher maps it then.
scenario=x11_a_panel_s_pen_goes_with_its_touch
gamma_rule=/etc/udev/rules.d/59-test-gamma-panel.rules
echo 'SUBSYSTEM=="input", ATTRS{name}=="Gamma Panel*", ENV{ID_PATH}="platform-i2c-gamma"' >"$gamma_rule"
udevadm control --reload
make_panels 0108h 'Gamma Panel'
touch=$(echo "$panel_nodes" | sed -n 1p)
pen=$(named_node 'Gamma Panel Stylus')
map_as_user "Virtual-2=1" DISPLAY=:0 -- Virtual-2 -- "$touch"
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif expect_output $scenario Virtual-2 x_output_of "$touch"; then
  lift "pen 1"
  expect_outputs $scenario x_output_of "Virtual-2=$pen" || :
fi
remove_panels
rm -f "$gamma_rule"
udevadm control --reload

stop "$login_pid"
stop_x
