# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# mutter on DRM in a login session, on the display's two heads (Virtual-1,
# Virtual-2: twin monitors, one EDID), with two virtual panels. mutter says
# where each device goes: org.gnome.Mutter.InputMapping's GetDeviceMapping
# gives the rectangle of the monitor a device is mapped to.

# mutter, started on the user's files from a mapping on Debian 13, maps
# each panel there.
expect_kept_from_other_debian gnome start_mutter mutter_output_of 0104 'Alpha Panel' 0105 'Beta Panel'

scenario=gnome_mutter_maps_each_panel_to_its_output_on_twin_monitors
make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
alpha=$(echo "$panel_nodes" | sed -n 1p)
beta=$(echo "$panel_nodes" | sed -n 2p)
start_mutter
map_in_session "Virtual-1=2 Virtual-2=1" Virtual-1 Virtual-2 -- "$alpha" "$beta"
expect_walk $scenario mutter_output_of "Virtual-1=$beta" "Virtual-2=$alpha" || :

scenario=gnome_mutter_keeps_the_mapping_after_a_restart
stop_session
start_mutter
expect_outputs $scenario mutter_output_of "Virtual-1=$beta" "Virtual-2=$alpha" &&
  keep_for_other_debian gnome "$user_home/.config"
# The walk's prompt fills the output it names: head 1 shows Virtual-2.
start_prompt Virtual-2 DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland
# mutter 51 was seen to show it between two and three minutes after it
# started, beside other VMs.
expect_prompt_on_display gnome_shows_the_prompt_on_its_output 1 0 300
stop_session
remove_panels

# A panel's pen goes with its touch, by its tablet settings.
expect_pen_goes_with_its_touch gnome_a_panel_s_pen_goes_with_its_touch start_mutter mutter_output_of

# --revert puts mutter's settings back, and mutter follows them at once.
expect_revert_puts_back gnome_mutter_puts_back_the_last_change_at_once start_mutter mutter_output_of -

# The settings app, from its desktop entry, operated by touches alone
# (settings-app.sh), in mutter's login session.
hide_twins
start_mutter
app_scenarios gnome "Virtual-1 Virtual-2" DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 \
  XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
stop_session
show_twins
