# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# KWin on DRM in a login session, on the display's two heads, with two
# virtual panels (one with brackets in its name, which KConfig escapes).
# KWin says where each device goes: the property outputName of its
# org.kde.KWin.InputDevice object. Setting that property makes KWin write
# kcminputrc itself, so the file map-touchscreens writes is proven by a run
# with KWin stopped.

# KWin, started on the user's files from a mapping on the other Debian
# (which KWin there wrote itself: 6.3.6 the output's name alone, 6.7.4 its
# UUID beside it), maps each panel there. Back on Debian 13, that is all.
expect_kept_from_other_debian kde start_kwin kwin_output_of 0104 'Alpha Panel' 0105 'Beta [2] Panel'
! back_on_debian_13 || return 0

scenario=kde_kwin_maps_each_panel_to_its_output
make_panels 0104 'Alpha Panel' 0105 'Beta [2] Panel'
alpha=$(echo "$panel_nodes" | sed -n 1p)
beta=$(echo "$panel_nodes" | sed -n 2p)
start_kwin
map_in_session "Virtual-1=2 Virtual-2=1" Virtual-1 Virtual-2 -- "$alpha" "$beta"
expect_walk $scenario kwin_output_of "Virtual-1=$beta" "Virtual-2=$alpha" || :

scenario=kde_kwin_keeps_the_mapping_after_a_restart
stop_session
start_kwin
expect_outputs $scenario kwin_output_of "Virtual-1=$beta" "Virtual-2=$alpha" &&
  keep_for_other_debian kde "$user_home/.config"
# The walk's prompt fills the output it names: head 1 shows Virtual-2.
start_prompt Virtual-2 DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland
expect_prompt_on_display kde_shows_the_prompt_on_its_output 1 0
stop_session

scenario=kde_kwin_reads_the_file_written_while_it_was_stopped
rm -f "$user_home/.config/kcminputrc"
map_in_session "Virtual-1=1 Virtual-2=2" Virtual-1 Virtual-2 -- "$alpha" "$beta"
start_kwin
expect_walk $scenario kwin_output_of "Virtual-1=$alpha" "Virtual-2=$beta" || :
stop_session
remove_panels

# A panel's pen goes with its touch, in its own group.
expect_pen_goes_with_its_touch kde_a_panel_s_pen_goes_with_its_touch start_kwin kwin_output_of

# --revert, with KWin running, maps the panels back at once.
expect_revert_puts_back kde_kwin_puts_back_the_last_change_at_once start_kwin kwin_output_of "$user_home/.config/kcminputrc"

# The settings app, from its desktop entry, operated by touches alone
# (settings-app.sh), in KWin's login session.
hide_twins
start_kwin
app_scenarios kde "Virtual-1 Virtual-2" DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 \
  XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
stop_session
show_twins
