# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# Weston on its DRM backend over the two virtio-gpu displays, Virtual-1 and
# Virtual-2, with the two identical USB pens that qemu gives (same name and
# ids, ports 1 and 2); the host touches a pen when the console asks. Its
# log says "associating input device eventN with output NAME (NAME by
# udev)" for a device that udev gave WL_OUTPUT.

# The event node of the pen on a USB port, known by its phys.
pen_node() {  # pen_node PORT
  for device in /sys/class/input/event*/device; do
    [ "$(cat "$device/name")" = "Wacom Penpartner Pen" ] || continue
    case $(cat "$device/phys") in
      *"-$1/input0")
        node=${device%/device}
        echo "/dev/input/${node##*/}" ;;
    esac
  done
}

# map-touchscreens for Weston, as root (its mapping is a udev rule), the
# pens touched in the order given, one per output.
map_pens() {  # map_pens FIRST_PORT SECOND_PORT
  map-touchscreens --desktop weston Virtual-1 Virtual-2 -- "$(pen_node 1)" "$(pen_node 2)" \
    >/tmp/map.out 2>/tmp/map.err &
  map_pid=$!
  previous=""
  for port in "$@"; do
    previous=$(waiting_probe "$previous" "$map_pid") || break
    echo "host: touch port $port"
  done
  map_status=0
  wait "$map_pid" || map_status=$?
}

start_weston() {  # start_weston LOG
  start_seatd
  as_user weston --backend=drm --renderer=pixman --additional-devices=card1 --log="$1" >/dev/null 2>&1 &
  weston_pid=$!
  for port in 1 2; do
    log_says "$1" "associating input device $(basename "$(pen_node $port)") with output" || true
  done
}
stop_weston() {
  stop "$weston_pid"
  stop "$seatd_pid"
}

# The output Weston gave the pen on a port, and how it chose it.
weston_output_of() {  # weston_output_of LOG PORT
  sed -n "s/.*associating input device $(basename "$(pen_node "$2")") with output //p" "$1" | tail -n 1
}

for _ in $(seq 100); do
  [ -n "$(pen_node 1)" ] && [ -n "$(pen_node 2)" ] && break
  sleep 0.1
done

# Weston, started on the rules a mapping left on Debian 13, maps each pen
# there.
if started_on_kept_files weston; then
  start_weston /tmp/weston-upgrade.log
  kept_one=$(weston_output_of /tmp/weston-upgrade.log 1)
  kept_two=$(weston_output_of /tmp/weston-upgrade.log 2)
  stop_weston
  if [ "$kept_one" = "Virtual-1 (Virtual-1 by udev)" ] && [ "$kept_two" = "Virtual-2 (Virtual-2 by udev)" ]; then
    pass "$scenario"
  else
    fail "$scenario" "Weston gave port 1 '$kept_one', port 2 '$kept_two'"
  fi
  done_with_kept_files
fi

scenario=weston_maps_each_identical_pen_to_its_output
map_pens 2 1
start_weston /tmp/weston-first.log
first_two=$(weston_output_of /tmp/weston-first.log 2)
first_one=$(weston_output_of /tmp/weston-first.log 1)
stop_weston
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif [ "$first_two" != "Virtual-1 (Virtual-1 by udev)" ] || [ "$first_one" != "Virtual-2 (Virtual-2 by udev)" ]; then
  fail $scenario "Weston gave port 2 '$first_two', port 1 '$first_one'"
else
  pass $scenario
fi

scenario=weston_follows_a_second_run_that_swaps_them
map_pens 1 2
start_weston /tmp/weston-second.log
second_one=$(weston_output_of /tmp/weston-second.log 1)
second_two=$(weston_output_of /tmp/weston-second.log 2)
stop_weston
rules=$(grep -c WL_OUTPUT /etc/udev/rules.d/70-touchscreen-outputs.rules || true)
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif [ "$rules" -ne 2 ]; then
  fail $scenario "$rules rules after two runs"
elif [ "$second_one" != "Virtual-1 (Virtual-1 by udev)" ] || [ "$second_two" != "Virtual-2 (Virtual-2 by udev)" ]; then
  fail $scenario "Weston gave port 1 '$second_one', port 2 '$second_two'"
else
  pass $scenario
  keep_for_other_debian weston /etc/udev/rules.d/70-touchscreen-outputs.rules
fi

# The walk's prompt fills the output it names, and only that one: qemu's
# display device gpu2 shows Virtual-2.
rm -f "$user_runtime"/wayland-*
start_weston /tmp/weston-prompt.log
weston_display=$(find "$user_runtime" -name 'wayland-*' ! -name '*.lock' | head -n 1)
start_prompt Virtual-2 WAYLAND_DISPLAY="${weston_display##*/}"
expect_prompt_on_display weston_shows_the_prompt_on_its_output gpu2 gpu1
stop_weston

# Calibrated as the user who sees the screen: the walk's lines with the
# matrix, which root installs (mapping and calibration, both udev rules);
# Weston takes the matrix when the panel is plugged in again, and
# touch-where, full screen on Virtual-1, gets each touch where it is made.
scenario=weston_calibration_installed_by_root_and_touches_land_under_the_finger
# udev gives uinput devices no port; this one gets one, as on USB.
printf 'SUBSYSTEM=="input", ATTRS{name}=="Resistive Panel", ENV{ID_PATH}="platform-rig-resistive"\n' \
  >/etc/udev/rules.d/60-rig-resistive-port.rules
udevadm control --reload
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
rm -f "$user_runtime"/wayland-*
start_weston /tmp/weston-calibrate.log
weston_display=$(find "$user_runtime" -name 'wayland-*' ! -name '*.lock' | head -n 1)
weston_display=${weston_display##*/}
calibration_output=Virtual-1
distortion="1.06 0 -0.03 0 -0.95 0.98"
measure_output WAYLAND_DISPLAY="$weston_display"
calibrate_as_user "$distortion" WAYLAND_DISPLAY="$weston_display" XDG_CURRENT_DESKTOP=weston
map-touchscreens --desktop weston --apply /tmp/map.out >/tmp/apply.out 2>/tmp/apply.err || :
remove_panels
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
property=$(udevadm info --query=property --name="$panel" | sed -n 's/^LIBINPUT_CALIBRATION_MATRIX=//p')
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! grep -q "sudo map-touchscreens --desktop weston --apply FILE" /tmp/map.err; then
  fail $scenario "the user was not told how to install the rules: $(tr '\n' '|' </tmp/map.err)"
elif [ "$(udevadm info --query=property --name="$panel" | sed -n 's/^WL_OUTPUT=//p')" != Virtual-1 ] ||
  ! near_matrix "$property" "$distortion" 0.003; then
  fail $scenario "the panel has $(udevadm info --query=property --name="$panel" | grep -E 'WL_OUTPUT|LIBINPUT_CALIB' | tr '\n' ' '); root's --apply said $(tr '\n' '|' </tmp/apply.err)"
else
  expect_touches_land_where $scenario "$distortion" WAYLAND_DISPLAY="$weston_display"
fi
stop_weston
remove_panels
rm /etc/udev/rules.d/60-rig-resistive-port.rules /etc/udev/rules.d/70-touchscreen-calibration.rules
udevadm control --reload
