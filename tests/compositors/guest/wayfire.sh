# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# Wayfire on wlroots' headless backend with libinput: two outputs, HEADLESS-1
# and HEADLESS-2. Its debug log says "Mapping input NAME to output OUTPUT."
# for every device each time it maps them: at its start, and when a device
# or an output is added.
#
# Wayfire draws with GLES2 alone, here Mesa's software renderer, whose
# buffers are the kernel's "dumb" ones: virtio-gpu without 3D refuses those
# on its render node, so Wayfire's outputs stay disabled and show nothing.
# It still maps devices to them, and says so.

wayfire_ini=$user_home/.config/wayfire.ini
# Wayfire 0.10 keys a section on the port too, and draws with any of
# wlroots' renderers: with pixman, its outputs work here (with GLES2,
# wlroots 0.19 wants a render node, where the outputs fail as above and
# Wayfire 0.10 then maps nothing).
# It logs where it maps a device only in the debugging category
# input-devices (named after -d; the binary holds the name).
if wayfire --version | grep -Eq '^(0\.([1-9][0-9])|[1-9][0-9]*)\.'; then
  wayfire_keys_ports=true
  wayfire_renderer="WLR_RENDERER=pixman"
  wayfire_debug="-d input-devices"
else
  wayfire_keys_ports=false
  wayfire_renderer="WLR_RENDERER=gles2 WLR_RENDER_DRM_DEVICE=/dev/dri/card0 WLR_RENDERER_ALLOW_SOFTWARE=1"
  wayfire_debug=-d
fi

start_wayfire() {  # start_wayfire LOG
  # shellcheck disable=SC2086  # the renderer's words, and the debugging's
  start_wayland_compositor "$1" WLR_BACKENDS=headless,libinput WLR_HEADLESS_OUTPUTS=2 $wayfire_renderer wayfire $wayfire_debug
  wayfire_pid=$compositor_pid
  wayfire_display=$compositor_display
}
stop_wayfire() {
  stop "$wayfire_pid"
  stop "$seatd_pid"
}
# Wayfire tells its clients its file in WAYFIRE_CONFIG_FILE.
map_in_wayfire() {  # map_in_wayfire "WANTED" ARGS...
  order=$1
  shift
  map_as_user "$order" WAYFIRE_CONFIG_FILE="$wayfire_ini" WAYLAND_DISPLAY="$wayfire_display" \
    XDG_CURRENT_DESKTOP=Wayfire:wlroots -- "$@"
}
# The output Wayfire last gave the device of that name, from LOG.
wayfire_mapped_to() {  # wayfire_mapped_to LOG NAME
  awk -v prefix="Mapping input $2 to output " '
    index($0, prefix) { output = substr($0, index($0, prefix) + length(prefix)); sub(/\.$/, "", output) }
    END { print output == "" ? "unknown" : output }' "$1"
}

as_user mkdir -p "$user_home/.config"
as_user tee "$wayfire_ini" >/dev/null <<'EOF'
# the tester's own
[core]
vwidth = 2

[input-device:Alpha Panel]
output = HEADLESS-2
EOF

# The panels on ports of their own, as real ones are (uinput devices have
# none): from 0.10 their sections are keyed so.
odd_name='Odd [Panel] & "Touch" <2> a=b'
printf 'SUBSYSTEM=="input", KERNEL=="event*", ATTRS{name}=="%s", ENV{ID_PATH}="platform-rig-panel-%%k"\n' \
  'Alpha Panel' 'Odd *' >/etc/udev/rules.d/60-rig-panel-ports.rules
udevadm control --reload

# Wayfire, started on what a mapping left on the other Debian, maps each
# panel there: 0.10 on 0.9's sections by name, and 0.9 on 0.10's, by port
# and by name. Back on Debian 13, that is all.
if started_on_kept_files wayfire; then
  make_panels 0104 'Alpha Panel' 0107 "$odd_name"
  start_wayfire /tmp/wayfire-upgrade.log
  log_says /tmp/wayfire-upgrade.log 'Mapping input Odd' || true
  sleep 2
  if [ "$(wayfire_mapped_to /tmp/wayfire-upgrade.log 'Alpha Panel')" = HEADLESS-1 ] &&
    [ "$(wayfire_mapped_to /tmp/wayfire-upgrade.log "$odd_name")" = HEADLESS-2 ]; then
    pass "$scenario"
  else
    fail "$scenario" "Wayfire's log: $(grep 'Mapping input' /tmp/wayfire-upgrade.log | tr '\n' '|')"
  fi
  stop_wayfire
  remove_panels
  done_with_kept_files
