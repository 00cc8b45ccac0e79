# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# labwc on wlroots' headless backend with libinput: two outputs, HEADLESS-1
# and HEADLESS-2. Its debug log says, per touchscreen, "found touch
# configuration for NAME" and then "map touch to output NAME".

start_labwc() {  # start_labwc LOG
  start_wayland_compositor "$1" WLR_BACKENDS=headless,libinput WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman labwc -d
  labwc_pid=$compositor_pid
  labwc_display=$compositor_display
  log_says "$1" 'map touch to output' || true
}
stop_labwc() {
  stop "$labwc_pid"
  stop "$seatd_pid"
}
map_in_labwc() {  # map_in_labwc "WANTED" ARGS...
  order=$1
  shift
  map_as_user "$order" LABWC_PID="$labwc_pid" WAYLAND_DISPLAY="$labwc_display" XDG_CURRENT_DESKTOP=labwc:wlroots -- "$@"
}

labwc_rc=$user_home/.config/labwc/rc.xml
as_user mkdir -p "$user_home/.config/labwc"
as_user tee "$labwc_rc" >/dev/null <<'EOF'
<?xml version="1.0"?>
<labwc_config>
  <core><gap>10</gap></core>
  <theme><cornerRadius>8</cornerRadius></theme>
</labwc_config>
EOF

# Mapped with labwc running, a name that XML must escape among them; labwc,
# started again, maps each from rc.xml, whose other settings are kept.
scenario=labwc_maps_each_panel_to_its_output
make_panels 0104 'Alpha Panel' 0107 'Bar & Co "Touch" <2>'
start_labwc /tmp/labwc-mapping.log
map_in_labwc "HEADLESS-1=1 HEADLESS-2=2"
stop_labwc
start_labwc /tmp/labwc-after.log
# labwc logs the name it looks for, then what it found, then the output.
mapped_to() {  # mapped_to NAME: the output labwc gave the panel of that name
  awk -v name="$1" '
    index($0, "find touch configuration for " name) { looking = 1; next }
    looking && /map touch to output/ { sub(/.*map touch to output /, ""); print; exit }' /tmp/labwc-after.log
}
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif [ "$(mapped_to 'Alpha Panel')" != HEADLESS-1 ] || [ "$(mapped_to 'Bar & Co "Touch" <2>')" != HEADLESS-2 ]; then
  fail $scenario "labwc's log: $(grep 'touch' /tmp/labwc-after.log | tr '\n' '|')"
elif ! grep -q '<gap>10</gap>' "$labwc_rc" || ! grep -q '<cornerRadius>8</cornerRadius>' "$labwc_rc"; then
  fail $scenario "the user's settings are gone: $(cat "$labwc_rc")"
else
  pass $scenario
  keep_for_other_debian labwc "$user_home/.config/labwc"
fi
stop_labwc
remove_panels

# labwc, started on what a mapping left on Debian 13, maps each panel there.
if started_on_kept_files labwc; then
  make_panels 0104 'Alpha Panel' 0107 'Bar & Co "Touch" <2>'
  start_labwc /tmp/labwc-after.log
  if [ "$(mapped_to 'Alpha Panel')" = HEADLESS-1 ] && [ "$(mapped_to 'Bar & Co "Touch" <2>')" = HEADLESS-2 ]; then
    pass $scenario
  else
    fail $scenario "labwc's log: $(grep 'touch' /tmp/labwc-after.log | tr '\n' '|')"
  fi
  stop_labwc
  remove_panels
  done_with_kept_files
fi

# A walk that swaps the panels, then --revert with labwc running: labwc,
# told to read rc.xml again, maps each panel back to the output it had,
# and rc.xml is as it was.
scenario=labwc_puts_back_the_last_change_at_once
make_panels 0104 'Alpha Panel' 0107 'Bar & Co "Touch" <2>'
cp "$labwc_rc" /tmp/rc.xml.before
start_labwc /tmp/labwc-revert.log
map_in_labwc "HEADLESS-1=2 HEADLESS-2=1"
walk_status=$map_status
# What the walk's own reconfiguration logs comes before the mark.
sleep 1
mark=$(wc -l </tmp/labwc-revert.log)
revert_status=0
as_user env LABWC_PID="$(pgrep -n -u tester -x labwc)" WAYLAND_DISPLAY="$labwc_display" XDG_CURRENT_DESKTOP=labwc:wlroots \
  timeout 60 map-touchscreens --revert >/tmp/revert.out 2>/tmp/revert.err || revert_status=$?
