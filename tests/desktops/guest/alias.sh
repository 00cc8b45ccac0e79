# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# Aliases for identical panels: touchscreen-alias on its own (a clone with
# every capability of the panel, touches forwarded, the panel silent, the
# clone brought back to the panel's state after dropped events and after
# bursts beyond the kernel's buffer, every frame allowed, clean ends
# and refusals), then map-touchscreens --tell-apart on the two identical
# virtio panels: an alias per port under systemd, back after re-plugging
# and after being killed, mapped by mutter, KWin, sway and labwc, and gone
# with --undo.

alias_program=/usr/libexec/touch-release-probe/touchscreen-alias

# What evdev-describe says of a device, but for what an alias changes.
capabilities() { /rig/evdev-describe "$1" | grep -v -e '^name ' -e '^product ' -e '^phys ' -e '^state '; }

event_devices() {
  set -- /sys/class/input/event*
  echo $#
}

# Starts touchscreen-alias in the background; its node lands in $alias_node.
start_alias() {  # start_alias ARGS...
  "$alias_program" "$@" >/tmp/alias.out 2>/tmp/alias.err &
  alias_pid=$!
  alias_node=""
  for _ in $(seq 100); do
    alias_node=$(head -n 1 /tmp/alias.out)
    [ -n "$alias_node" ] && [ -e "$alias_node" ] && break
    sleep 0.1
  done
  udevadm settle
}

# Runs the probe on NODES in the background, for up to 60 s, and waits
# until it waits; what it printed lands in /tmp/probe.out.
start_probe() {
  timeout 60 touch_release_probe "$@" >/tmp/probe.out 2>&1 &
  probe_pid=$!
  waiting_probe "" >/dev/null
}

scenario=alias_has_every_capability_of_the_panel
panel=$(panel_node 0)
start_alias --product 0abc --port test-port "$panel" "Panel Zero Alias"
if [ -z "$alias_node" ]; then
  fail $scenario "no alias: $(cat /tmp/alias.err)"
elif [ "$(capabilities "$panel")" != "$(capabilities "$alias_node")" ]; then
  fail $scenario "the panel: $(capabilities "$panel" | tr '\n' ';') the alias: $(capabilities "$alias_node" | tr '\n' ';')"
elif ! /rig/evdev-describe "$alias_node" | grep -qx 'name Panel Zero Alias' ||
  ! /rig/evdev-describe "$alias_node" | grep -qx 'product 0abc' ||
  ! /rig/evdev-describe "$alias_node" | grep -qx 'phys touchscreen-alias:test-port'; then
  fail $scenario "the alias: $(/rig/evdev-describe "$alias_node" | head -n 4 | tr '\n' ';')"
else
  pass $scenario
fi

scenario=alias_reports_the_touch_and_the_panel_stays_silent
start_probe "$alias_node"
alias_probe=$(waiting_probe "")
touch_release_probe "$panel" >/tmp/panel-probe.out 2>&1 &
panel_probe=$!
waiting_probe "$alias_probe" >/dev/null
echo "host: touch panel 0"
wait "$probe_pid"
status=$?
sleep 1
if [ "$status" -ne 0 ] || [ "$(cat /tmp/probe.out)" != "$alias_node" ]; then
  fail $scenario "the probe on the alias: status $status, printed $(cat /tmp/probe.out)"
elif ! kill -0 "$panel_probe" 2>/dev/null; then
  fail $scenario "the grabbed panel reported the touch: $(cat /tmp/panel-probe.out)"
else
  pass $scenario
fi
stop "$panel_probe"

scenario=alias_refuses_a_second_alias_and_bad_arguments
before=$(event_devices)
refusals=""
while IFS='|' read -r device name says; do
  status=0
  "$alias_program" "$device" "$name" >/dev/null 2>/tmp/refused.err || status=$?
  if [ "$status" -eq 0 ] || ! grep -q "$says" /tmp/refused.err || [ "$(wc -l </tmp/refused.err)" -ne 1 ]; then
    refusals="$refusals [$device '$name': status $status, said $(cat /tmp/refused.err)]"
  fi
