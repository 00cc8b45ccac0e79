# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# sway on wlroots' headless backend with libinput: two outputs, HEADLESS-1
# and HEADLESS-2, and the real panels. Its debug log says where each
# touchscreen went: "Mapping input device ID to output NAME".

map_in_sway() {  # map_in_sway "WANTED" ARGS...
  order=$1
  shift
  map_as_user "$order" SWAYSOCK="$sway_socket" WAYLAND_DISPLAY="$sway_display" XDG_CURRENT_DESKTOP=sway -- "$@"
}

# sway, started on what a mapping left on Debian 13, maps each panel there.
if started_on_kept_files sway; then
  make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
  start_sway /tmp/sway-upgrade.log
  if log_says /tmp/sway-upgrade.log 'Mapping input device 7531:261:Beta_Panel to output HEADLESS-1$' &&
    log_says /tmp/sway-upgrade.log 'Mapping input device 7531:260:Alpha_Panel to output HEADLESS-2$'; then
    pass "$scenario"
  else
    fail "$scenario" "sway's log: $(grep -i 'mapping input' /tmp/sway-upgrade.log)"
  fi
  stop_sway
  remove_panels
  done_with_kept_files
fi

sway_mapping=$user_home/.config/sway/config.d/touchscreen-outputs
as_user mkdir -p "$user_home/.config/sway"
printf 'include ~/.config/sway/config.d/*\n' | as_user tee "$user_home/.config/sway/config" >/dev/null

# Mapped with sway running; sway, started again, maps each panel to its
# output from the file alone.
scenario=sway_maps_each_panel_to_its_output
make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
start_sway /tmp/sway-mapping.log
map_in_sway "HEADLESS-1=2 HEADLESS-2=1"
stop_sway
alpha=$(echo "$panel_nodes" | sed -n 1p)
beta=$(echo "$panel_nodes" | sed -n 2p)
start_sway /tmp/sway-after.log
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif [ "$(cut -f 1,2 /tmp/map.out | sort | tr '\t\n' ' ;')" != "HEADLESS-1 $beta;HEADLESS-2 $alpha;" ]; then
  fail $scenario "printed $(cat /tmp/map.out)"
elif ! log_says /tmp/sway-after.log 'Mapping input device 7531:261:Beta_Panel to output HEADLESS-1$' ||
  ! log_says /tmp/sway-after.log 'Mapping input device 7531:260:Alpha_Panel to output HEADLESS-2$'; then
  fail $scenario "sway's log: $(grep -i 'mapping input' /tmp/sway-after.log)"
else
  pass $scenario
  keep_for_other_debian sway "$user_home/.config/sway"
fi
stop_sway
remove_panels

# A walk that swaps the panels, then --revert with sway running: sway maps
# each panel again to the output it had, at once, the file is as it was,
# and --status reads it back.
scenario=sway_puts_back_the_last_change_at_once
make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
alpha=$(echo "$panel_nodes" | sed -n 1p)
cp "$sway_mapping" /tmp/sway-mapping.before
start_sway /tmp/sway-revert.log
map_in_sway "HEADLESS-1=1 HEADLESS-2=2"
walk_status=$map_status
mark=$(wc -l </tmp/sway-revert.log)
revert_status=0
as_user env SWAYSOCK="$sway_socket" XDG_CURRENT_DESKTOP=sway timeout 60 map-touchscreens --revert \
  >/tmp/revert.out 2>/tmp/revert.err || revert_status=$?
as_user env SWAYSOCK="$sway_socket" XDG_CURRENT_DESKTOP=sway timeout 60 map-touchscreens --status \
  >/tmp/status.out 2>>/tmp/revert.err
tail -n +"$((mark + 1))" /tmp/sway-revert.log >/tmp/sway-reverted.log
if [ "$walk_status" -ne 0 ] || [ "$revert_status" -ne 0 ]; then
  fail $scenario "walk: status $walk_status, $(cat /tmp/map.err); --revert: status $revert_status, $(cat /tmp/revert.err)"
elif ! cmp -s "$sway_mapping" /tmp/sway-mapping.before; then
  fail $scenario "the file holds: $(cat "$sway_mapping")"