log_says /tmp/labwc-revert.log 'map touch to output' 10 || :
sleep 1
tail -n +"$((mark + 1))" /tmp/labwc-revert.log >/tmp/labwc-after.log
if [ "$walk_status" -ne 0 ] || [ "$revert_status" -ne 0 ]; then
  fail $scenario "walk: status $walk_status, $(cat /tmp/map.err); --revert: status $revert_status, $(cat /tmp/revert.err)"
elif ! cmp -s "$labwc_rc" /tmp/rc.xml.before; then
  fail $scenario "rc.xml holds: $(cat "$labwc_rc")"
elif [ "$(mapped_to 'Alpha Panel')" != HEADLESS-1 ] || [ "$(mapped_to 'Bar & Co "Touch" <2>')" != HEADLESS-2 ]; then
  fail $scenario "labwc's log after --revert: $(grep 'touch' /tmp/labwc-after.log | tr '\n' '|')"
else
  pass $scenario
fi
stop_labwc
remove_panels

# The walk's prompt fills the output it names, and only that one.
start_labwc /tmp/labwc-prompt.log
start_prompt HEADLESS-2 WAYLAND_DISPLAY="$labwc_display"
expect_prompt_on_headless labwc_shows_the_prompt_on_its_output HEADLESS-2 HEADLESS-1 "$labwc_display"
stop_labwc

# udev's WL_OUTPUT alone: labwc, on wlroots 0.18, never reads it.
scenario=labwc_ignores_wl_output_from_udev
make_wl_output_panel
start_labwc /tmp/labwc-after.log
if [ "$(mapped_to 'Gamma Panel')" != unknown ]; then
  fail $scenario "labwc maps a device by WL_OUTPUT now ($(mapped_to 'Gamma Panel')): update docs/desktops.md"
else
  pass $scenario
fi
stop_labwc
remove_wl_output_panel

scenario=labwc_identical_panels_refused
make_panels 0104 'Twin Panel' 0104 'Twin Panel'
cp "$labwc_rc" /tmp/rc.xml.before
start_labwc /tmp/labwc-twins.log
map_in_labwc ""
expect_identical_panels_refused $scenario labwc "$labwc_rc" /tmp/rc.xml.before
stop_labwc
remove_panels

# Calibrated with labwc running: the matrix goes into rc.xml (labwc reads
# it again at once), and touch-where, full screen on HEADLESS-1, gets each
# touch where it is made.
scenario=labwc_keeps_the_calibration_and_touches_land_under_the_finger
as_user tee "$labwc_rc" >/dev/null <<'EOF_RC'
<?xml version="1.0"?>
<labwc_config>
  <libinput>
    <device category="touch"><sendEventsMode>yes</sendEventsMode></device>
  </libinput>
</labwc_config>
EOF_RC
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_labwc /tmp/labwc-calibrate.log
size=$(as_user env WAYLAND_DISPLAY="$labwc_display" wlr-randr --json |
  jq -r '.[] | select(.name == "HEADLESS-1") | .modes[] | select(.current) | "\(.width) \(.height)"')
distortion="-1.02 0 1.01 0 0.97 0.02"
# labwc --reconfigure signals LABWC_PID: labwc's own, not its starter's.
calibrate_as_user "$distortion" LABWC_PID="$(pgrep -n -u tester -x labwc)" WAYLAND_DISPLAY="$labwc_display" \
  XDG_CURRENT_DESKTOP=labwc:wlroots
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif [ "$(xmlstarlet sel -t -v "//device[category = 'Resistive Panel']/calibrationMatrix" "$labwc_rc")" != "$(cut -f 4 /tmp/map.out)" ]; then
  fail $scenario "printed $(cut -f 4 /tmp/map.out); rc.xml: $(cat "$labwc_rc")"
elif ! log_says /tmp/labwc-calibrate.log 'calibration matrix configured'; then
  fail $scenario "labwc never said 'calibration matrix configured'"
else
  calibration_output=HEADLESS-1
  expect_touches_land_where $scenario "$distortion" WAYLAND_DISPLAY="$labwc_display"
fi
stop_labwc
remove_panels

# The settings app, operated by touches alone (settings-app.sh).
# shellcheck disable=SC1091  # copied in beside this file
. /rig/settings-app.sh
start_labwc /tmp/labwc-app.log
app_scenarios labwc "HEADLESS-1 HEADLESS-2" WAYLAND_DISPLAY="$labwc_display" LABWC_PID="$(pgrep -n -u tester -x labwc)" \
  XDG_CURRENT_DESKTOP=labwc:wlroots
stop_labwc