done <<EOF
$panel|Second Alias|grabbed already
$(pen_node 1)|Pen Alias|not a touchscreen
/dev/input/event99|Ghost|cannot open
$panel||the name is empty
$panel|$(printf '%080d' 0)|the kernel keeps at most 79
$panel|$(printf 'Two\tWords')|control character
EOF
if [ -n "$refusals" ]; then
  fail $scenario "$refusals"
elif [ "$(event_devices)" -ne "$before" ]; then
  fail $scenario "$before event devices before, $(event_devices) after"
else
  pass $scenario
fi

scenario=alias_ends_on_sigterm_and_lets_go_of_the_panel
kill -TERM "$alias_pid"
status=0
wait "$alias_pid" || status=$?
udevadm settle
start_probe "$panel"
echo "host: touch panel 0"
wait "$probe_pid"
probe_status=$?
if [ "$status" -ne 0 ]; then
  fail $scenario "status $status, said $(cat /tmp/alias.err)"
elif [ -e "$alias_node" ] && /rig/evdev-describe "$alias_node" | grep -q 'Panel Zero Alias'; then
  fail $scenario "the alias $alias_node is still there"
elif [ "$probe_status" -ne 0 ] || [ "$(cat /tmp/probe.out)" != "$panel" ]; then
  fail $scenario "the panel, let go, did not report a touch: $(cat /tmp/probe.out)"
else
  pass $scenario
fi

scenario=alias_is_brought_to_the_panels_state_after_dropped_events
make_panels 0106 'Storm Panel'
start_alias "$panel_nodes" "Storm Alias"
kill -STOP "$alias_pid"
echo "storm 1" >&7
sleep 3
kill -CONT "$alias_pid"
sleep 2
state=$(/rig/evdev-describe "$alias_node" | grep '^state ' || true)
if [ -n "$state" ]; then
  fail $scenario "the alias is left with: $state"
elif [ -n "$(/rig/evdev-describe "$panel_nodes" | grep '^state ' || true)" ]; then
  fail $scenario "the panel itself is not at rest"
else
  pass $scenario
fi

scenario=alias_costs_no_cpu_while_waiting
ticks_before=$(awk '{ print $14 + $15 }' "/proc/$alias_pid/stat")
sleep 5
ticks_after=$(awk '{ print $14 + $15 }' "/proc/$alias_pid/stat")
if [ $((ticks_after - ticks_before)) -gt 2 ]; then
  fail $scenario "$((ticks_after - ticks_before)) ticks in 5 s"
else
  pass $scenario
fi

scenario=alias_ends_when_the_panel_is_unplugged
remove_panels
status=0
for _ in $(seq 100); do kill -0 "$alias_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$alias_pid" 2>/dev/null; then
  fail $scenario "still running"
  stop "$alias_pid"
else
  wait "$alias_pid" || status=$?
  udevadm settle
  if [ "$status" -ne 0 ]; then
    fail $scenario "status $status, said $(cat /tmp/alias.err)"
  elif /rig/evdev-describe "$alias_node" 2>/dev/null | grep -q 'Storm Alias'; then
    fail $scenario "the alias is still there"
  else
    pass $scenario
  fi
fi

# /proc/PID/io counts the read and write calls: a frame costs the alias
# one write, and a read brings one frame or more.
scenario=alias_reads_and_writes_once_per_frame
make_panels 0108 'Counted Panel'
start_alias "$panel_nodes" "Counted Alias"
calls() { awk '$1 == "syscr:" { r = $2 } $1 == "syscw:" { w = $2 } END { print r, w }' "/proc/$alias_pid/io"; }
before=$(calls)
for _ in 1 2 3 4 5 6 7 8 9 10; do
  lift 1
  sleep 0.2