elif ! grep -q 'Mapping input device 7531:260:Alpha_Panel to output HEADLESS-2$' /tmp/sway-reverted.log ||
  ! grep -q 'Mapping input device 7531:261:Beta_Panel to output HEADLESS-1$' /tmp/sway-reverted.log; then
  fail $scenario "sway's log after --revert: $(grep -i 'mapping input' /tmp/sway-reverted.log)"
elif [ "$(awk -F '\t' -v node="$alpha" '$4 == node { print $1 }' /tmp/status.out)" != HEADLESS-2 ]; then
  fail $scenario "--status: $(cat /tmp/status.out)"
else
  pass $scenario
fi
stop_sway
remove_panels

# A panel whose name holds a quote, a newline and a sway command: sway,
# told at once and started again on the file, maps it and goes on running.
scenario=sway_maps_a_panel_whose_name_holds_a_command
make_panels 0107 "$(printf 'Evil "Panel"\nexit')"
start_sway /tmp/sway-hostile.log
map_in_sway "HEADLESS-1=1" HEADLESS-1
sleep 1
sway_ran_on=true
kill -0 "$sway_pid" 2>/dev/null || sway_ran_on=false
stop_sway
start_sway /tmp/sway-hostile-after.log
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif ! $sway_ran_on; then
  fail $scenario "sway ended after the mapping: $(tail -n 5 /tmp/sway-hostile.log)"
elif ! log_says /tmp/sway-hostile-after.log 'Mapping input device 7531:263:Evil_"Panel"_exit to output HEADLESS-1$'; then
  fail $scenario "sway's log: $(grep -i 'mapping input' /tmp/sway-hostile-after.log)"
else
  pass $scenario
fi
stop_sway
remove_panels

# The walk's prompt fills the output it names, and only that one.
start_sway /tmp/sway-prompt.log
start_prompt HEADLESS-2 WAYLAND_DISPLAY="$sway_display"
expect_prompt_on_headless sway_shows_the_prompt_on_its_output HEADLESS-2 HEADLESS-1 "$sway_display"
stop_sway

scenario=sway_validates_the_config_that_includes_the_mapping
start_seatd
as_user env WLR_BACKENDS=headless WLR_RENDERER=pixman timeout 60 sway --validate >/tmp/sway-validate.log 2>&1 ||
  echo "status $?" >>/tmp/sway-validate.log
stop "$seatd_pid"
if grep -Eq 'Error|^status' /tmp/sway-validate.log; then
  fail $scenario "$(grep -E 'Error|^status' /tmp/sway-validate.log)"
else
  pass $scenario
fi

# udev's WL_OUTPUT alone: wlroots 0.16 and later never read it.
scenario=sway_ignores_wl_output_from_udev
make_wl_output_panel
wl_output=$(udevadm info --query=property --name="$panel_nodes" | sed -n 's/^WL_OUTPUT=//p')
start_sway /tmp/sway-wl-output.log
if [ "$wl_output" != HEADLESS-2 ]; then
  fail $scenario "udev gave the panel WL_OUTPUT '$wl_output'"
elif ! log_says /tmp/sway-wl-output.log '7531:262:Gamma_Panel'; then
  fail $scenario "sway did not add the panel"
elif sleep 1 && grep -q 'Mapping input device 7531:262:Gamma_Panel' /tmp/sway-wl-output.log; then
  fail $scenario "sway now maps a device by WL_OUTPUT: update docs/desktops.md"
else
  pass $scenario
fi
stop_sway
remove_wl_output_panel

# Two panels of one name and ids: refused, and the file gains nothing.
scenario=sway_identical_panels_refused
make_panels 0104 'Twin Panel' 0104 'Twin Panel'
cp "$sway_mapping" /tmp/sway-mapping.before
start_sway /tmp/sway-twins.log
map_in_sway ""
expect_identical_panels_refused $scenario sway "$sway_mapping" /tmp/sway-mapping.before
stop_sway
remove_panels

# The settings app, operated by touches alone (settings-app.sh).
# shellcheck disable=SC1091  # copied in beside this file
. /rig/settings-app.sh
start_sway /tmp/sway-app.log
app_scenarios sway "HEADLESS-1 HEADLESS-2" WAYLAND_DISPLAY="$sway_display" SWAYSOCK="$sway_socket" XDG_CURRENT_DESKTOP=sway
stop_sway