fi
if back_on_debian_13; then
  rm /etc/udev/rules.d/60-rig-panel-ports.rules
  return 0
fi

# Mapped with Wayfire running, a name with the characters of an ini file's
# syntax in it; Wayfire, started again, maps each from wayfire.ini, whose
# other settings are kept (and from 0.10 the sections by name too, beside
# those by port). (Wayfire re-reads the file at once, but maps devices
# already there only when it starts.)
scenario=wayfire_maps_each_panel_to_its_output
outputs_written=2
! $wayfire_keys_ports || outputs_written=4
make_panels 0104 'Alpha Panel' 0107 "$odd_name"
start_wayfire /tmp/wayfire-mapping.log
map_in_wayfire "HEADLESS-1=1 HEADLESS-2=2"
stop_wayfire
start_wayfire /tmp/wayfire-after.log
log_says /tmp/wayfire-after.log 'Mapping input Odd' || true
sleep 2
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err); Wayfire's errors: $(grep -a '^EE ' /tmp/wayfire-mapping.log | head -n 5 | tr '\n' '|')"
elif [ "$(wayfire_mapped_to /tmp/wayfire-after.log 'Alpha Panel')" != HEADLESS-1 ] ||
  [ "$(wayfire_mapped_to /tmp/wayfire-after.log "$odd_name")" != HEADLESS-2 ]; then
  fail $scenario "Wayfire's log: $(grep -ai 'input\|output' /tmp/wayfire-after.log | tail -n 30 | tr '\n' '|'); wayfire.ini: $(tr '\n' '|' <"$wayfire_ini")"
elif ! grep -qx 'vwidth = 2' "$wayfire_ini" || [ "$(grep -c '^output' "$wayfire_ini")" -ne $outputs_written ]; then
  fail $scenario "wayfire.ini: $(cat "$wayfire_ini")"
else
  pass $scenario
  keep_for_other_debian wayfire "$wayfire_ini"
fi
stop_wayfire
remove_panels

# Identical panels without a port: one name, refused. From Wayfire 0.10,
# which keys a section on the port, identical panels on ports of their own
# (given by a udev rule here: uinput devices have none) get a section
# each, and Wayfire, started again, maps them apart.
scenario=wayfire_identical_panels_refused
make_panels 0104 'Twin Panel' 0104 'Twin Panel'
cp "$wayfire_ini" /tmp/wayfire.ini.before
start_wayfire /tmp/wayfire-twins.log
map_in_wayfire ""
expect_identical_panels_refused $scenario wayfire "$wayfire_ini" /tmp/wayfire.ini.before
stop_wayfire
remove_panels

if $wayfire_keys_ports; then
  scenario=wayfire_maps_identical_panels_apart_by_port
  printf 'SUBSYSTEM=="input", KERNEL=="event*", ATTRS{name}=="Twin Panel", ENV{ID_PATH}="platform-rig-twin-%%k"\n' \
    >/etc/udev/rules.d/60-rig-twin-ports.rules
  udevadm control --reload
  make_panels 0104 'Twin Panel' 0104 'Twin Panel'
  start_wayfire /tmp/wayfire-ports.log
  map_in_wayfire "HEADLESS-1=2 HEADLESS-2=1"
  stop_wayfire
  start_wayfire /tmp/wayfire-ports-after.log
  log_says /tmp/wayfire-ports-after.log 'Mapping input Twin Panel' || true
  sleep 2
  first=$(echo "$panel_nodes" | sed -n 1p)
  second=$(echo "$panel_nodes" | sed -n 2p)
  section_of() { awk -v head="[input-device:platform-rig-twin-${1##*/}]" '$0 == head { getline; print; exit }' "$wayfire_ini"; }
  mapped=$(grep -o 'Mapping input Twin Panel to output [^.]*' /tmp/wayfire-ports-after.log | sort -u | tr '\n' '|')
  if [ "$map_status" -ne 0 ]; then
    fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
  elif [ "$(section_of "$first")" != "output = HEADLESS-2" ] || [ "$(section_of "$second")" != "output = HEADLESS-1" ]; then
    fail $scenario "wayfire.ini: $(cat "$wayfire_ini")"
  elif [ "$mapped" != "Mapping input Twin Panel to output HEADLESS-1|Mapping input Twin Panel to output HEADLESS-2|" ]; then
    fail $scenario "Wayfire's log: $(grep 'Mapping input' /tmp/wayfire-ports-after.log | tr '\n' '|')"
  else
    pass $scenario
  fi
  stop_wayfire
  remove_panels
  rm /etc/udev/rules.d/60-rig-twin-ports.rules
fi
rm /etc/udev/rules.d/60-rig-panel-ports.rules
udevadm control --reload