done
sleep 1
after=$(calls)
reads=$((${after% *} - ${before% *}))
writes=$((${after#* } - ${before#* }))
echo "alias: 20 frames forwarded with $reads reads and $writes writes"
if [ "$writes" -ne 20 ] || [ "$reads" -lt 1 ] || [ "$reads" -gt 20 ]; then
  fail $scenario "20 frames took $reads reads and $writes writes"
else
  pass $scenario
fi
stop "$alias_pid"
remove_panels

scenario=alias_forwards_a_ten_finger_frame_whole
make_panels 0109m 'Ten Panel'
start_alias "$panel_nodes" "Ten Alias"
echo "ten 1" >&7
sleep 1
contacts=$(/rig/evdev-describe "$alias_node" | grep -c '^state slot ' || true)
panel_state=$(/rig/evdev-describe "$panel_nodes" | grep '^state ' || true)
alias_state=$(/rig/evdev-describe "$alias_node" | grep '^state ' || true)
echo "up 1" >&7
sleep 1
left=$(/rig/evdev-describe "$alias_node" | grep '^state ' || true)
if [ "$contacts" -ne 10 ] || [ "$alias_state" != "$panel_state" ]; then
  fail $scenario "the panel: $(echo "$panel_state" | tr '\n' ';') the alias: $(echo "$alias_state" | tr '\n' ';')"
elif [ -n "$left" ]; then
  fail $scenario "after the lift, the alias is left with: $left"
else
  pass $scenario
fi
stop "$alias_pid"
remove_panels

# Bursts of 5,000 frames, beyond what the kernel keeps for a reader that
# sleeps: three fingers moving, lifted half way and put down in three
# other slots. The alias, stopped through each, is at the panel's state a
# second after it goes on, with no event from the panel meanwhile; a
# reader of the alias, stopped through one, finds every frame allowed by
# the multi-touch protocol (frame-check); and an alias started again while
# the fingers are down begins them with their tracking ids. What it costs
# is printed.
state_of() { /rig/evdev-describe "$1" | grep '^state ' || :; }
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
same_state_or_why() {  # same_state_or_why WHEN: says why not, if not
  [ "$(state_of "$alias_node")" = "$(state_of "$panel_nodes")" ] && return 0
  echo "$1, the panel: $(state_of "$panel_nodes" | tr '\n' ';') the alias: $(state_of "$alias_node" | tr '\n' ';')"
}
start_checker() {
  /rig/frame-check "$alias_node" >/tmp/frame-check.out 2>&1 &
  checker_pid=$!
  sleep 0.5
}
# Ends the checker; its tally and its first problems land in $said. Run
# in this shell, not in a $(...): only here can it wait for the checker
# to have printed.
checker_said() {
  stop "$checker_pid"
  said=$(tr '\n' ';' </tmp/frame-check.out)
  [ -n "$said" ] || said="the checker printed nothing"
}
make_panels 010am 'Burst Panel'
start_alias "$panel_nodes" "Burst Alias"
start_checker

scenario=alias_reaches_the_panels_state_after_each_burst_it_slept_through
why=""
for burst in 1 2 3; do
  before=$(calls)
  kill -STOP "$alias_pid"
  lift "burst 1"
  sleep 2
  kill -CONT "$alias_pid"
  sleep 1
  after=$(calls)
  writes=$((${after#* } - ${before#* }))
  echo "figure: alias, stopped through burst $burst of 5000 frames: $((${after% *} - ${before% *})) reads and $writes writes after"
  if [ "$writes" -ge 5000 ]; then
    why="burst $burst reached the alias whole: the kernel dropped nothing"
    break
  fi
  why=$(same_state_or_why "after burst $burst") || break
done
if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi

scenario=alias_frames_stay_whole_for_a_reader_that_slept_through_a_burst
before=$(calls)
ticks=$(ticks_of "$alias_pid")
kill -STOP "$checker_pid"
lift "burst 1"
sleep 2
kill -CONT "$checker_pid"
sleep 1
after=$(calls)
ticks=$(($(ticks_of "$alias_pid") - ticks))
writes=$((${after#* } - ${before#* }))
echo "figure: alias, running through a burst of 5000 frames: $((${after% *} - ${before% *})) reads, $writes writes, $ticks ticks of CPU ($((ticks * 10000 / 5000)) ms per 1,000 of the panel's frames)"
why=$(same_state_or_why "after the burst") || :
checker_said
echo "figure: frame-check on the alias: $said"
case $said in
  *"problems 0;"*) if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi ;;
  *) fail $scenario "frame-check: $said" ;;
esac

scenario=alias_started_on_a_touched_panel_begins_its_contacts
kill -KILL "$alias_pid"
wait "$alias_pid" 2>/dev/null || :
udevadm settle
start_alias "$panel_nodes" "Burst Alias"
start_checker
lift "burst 1"
sleep 2
why=$(same_state_or_why "started again, after a burst") || :
checker_said
case $said in
  *"problems 0;"*) if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi ;;
  *) fail $scenario "frame-check: $said" ;;
esac
stop "$alias_pid"
remove_panels

# The system's aliases, for the two identical virtio panels.
aliases_now() { for port in 0000:00:10.0 0000:00:11.0; do alias_on_port_node "pci-$port"; done; }
alias_on_port_node() {
  for event in /sys/class/input/event*; do
    [ "$(cat "$event/device/phys" 2>/dev/null)" = "touchscreen-alias:$1" ] && echo "/dev/input/${event##*/}"
  done
}

scenario=tell_apart_makes_an_alias_per_port
status=0
map-touchscreens --tell-apart >/tmp/tell.out 2>/tmp/tell.err || status=$?
aliases=$(aliases_now)
if [ "$status" -ne 0 ]; then
  fail $scenario "status $status, said $(cat /tmp/tell.err)"
elif [ "$(wc -l </tmp/tell.out)" -ne 2 ] || [ "$(echo "$aliases" | grep -c .)" -ne 2 ]; then
  fail $scenario "printed $(cat /tmp/tell.out); aliases: $aliases"
elif ! grep -q "	QEMU Virtio MultiTouch (pci 0000:00:10.0)$" /tmp/tell.out ||
  ! grep -q "	QEMU Virtio MultiTouch (pci 0000:00:11.0)$" /tmp/tell.out; then
  fail $scenario "printed $(cat /tmp/tell.out)"
elif [ "$(udevadm info --query=property --name="$(panel_node 0)" | sed -n 's/^LIBINPUT_IGNORE_DEVICE=//p')" != 1 ]; then
  fail $scenario "the panel is not hidden from libinput"
else
  pass $scenario
fi

scenario=tell_apart_alias_comes_back_after_each_replug
problems=""
first=$(grep 'pci 0000:00:10.0' /tmp/tell.out | cut -f 1,3)
for round in 1 2 3 4 5; do
  unplug_panel 0 || :
  for _ in $(seq 100); do [ -z "$(alias_on_port_node pci-0000:00:10.0)" ] && break; sleep 0.1; done
  [ -z "$(alias_on_port_node pci-0000:00:10.0)" ] || problems="$problems [round $round: the alias outlived its panel]"
  echo "host: plug panel 0"
  node=""
  for _ in $(seq 300); do node=$(alias_on_port_node pci-0000:00:10.0); [ -n "$node" ] && break; sleep 0.1; done
  udevadm settle
  if [ -z "$node" ]; then
    problems="$problems [round $round: no alias]"
  else
    key=$(sh -c '. /usr/share/touch-release-probe/devices.sh; stable_key "$1"' sh "$node")
    now="$key	$(cat "/sys/class/input/${node##*/}/device/name")"
    [ "$now" = "$first" ] || problems="$problems [round $round: '$now', not '$first']"
  fi
done
failed_units=$(systemctl --failed --no-legend | grep touchscreen-alias || true)
if [ -n "$problems" ] || [ -n "$failed_units" ]; then
  fail $scenario "$problems $failed_units"
else
  pass $scenario
fi

scenario=tell_apart_alias_restarted_after_sigkill
unit=$(grep -l '^PORT=pci-0000:00:11.0$' /etc/touch-release-probe/aliases/*.conf)
unit=touchscreen-alias@$(basename "$unit" .conf).service
systemctl kill --signal=SIGKILL "$unit"
for _ in $(seq 100); do [ -z "$(alias_on_port_node pci-0000:00:11.0)" ] && break; sleep 0.1; done
node=""
for _ in $(seq 100); do node=$(alias_on_port_node pci-0000:00:11.0); [ -n "$node" ] && break; sleep 0.1; done
udevadm settle
if [ -z "$node" ]; then
  fail $scenario "no alias after the kill: $(systemctl status "$unit" | tail -n 5)"
else
  start_probe "$node"
  echo "host: touch panel 1"
  wait "$probe_pid"
  if [ "$(cat /tmp/probe.out)" != "$node" ]; then
    fail $scenario "the probe on the new alias printed $(cat /tmp/probe.out)"
  else
    pass $scenario
  fi
fi

# qemu's panels report multi-touch axes alone, and udev marks them
# ID_INPUT_MOUSE as well as ID_INPUT_TOUCHSCREEN: libinput then gives them
# the pointer capability, and mutter 48 takes such a device for a pointer
# (determine_device_type), which it never maps to an output. Panels that
# also report ABS_X and ABS_Y are touchscreens alone; here, for mutter,
# these are made so too.
scenario=gnome_mutter_maps_each_alias_of_identical_panels
printf 'SUBSYSTEM=="input", ATTRS{name}=="QEMU Virtio MultiTouch*", ENV{ID_INPUT_MOUSE}=""\n' \
  >/etc/udev/rules.d/62-test-touchscreens-alone.rules
udevadm control --reload
udevadm trigger --action=change --subsystem-match=input
udevadm settle
alias0=$(alias_on_port_node pci-0000:00:10.0)
alias1=$(alias_on_port_node pci-0000:00:11.0)
start_mutter
map_in_session "Virtual-1=panel:1 Virtual-2=panel:0" Virtual-1 Virtual-2
if ! expect_walk $scenario mutter_output_of "Virtual-1=$alias1" "Virtual-2=$alias0"; then
  for node in "$alias0" "$alias1"; do
    ids="$(cat "/sys/class/input/${node##*/}/device/id/vendor"):$(cat "/sys/class/input/${node##*/}/device/id/product")"
    echo "  $node ($ids): $(in_session gsettings get "org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/$ids/" output)"
    udevadm info --query=property --name="$node" | sed 's/^/    /'
  done
  grep -i -e touch -e 'input' /tmp/session.log | tail -n 20 | sed 's/^/  mutter: /'
fi
stop_session
rm /etc/udev/rules.d/62-test-touchscreens-alone.rules
udevadm control --reload
udevadm trigger --action=change --subsystem-match=input
udevadm settle

scenario=kde_kwin_maps_each_alias_of_identical_panels
start_kwin
map_in_session "Virtual-1=panel:0 Virtual-2=panel:1" Virtual-1 Virtual-2
expect_walk $scenario kwin_output_of "Virtual-1=$alias0" "Virtual-2=$alias1" || :
stop_session

# sway and labwc on wlroots' headless backend with libinput (outputs
# HEADLESS-1, HEADLESS-2), each as the user's login session; their debug
# logs say where each touchscreen went.
start_wlroots() {  # start_wlroots COMPOSITOR; its log is /tmp/session.log
  : >/tmp/session.log
  start_session "$1" /usr/bin/env WLR_BACKENDS=headless,libinput WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman "$1" -d
  wlroots_display=""
  sway_socket=""
  for _ in $(seq 600); do
    wlroots_display=$(find "$user_runtime" -name 'wayland-*' ! -name '*.lock' 2>/dev/null | head -n 1)
    sway_socket=$(find "$user_runtime" -name 'sway-ipc.*.sock' 2>/dev/null | head -n 1)
    [ -n "$wlroots_display" ] && { [ "$1" != sway ] || [ -n "$sway_socket" ]; } && break
    sleep 0.1
  done
  wlroots_display=${wlroots_display##*/}
  wlroots_pid=$(systemctl show --property=MainPID --value rig-session.service)
  log_says /tmp/session.log 'to output HEADLESS' || true
}
stop_wlroots() { stop_session; }

scenario=sway_maps_each_alias_of_identical_panels
as_user mkdir -p "$user_home/.config/sway"
printf 'include ~/.config/sway/config.d/*\n' | as_user tee "$user_home/.config/sway/config" >/dev/null
start_wlroots sway
map_as_user "HEADLESS-1=panel:1 HEADLESS-2=panel:0" SWAYSOCK="$sway_socket" \
  WAYLAND_DISPLAY="$wlroots_display" XDG_CURRENT_DESKTOP=sway -- HEADLESS-1 HEADLESS-2
stop_wlroots
start_wlroots sway
if [ "$map_status" -ne 0 ]; then
  fail $scenario "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
elif ! log_says /tmp/session.log 'Mapping input device [^ ]*_\(pci_0000:00:11\.0\) to output HEADLESS-1$' ||
  ! log_says /tmp/session.log 'Mapping input device [^ ]*_\(pci_0000:00:10\.0\) to output HEADLESS-2$'; then
  fail $scenario "sway's log: $(grep -i 'mapping input' /tmp/session.log | tr '\n' '|')"
else
  pass $scenario
fi

# Calibrations for the two aliases (the walk's lines with a matrix each,
# applied in the running sway): each alias has its own.
scenario=sway_calibrates_each_alias_of_identical_panels_on_its_own
awk -F '\t' 'BEGIN { m[1] = "0 1 0 1 0 0"; m[2] = "-1 0 1 0 1 0" } { print $0 "\t" m[NR] }' /tmp/map.out \
  >/tmp/calibrated-aliases
chmod 644 /tmp/calibrated-aliases
as_user env SWAYSOCK="$sway_socket" XDG_CURRENT_DESKTOP=sway map-touchscreens --apply /tmp/calibrated-aliases \
  >/tmp/apply.out 2>/tmp/apply.err || :
# The matrix of the alias whose name ends in "(PORT)".
sway_matrix_of() {  # sway_matrix_of PORT
  sway_matrix_where ".type == \"touch\" and (.name | endswith(\"($1)\"))"
}
if [ "$(sway_matrix_of 'pci 0000:00:11.0')" != "0.0 1.0 0.0 1.0 0.0 0.0" ] ||
  [ "$(sway_matrix_of 'pci 0000:00:10.0')" != "-1.0 0.0 1.0 0.0 1.0 0.0" ]; then
  fail $scenario "sway has $(sway_matrix_of 'pci 0000:00:11.0') and $(sway_matrix_of 'pci 0000:00:10.0'); said $(tr '\n' '|' </tmp/apply.err)"
else
  pass $scenario
fi
stop_wlroots

# As a udev rule (where a desktop has no setting of its own), a calibration
# reaches an alias when its service starts it again, which the run does.
scenario=udev_calibration_reaches_each_alias_at_once
sed 's/^HEADLESS-/Virtual-/' /tmp/calibrated-aliases >/tmp/calibrated-aliases-drm
map-touchscreens --desktop weston --apply /tmp/calibrated-aliases-drm >/tmp/apply.out 2>/tmp/apply.err || :
udevadm settle
calibration_of() {  # calibration_of PORT: the udev matrix of the alias on it
  udevadm info --query=property --name="$(alias_on_port_node "$1")" | sed -n 's/^LIBINPUT_CALIBRATION_MATRIX=//p'
}
if [ "$(calibration_of pci-0000:00:11.0)" != "0 1 0 1 0 0" ] || [ "$(calibration_of pci-0000:00:10.0)" != "-1 0 1 0 1 0" ]; then
  fail $scenario "the aliases have '$(calibration_of pci-0000:00:11.0)' and '$(calibration_of pci-0000:00:10.0)'; said $(tr '\n' '|' </tmp/apply.err)"
elif [ "$(grep -c 'the alias was started again, as a new device' /tmp/apply.err)" -ne 2 ]; then
  fail $scenario "said $(tr '\n' '|' </tmp/apply.err)"
else
  pass $scenario
fi
rm -f /etc/udev/rules.d/70-touchscreen-calibration.rules /etc/udev/rules.d/70-touchscreen-outputs.rules
udevadm control --reload

scenario=labwc_maps_each_alias_of_identical_panels
as_user mkdir -p "$user_home/.config/labwc"
printf '<?xml version="1.0"?>\n<labwc_config/>\n' | as_user tee "$user_home/.config/labwc/rc.xml" >/dev/null
start_wlroots labwc
map_as_user "HEADLESS-1=panel:0 HEADLESS-2=panel:1" LABWC_PID="$wlroots_pid" \
  WAYLAND_DISPLAY="$wlroots_display" XDG_CURRENT_DESKTOP=labwc:wlroots -- HEADLESS-1 HEADLESS-2
stop_wlroots
start_wlroots labwc
# labwc logs the name it looks for, then the output it maps that device to.
labwc_mapped_to() {  # labwc_mapped_to NAME
  awk -v name="$1" '
    index($0, "find touch configuration for " name) { looking = 1; next }
    looking && /map touch to output/ { sub(/.*map touch to output /, ""); print; exit }' /tmp/session.log
}
if expect_walk $scenario labwc_mapped_to "HEADLESS-1=QEMU Virtio MultiTouch (pci 0000:00:10.0)" \
  "HEADLESS-2=QEMU Virtio MultiTouch (pci 0000:00:11.0)"; then
  # The walk as the user saw it, for the README.
  sed 's/^/walk: /' /tmp/tell.out /tmp/map.err /tmp/map.out
else
  grep touch /tmp/session.log | sed 's/^/  labwc: /'
fi
stop_wlroots

scenario=tell_apart_undo_gives_the_panels_back
status=0
map-touchscreens --tell-apart --undo >/tmp/tell.out 2>/tmp/tell.err || status=$?
if [ "$status" -ne 0 ]; then
  fail $scenario "status $status, said $(cat /tmp/tell.err)"
elif [ -n "$(aliases_now)" ]; then
  fail $scenario "aliases left: $(aliases_now)"
elif udevadm info --query=property --name="$(panel_node 0)" | grep -q LIBINPUT_IGNORE_DEVICE; then
  fail $scenario "the panel is still hidden from libinput"
else
  start_probe "$(panel_node 0)"
  echo "host: touch panel 0"
  wait "$probe_pid"
  if [ "$(cat /tmp/probe.out)" != "$(panel_node 0)" ]; then
    fail $scenario "the panel did not report a touch: $(cat /tmp/probe.out)"
  else
    pass $scenario
  fi
fi

# A dual-screen laptop: two panels of one model, each one HID device with
# a touch and a pen, on ports of their own (as two i2c-HID panels at two
# addresses). --tell-apart gives each of the four devices an alias; a
# walk in sway, touched with each panel's finger, maps each panel's touch
# and pen to that panel's output, and each pen's tip lands there.
printf 'SUBSYSTEM=="input", ATTRS{phys}=="rig-hid-%s", ENV{ID_PATH}="platform-rig-i2c-001%s"\n' 1 0 2 1 \
  >/etc/udev/rules.d/59-rig-twin-ports.rules
# udev links a touch screen with no class by its path only on a USB,
# platform or i2c bus (60-persistent-input.rules), which uhid's is not:
# the link an i2c-HID panel's touch has, after udev's own rules.
printf 'SUBSYSTEM=="input", KERNEL=="event*", ATTRS{phys}=="rig-hid-%s", ENV{ID_INPUT_TOUCHSCREEN}=="1", SYMLINK+="input/by-path/platform-rig-i2c-001%s-event"\n' \
  1 0 2 1 >/etc/udev/rules.d/60-rig-twin-links.rules
udevadm control --reload
make_panels 010ah 'Twin Pen Panel' 010ah 'Twin Pen Panel'
twin_devices=""
for n in 1 2; do
  for suffix in "" " Stylus"; do twin_devices="$twin_devices $(named_node "Twin Pen Panel$suffix" "rig-hid-$n")"; done
done
# The alias of the device named NAME on the twin panel on i2c address ADDRESS.
twin_alias() {  # twin_alias NAME ADDRESS
  named_node "$1 (i2c $2)" "touchscreen-alias:platform-rig-i2c-$2"
}

scenario=tell_apart_makes_an_alias_for_each_device_of_two_panels_with_pens
status=0
# shellcheck disable=SC2086  # device nodes
map-touchscreens --tell-apart -- $twin_devices >/tmp/tell.out 2>/tmp/tell.err || status=$?
twin_aliases=""
for address in 0010 0011; do
  for name in 'Twin Pen Panel' 'Twin Pen Panel Stylus'; do twin_aliases="$twin_aliases $(twin_alias "$name" $address)"; done
done
# shellcheck disable=SC2086  # device nodes
if [ "$status" -ne 0 ]; then
  fail $scenario "status $status, said $(tr '\n' '|' </tmp/tell.err)"
elif [ "$(wc -l </tmp/tell.out)" -ne 4 ] || [ "$(echo $twin_aliases | wc -w)" -ne 4 ]; then
  fail $scenario "printed $(tr '\n' '|' </tmp/tell.out); aliases: $twin_aliases"
elif [ "$(cut -f 1 /tmp/tell.out | sort -u | wc -l)" -ne 4 ]; then
  fail $scenario "two aliases with one key: $(tr '\n' '|' </tmp/tell.out)"
else
  pass $scenario
fi

scenario=sway_maps_each_panel_s_touch_and_pen_of_a_dual_screen_laptop
start_wlroots sway
# The virtio panels beside them have no aliases now: the walk is given
# the twins' touch aliases, and their pens come with them.
map_as_user "HEADLESS-1=2 HEADLESS-2=1" SWAYSOCK="$sway_socket" WAYLAND_DISPLAY="$wlroots_display" \
  XDG_CURRENT_DESKTOP=sway -- HEADLESS-1 HEADLESS-2 -- "$(twin_alias 'Twin Pen Panel' 0010)" "$(twin_alias 'Twin Pen Panel' 0011)"
stop_wlroots
start_wlroots sway
why=""
[ "$map_status" -eq 0 ] || why="map-touchscreens: status $map_status, said $(tr '\n' '|' </tmp/map.err)"
for device in 'Twin_Pen_Panel_(i2c_0011)|HEADLESS-1' 'Twin_Pen_Panel_Stylus_(i2c_0011)|HEADLESS-1' \
  'Twin_Pen_Panel_(i2c_0010)|HEADLESS-2' 'Twin_Pen_Panel_Stylus_(i2c_0010)|HEADLESS-2'; do
  [ -z "$why" ] || break
  pattern="Mapping input device [0-9]*:[0-9]*:$(printf '%s' "${device%|*}" | sed 's/[().]/\\&/g') to output ${device#*|}\$"
  log_says /tmp/session.log "$pattern" 10 ||
    why="not ${device%|*} to ${device#*|}; sway's log: $(grep -i 'mapping input' /tmp/session.log | tr '\n' '|')"
done
if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi

# Each panel's pen, through its alias, on its panel's output alone.
scenario=sway_puts_each_pen_of_a_dual_screen_laptop_on_its_panel_s_output
calibration_output=HEADLESS-1
why=""
if ! start_touch_where WAYLAND_DISPLAY="$wlroots_display"; then
  why="touch-where never filled HEADLESS-1: $(tr '\n' '|' </tmp/touch-where.log)"
else
  echo "pen 1" >&7
  sleep 2
  [ "$(grep -c '^down' /tmp/touch-where.log)" -eq 0 ] || why="the pen of the panel on HEADLESS-2 landed on HEADLESS-1"
  echo "pen 2" >&7
  log_says /tmp/touch-where.log '^down' 30 || why="${why:+$why; }the pen of the panel on HEADLESS-1 did not land there"
  # In the middle of the output, as the pen touched the middle of its panel.
  landed=$(sed -n 's/^down //p' /tmp/touch-where.log | head -n 1)
  [ -z "$landed" ] || echo "$landed $size" | awk '{ dx = $1 - $3 / 2; dy = $2 - $4 / 2; exit !(dx * dx <= 4 && dy * dy <= 4) }' ||
    why="the pen landed at $landed on an output of $size"
fi
stop "$touch_where_pid"
calibration_output=""
if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi
stop_wlroots

map-touchscreens --tell-apart --undo >/dev/null 2>&1 || :
remove_panels
rm -f /etc/udev/rules.d/59-rig-twin-ports.rules /etc/udev/rules.d/60-rig-twin-links.rules
udevadm control --reload
