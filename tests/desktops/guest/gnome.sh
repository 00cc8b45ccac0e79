# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# mutter on DRM in a login session, on the display's two heads (Virtual-1,
# Virtual-2: twin monitors, one EDID), with two virtual panels. mutter says
# where each device goes: org.gnome.Mutter.InputMapping's GetDeviceMapping
# gives the rectangle of the monitor a device is mapped to.

# The connector whose monitor mutter maps NODE to.
mutter_output_of() {  # mutter_output_of NODE
  rectangle=$(in_session busctl --user --json=short call org.gnome.Mutter.InputMapping \
    /org/gnome/Mutter/InputMapping org.gnome.Mutter.InputMapping GetDeviceMapping o "$1" 2>&1 |
    jq -c '.data | flatten') || { echo "unmapped"; return; }
  in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig GetCurrentState |
    jq -r --argjson r "$rectangle" '.data[2][] | select(.[0] == $r[0] and .[1] == $r[1]) | .[5][0][0]'
}

start_mutter() {
  start_session GNOME /usr/bin/mutter --wayland --no-x11 --display-server
  wait_for_name org.gnome.Mutter.InputMapping
}

scenario=gnome_mutter_maps_each_panel_to_its_output_on_twin_monitors
make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
alpha=$(echo "$panel_nodes" | sed -n 1p)
beta=$(echo "$panel_nodes" | sed -n 2p)
start_mutter
map_in_session "Virtual-1=2 Virtual-2=1" Virtual-1 Virtual-2 -- "$alpha" "$beta"
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif expect_output $scenario Virtual-1 mutter_output_of "$beta" &&
  expect_output $scenario Virtual-2 mutter_output_of "$alpha"; then
  pass $scenario
fi

scenario=gnome_mutter_keeps_the_mapping_after_a_restart
stop_session
start_mutter
if expect_output $scenario Virtual-1 mutter_output_of "$beta" &&
  expect_output $scenario Virtual-2 mutter_output_of "$alpha"; then
  pass $scenario
fi
stop_session
remove_panels
