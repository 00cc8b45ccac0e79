# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# KWin on DRM in a login session, on the display's two heads, with two
# virtual panels (one with brackets in its name, which KConfig escapes).
# KWin says where each device goes: the property outputName of its
# org.kde.KWin.InputDevice object. Setting that property makes KWin write
# kcminputrc itself, so the file map-touchscreens writes is proven by a run
# with KWin stopped.

scenario=kde_kwin_maps_each_panel_to_its_output
make_panels 0104 'Alpha Panel' 0105 'Beta [2] Panel'
alpha=$(echo "$panel_nodes" | sed -n 1p)
beta=$(echo "$panel_nodes" | sed -n 2p)
start_kwin
map_in_session "Virtual-1=2 Virtual-2=1" Virtual-1 Virtual-2 -- "$alpha" "$beta"
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif expect_output $scenario Virtual-1 kwin_output_of "$beta" &&
  expect_output $scenario Virtual-2 kwin_output_of "$alpha"; then
  pass $scenario
fi

scenario=kde_kwin_keeps_the_mapping_after_a_restart
stop_session
start_kwin
if expect_output $scenario Virtual-1 kwin_output_of "$beta" &&
  expect_output $scenario Virtual-2 kwin_output_of "$alpha"; then
  pass $scenario
fi
stop_session

scenario=kde_kwin_reads_the_file_written_while_it_was_stopped
rm -f "$user_home/.config/kcminputrc"
map_in_session "Virtual-1=1 Virtual-2=2" Virtual-1 Virtual-2 -- "$alpha" "$beta"
start_kwin
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif expect_output $scenario Virtual-1 kwin_output_of "$alpha" &&
  expect_output $scenario Virtual-2 kwin_output_of "$beta"; then
  pass $scenario
fi
stop_session
remove_panels
