# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# What the compositor scenarios share: the tally, an ordinary user (sway
# refuses root) with a fresh seatd, virtual panels to touch, and
# map-touchscreens run as that user while the panels are touched.

passed=0
failed=0
user_home=/home/tester
user_runtime=/run/user/1000
mkdir -p "$user_runtime"
chown tester:tester "$user_runtime"
chmod 700 "$user_runtime"

pass() {
  passed=$((passed + 1))
  echo "PASS $1"
}
fail() {  # fail SCENARIO WHY
  failed=$((failed + 1))
  echo "FAIL $1: $2"
}

# An upgrade, from Debian 13 to unstable, and back: a desktop's scenario
# keeps the files its mapping left (the user's ~/.config, and the
# machine's udev rules where the desktop keeps it there) in /var/tmp/kept,
# which the host reads back; a run on the other Debian, given them under
# /rig/kept (and the Debian they were made on in /rig/kept/from), puts
# them back and starts the desktop on them. Back on Debian 13, a run
# checks only that, for the desktops whose files changed in unstable.
keep_for_other_debian() {  # keep_for_other_debian DESKTOP PATH...
  desktop=$1
  shift
  mkdir -p /var/tmp/kept
  # Paths from /, as they go back.
  for path in "$@"; do printf '%s\n' "${path#/}"; done | tar -C / -cf "/var/tmp/kept/$desktop.tar" -T -
}
kept_from=$(cat /rig/kept/from 2>/dev/null || :)
case $kept_from in
  sid) kept_made_on=unstable kept_debian="Debian unstable" ;;
  *) kept_made_on=debian_13 kept_debian="Debian 13" ;;
esac
back_on_debian_13() { [ "$kept_from" = sid ]; }
# Puts DESKTOP's files from the other Debian back, the user's own
# ~/.config put aside until done_with_kept_files, and names the scenario
# (DESKTOP_keeps_a_mapping_made_on_...); false when this run has none to
# check (Debian 13 alone, or unstable run alone), and a failure of the
# scenario when it should have them.
started_on_kept_files() {  # started_on_kept_files DESKTOP
  scenario=$1_keeps_a_mapping_made_on_$kept_made_on
  [ -d /rig/kept ] || return 1
  if [ ! -f "/rig/kept/$1.tar" ]; then
    fail "$scenario" "the run on $kept_debian kept no files for $1"
    return 1
  fi
  rm -rf /tmp/config.aside
  [ ! -e "$user_home/.config" ] || mv "$user_home/.config" /tmp/config.aside
  tar -C / -xpf "/rig/kept/$1.tar"
  tar -tf "/rig/kept/$1.tar" | grep '^etc/udev/rules.d/.' | sed 's|^|/|' >/tmp/kept-rules || :
  [ ! -s /tmp/kept-rules ] || input_rules_changed
}
# As a boot would: the input devices with the rules as they are now.
input_rules_changed() {
  udevadm control --reload
  udevadm trigger --action=change --subsystem-match=input
  udevadm settle
}
done_with_kept_files() {
  rm -rf "$user_home/.config"
  [ ! -e /tmp/config.aside ] || mv /tmp/config.aside "$user_home/.config"
  if [ -s /tmp/kept-rules ]; then
    xargs rm -f </tmp/kept-rules
    input_rules_changed
  fi
  rm -f /tmp/kept-rules
}

# A step on the console, with the time: where a boot that never ends got to.
note() { echo "note: $(date +%T) $*"; }

# Runs a command as the user, in a session of its own.
as_user() {
  setpriv --reuid=tester --regid=tester --init-groups \
    env HOME=$user_home XDG_RUNTIME_DIR=$user_runtime XDG_CONFIG_HOME=$user_home/.config \
    LIBSEAT_BACKEND=seatd PATH="$PATH" "$@"
}

# Waits until FILE exists, for up to 60 s.
wait_for() {
  for _ in $(seq 600); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# A fresh seatd for each compositor.
start_seatd() {
  rm -f /run/seatd.sock
  seatd -g tester >/tmp/seatd.log 2>&1 &
  seatd_pid=$!
  wait_for /run/seatd.sock
}

# Starts a Wayland compositor as the user, with a fresh seatd; its pid
# lands in $compositor_pid, the name of the display it made in
# $compositor_display (empty when it made none within 60 s).
start_wayland_compositor() {  # start_wayland_compositor LOG ENV=VALUE... COMMAND...
  log=$1
  shift
  start_seatd
  before=$(find "$user_runtime" -name 'wayland-*' ! -name '*.lock')
  as_user env "$@" >"$log" 2>&1 &
  compositor_pid=$!
  compositor_display=""
  for _ in $(seq 600); do
    compositor_display=$(find "$user_runtime" -name 'wayland-*' ! -name '*.lock' | grep -vxF "$before" | head -n 1)
    [ -n "$compositor_display" ] && break
    sleep 0.1
  done
  compositor_display=${compositor_display##*/}
  note "started $*, display '$compositor_display'"
  [ -n "$compositor_display" ] || tail -n 15 "$log" | sed 's/^/note: no display: /'
}

# Stops a process and waits for it.
stop() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# Virtual panels, as PRODUCT NAME pairs; their nodes land in
# $panel_nodes, one per line, and `lift N` lifts a finger from panel N.
make_panels() {
  # The last panels' nodes must not be taken for these: the new process
  # empties the file only once it runs.
  rm -f /tmp/panels.in /tmp/panels.out
  mkfifo /tmp/panels.in
  /rig/panels "$@" </tmp/panels.in >/tmp/panels.out 2>&1 &
  panels_pid=$!
  exec 7>/tmp/panels.in
  for _ in $(seq 300); do
    [ "$( (wc -l </tmp/panels.out) 2>/dev/null || echo 0)" -ge $(($# / 2)) ] && break
    sleep 0.1
  done
  panel_nodes=$(cat /tmp/panels.out)
  udevadm settle
}
# Whether the panels are still there, and what their process said.
panels_said() {
  if kill -0 "$panels_pid" 2>/dev/null; then state=running; else state=ended; fi
  echo "panels $state, said $(tr '\n' '|' </tmp/panels.out)"
}
lift() { echo "$1" >&7; }
remove_panels() {
  exec 7>&-
  stop "$panels_pid"
  udevadm settle
}

# Waits for a touch_release_probe other than PREVIOUS to sleep in its wait,
# and prints its pid; gives up when process WHILE, if given, has ended.
waiting_probe() {  # waiting_probe PREVIOUS [WHILE]
  for _ in $(seq 600); do
    [ -z "${2:-}" ] || kill -0 "$2" 2>/dev/null || return 1
    pid=$(ps -eo pid=,stat=,comm= | awk -v previous="$1" '
      $3 == "touch_release_p" && $2 ~ /^S/ && $1 != previous { print $1; exit }')
    if [ -n "$pid" ]; then
      sleep 0.2
      echo "$pid"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Runs map-touchscreens as the user with ARGS, for up to five minutes; each
# time it asks for the screen of an output to be touched, touches what
# WANTED gives that output ("OUTPUT=N ..."): lifts a finger from virtual
# panel N, or, for "panel:N" or "port:N", asks the host on the console to
# touch qemu's panel N or the pen on USB port N. Its output lands in
# /tmp/map.out and /tmp/map.err, its status in $map_status.
map_as_user() {  # map_as_user "WANTED" ENV=VALUE... -- ARGS...
  wanted=$1
  shift
  environment=""
  while [ "$1" != -- ]; do
    environment="$environment $1"
    shift
  done
  shift
  # shellcheck disable=SC2086  # the words of the environment
  as_user env $environment timeout -k 10 300 map-touchscreens "$@" >/tmp/map.out 2>/tmp/map.err &
  map_pid=$!
  # A walk about to run out of time: what each process waits on, for its
  # failure's report.
  (sleep 290 && ps -eo pid,ppid,pgid,stat,wchan:24,args >"/tmp/map.ps.$map_pid" &&
    sed 's/^/note: ps: /' "/tmp/map.ps.$map_pid") &
  watch_pid=$!
  note "map-touchscreens $*"
  previous=""
  for _ in $wanted; do
    previous=$(waiting_probe "$previous" "$map_pid") || break
    note "touch_release_probe $previous waits"
    output=$(sed -n 's/^Touch the screen that shows \([^ .]*\).*/\1/p' /tmp/map.err | tail -n 1)
    for pair in $wanted; do
      [ "${pair%%=*}" = "$output" ] || continue
      case ${pair#*=} in
        *:*)
          request=${pair#*=}
          echo "host: touch ${request%:*} ${request#*:}" ;;
        *) lift "${pair#*=}" ;;
      esac
    done
  done
  map_status=0
  wait "$map_pid" || map_status=$?
  note "map-touchscreens ended with status $map_status"
  kill "$watch_pid" 2>/dev/null || :
  [ ! -s "/tmp/map.ps.$map_pid" ] || { echo "processes before the time ran out:"; cat "/tmp/map.ps.$map_pid"; } >>/tmp/map.err
}

# Waits for a line matching PATTERN (grep -E) in LOG, for up to 60 s.
log_says() {  # log_says LOG PATTERN [SECONDS]
  for _ in $(seq "$((${3:-60} * 10))"); do
    grep -Eq "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# A panel, "Gamma Panel", to which a udev rule gives WL_OUTPUT=HEADLESS-2,
# and nothing else that names an output; and its removal with the rule.
make_wl_output_panel() {
  printf 'SUBSYSTEM=="input", ATTRS{name}=="Gamma Panel", ENV{WL_OUTPUT}="HEADLESS-2"\n' \
    >/etc/udev/rules.d/60-test-wl-output.rules
  udevadm control --reload
  make_panels 0106 'Gamma Panel'
}
remove_wl_output_panel() {
  remove_panels
  rm /etc/udev/rules.d/60-test-wl-output.rules
  udevadm control --reload
}

# After map-touchscreens ran on two identical panels in DESKTOP: it refused
# them, and FILE is as it was (BEFORE).
expect_identical_panels_refused() {  # expect_identical_panels_refused SCENARIO DESKTOP FILE BEFORE
  if [ "$map_status" -ne 3 ] || ! grep -q "look the same to $2" /tmp/map.err; then
    fail "$1" "status $map_status, said $(cat /tmp/map.err)"
  elif ! cmp -s "$3" "$4"; then
    fail "$1" "$3 changed: $(cat "$3")"
  else
    pass "$1"
  fi
}

# The walk's prompt, as the walk starts it, on OUTPUT, in the session that
# ENV=VALUE... reach, as the user.
start_prompt() {  # start_prompt OUTPUT ENV=VALUE...
  prompt_output=$1
  shift
  # Not through as_user: a function in the background is a subshell, and
  # the signal that ends the prompt must reach the prompt itself.
  setpriv --reuid=tester --regid=tester --init-groups \
    env HOME=$user_home XDG_RUNTIME_DIR=$user_runtime XDG_CONFIG_HOME=$user_home/.config "$@" \
    /usr/libexec/touch-release-probe/touchscreen-prompt "$prompt_output" "Test Monitor" >/tmp/prompt.log 2>&1 &
  prompt_pid=$!
}
# Ends the prompt as the walk does; says why in $prompt_why when it did
# not end well. (Not in a subshell: the prompt is this shell's child.)
end_prompt() {
  prompt_why=""
  if ! kill "$prompt_pid" 2>/dev/null; then
    prompt_why="the prompt was gone before its end: $(cat /tmp/prompt.log)"
    return 1
  fi
  prompt_status=0
  wait "$prompt_pid" || prompt_status=$?
  [ "$prompt_status" -eq 0 ] && return 0
  prompt_why="the prompt ended with status $prompt_status: $(cat /tmp/prompt.log)"
  return 1
}

# The prompt on SHOWN and not on OTHER, two of wlroots' headless outputs,
# in grim's screenshots; kept as /var/tmp/screenshots/SCENARIO.png.
expect_prompt_on_headless() {  # expect_prompt_on_headless SCENARIO SHOWN OTHER WAYLAND_DISPLAY
  # shellcheck disable=SC1091  # copied in beside this file
  . /rig/prompt-screens.sh
  why="no screenshot"
  # GTK takes its time under emulation: look until it is there.
  for _ in $(seq 60); do
    if as_user env WAYLAND_DISPLAY="$4" grim -t ppm -o "$2" - >/tmp/shown.ppm 2>/tmp/grim.err &&
      as_user env WAYLAND_DISPLAY="$4" grim -t ppm -o "$3" - >/tmp/other.ppm 2>>/tmp/grim.err; then
      why=$(prompt_on_one_screen /tmp/shown.ppm /tmp/other.ppm "/var/tmp/screenshots/$1.png") && break
    else
      why="grim: $(cat /tmp/grim.err)"
    fi
    sleep 1
  done
  if [ -n "$why" ]; then
    end_prompt || :
    fail "$1" "$why"
  elif end_prompt; then
    pass "$1"
  else
    fail "$1" "$prompt_why"
  fi
}

# The prompt on a display that qemu shows: the host takes and judges the
# screenshots ("host: screenshot"), looking again for up to SECONDS while
# GTK has not drawn yet, prints that verdict itself and says on ttyS1 when
# it is done. SHOWN and OTHER name the displays as the host knows them.
expect_prompt_on_display() {  # expect_prompt_on_display SCENARIO SHOWN OTHER [SECONDS]
  # In a subshell: the scenarios' shell leads its session, and would take
  # ttyS1 as its terminal, where head, in timeout's process group, would
  # be stopped as a background reader.
  (
    exec 8<>/dev/ttyS1
    stty raw -echo <&8
    echo "host: screenshot $1 $2 $3 ${4:-120}"
    timeout $((${4:-120} + 180)) head -n 1 <&8 >/dev/null
  ) || note "the host never said it judged $1"
  end_prompt || fail "$1_ends_when_told" "$prompt_why"
  # What GTK said, beside the host's judgement of the screenshot.
  [ ! -s /tmp/prompt.log ] || sed "s/^/$1: prompt said: /" /tmp/prompt.log
}

# sway as the user, by default on wlroots' headless backend with libinput:
# two outputs, HEADLESS-1 and HEADLESS-2; or with the backend ENV=VALUE...
# give. Its socket and display land in $sway_socket and $sway_display.
start_sway() {  # start_sway LOG [ENV=VALUE...]
  sway_log=$1
  shift
  [ $# -gt 0 ] || set -- WLR_BACKENDS=headless,libinput WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman
  start_seatd
  as_user env "$@" sway -d >"$sway_log" 2>&1 &
  sway_pid=$!
  sway_socket=""
  for _ in $(seq 600); do
    sway_socket=$(find "$user_runtime" -name 'sway-ipc.*.sock' | head -n 1)
    [ -n "$sway_socket" ] && as_user swaymsg -s "$sway_socket" -t get_outputs >/dev/null 2>&1 && break
    sleep 0.1
  done
  sway_display=$(find "$user_runtime" -name 'wayland-*' ! -name '*.lock' | head -n 1)
  sway_display=${sway_display##*/}
}
stop_sway() {
  stop "$sway_pid"
  stop "$seatd_pid"
  rm -f "$user_runtime"/sway-ipc.*.sock
}

# The calibration matrix sway holds for the first input that FILTER (jq, on
# an entry of get_inputs) selects, as "A B C D E F"; empty for none.
sway_matrix_where() {  # sway_matrix_where FILTER
  as_user swaymsg -s "$sway_socket" -t get_inputs --raw |
    jq -r "[.[] | select($1) | .libinput.calibration_matrix | map(tostring) | join(\" \")][0] // \"\""
}

# The event node of the input device called NAME (on PHYS, where given:
# of panels made alike, make_panels' Nth HID panel is on rig-hid-N).
named_node() {  # named_node NAME [PHYS]
  for event in /sys/class/input/event*; do
    [ "$(cat "$event/device/name")" = "$1" ] || continue
    [ -z "${2:-}" ] || [ "$(cat "$event/device/phys")" = "$2" ] || continue
    echo "/dev/input/${event##*/}"
  done
}

# The raw position at which a panel whose touches come out through D
# (a b c d e f: x' = a x + b y + c, y' = d x + e y + f, in fractions of
# the output) must be touched to land at X, Y of the layout, on the output
# of BOX; the panel's raw axes start at X0 and Y0 and span X_SPAN and
# Y_SPAN.
raw_through() {  # raw_through X Y "BOX_X BOX_Y BOX_WIDTH BOX_HEIGHT" "D" "X0 X_SPAN Y0 Y_SPAN"
  echo "$1 $2 $3 $4 $5" | awk '{
    tx = ($1 - $3) / $5 - $9; ty = ($2 - $4) / $6 - $12; det = $7 * $11 - $8 * $10
    u = ($11 * tx - $8 * ty) / det; v = ($7 * ty - $10 * tx) / det
    printf "%d %d", int($13 + u * $14 + 0.5), int($15 + v * $16 + 0.5) }'
}
# Passes when MATRIX (six numbers) is within TOLERANCE (0.005) of WANTED.
near_matrix() {  # near_matrix MATRIX WANTED [TOLERANCE]
  awk -v got="$1" -v want="$2" -v within="${3:-0.005}" 'BEGIN { n = split(got, g, " "); split(want, w, " ")
    if (n != 6) exit 1
    for (i = 1; i <= 6; i++) if (g[i] - w[i] > within || w[i] - g[i] > within) exit 1 }'
}

# Touches panel 1 where distortion D reports the point $target_x,
# $target_y of an output of $size ("WIDTH HEIGHT"): with $touch_verb, "at"
# for a finger or "penat" for a HID panel's pen, on raw axes $touch_axes,
# by default a resistive panel's (x from 200 to 3895, y from 100 to 2147).
touch_verb="at"
touch_axes="200 3696 100 2048"
hid_range="0 4095 0 4095"  # a HID panel's axes (make_panels NNNNh)
touch_target() {  # touch_target "D"
  echo "$touch_verb 1 $(raw_through "$target_x" "$target_y" "0 0 $size" "$1" "$touch_axes")" >&7
}

# Waits for the walk to show target N; its pixels land in $target_x and
# $target_y. Fails when the walk ends first, or after 60 s.
wait_for_target() {  # wait_for_target N [NTH_TIME]
  for _ in $(seq 600); do
    line=$(grep -a "^${calibration_output:-HEADLESS-1}: target $1 of 5 at " "$walk_said" | sed -n "${2:-1}p")
    if [ -n "$line" ]; then
      target_x=${line##* at }
      target_y=${target_x#*,}
      target_x=${target_x%,*}
      return 0
    fi
    kill -0 "$walk_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "  no target $1; the walk said: $(tr -cd '[:print:]\n' <"$walk_said" | tr '\n' '|')"
  return 1
}

# Touches all five targets as a panel with distortion D reports them.
touch_all() {  # touch_all "D" [NTH_TIME]
  for n in 1 2 3 4 5; do
    wait_for_target $n "${2:-1}" || return 1
    touch_target "$1"
  done
}

# Runs map-touchscreens --calibrate on HEADLESS-1 (or $calibration_output)
# as the user, in the session that ENV=VALUE... reach, touching panel 1
# (distortion D, on an output of $size) for the walk and at each target,
# then, where $pen_distortion is set, at each target with its pen; its
# output lands in /tmp/map.out and /tmp/map.err, its status in $map_status.
calibrate_as_user() {  # calibrate_as_user D ENV=VALUE...
  distortion=$1
  shift
  # Without the output's size, no target can be touched (the panels would
  # end at a touch that is not a number).
  if [ -z "${size:-}" ]; then
    map_status=1
    echo "touch-where never filled ${calibration_output:-HEADLESS-1}, so its size is not known: $(tr '\n' '|' </tmp/touch-where.log)" >/tmp/map.err
    return
  fi
  as_user env "$@" NO_AT_BRIDGE=1 timeout 300 map-touchscreens --calibrate "${calibration_output:-HEADLESS-1}" -- "$panel" \
    >/tmp/map.out 2>/tmp/map.err &
  walk_pid=$!
  walk_said=/tmp/map.err
  if waiting_probe "" "$walk_pid" >/dev/null; then
    lift 1
    # A panel's pen next, where $pen_distortion says how it reports.
    if touch_all "$distortion" && [ -n "${pen_distortion:-}" ]; then
      touch_verb=penat
      touch_all "$pen_distortion" 2 || :
      touch_verb="at"
    fi
  fi
  map_status=0
  wait "$walk_pid" || map_status=$?
  [ "$map_status" -eq 0 ] || { panels_said; dmesg | tail -n 5; } >>/tmp/map.err
}

# Runs touch-where (an application full screen on $calibration_output) as
# the user with ENV=VALUE..., until it fills the monitor; its size lands in
# $size.
start_touch_where() {  # start_touch_where ENV=VALUE...
  setpriv --reuid=tester --regid=tester --init-groups env HOME="$user_home" XDG_RUNTIME_DIR="$user_runtime" "$@" \
    /rig/touch-where "$calibration_output" >/tmp/touch-where.log 2>&1 &
  touch_where_pid=$!
  size=""
  # GTK was seen to take more than a minute beside other VMs.
  log_says /tmp/touch-where.log '^shown ' 180 || return 1
  size=$(sed -n 's/^shown //p' /tmp/touch-where.log | head -n 1)
}

# The size of $calibration_output as an application full screen there
# sees it.
measure_output() {  # measure_output ENV=VALUE...
  start_touch_where "$@" || :
  stop "$touch_where_pid"
}

# Touches the panel (distortion D) at POINT (fractions of $size) and waits
# for touch-where to see it; fails, saying why in $why, unless it lands
# within 2 pixels.
touch_and_see() {  # touch_and_see "X Y" D
  target_x=$(echo "$1 $size" | awk '{ printf "%d", $1 * $3 + 0.5 }')
  target_y=$(echo "$1 $size" | awk '{ printf "%d", $2 * $4 + 0.5 }')
  downs=$(grep -c '^down' /tmp/touch-where.log || :)
  touch_target "$2"
  for _ in $(seq 100); do
    [ "$(grep -c '^down' /tmp/touch-where.log || :)" -gt "$downs" ] && break
    sleep 0.1
  done
  landed=$(grep '^down' /tmp/touch-where.log | sed -n "$((downs + 1))s/^down //p")
  if [ -z "$landed" ]; then
    why="no touch for $target_x,$target_y"
  elif ! echo "$landed $target_x $target_y" | awk '{ dx = $1 - $3; dy = $2 - $4; exit !(dx * dx <= 4 && dy * dy <= 4) }'; then
    why="a touch at $target_x,$target_y landed at $landed"
  else
    why=""
  fi
  [ -z "$why" ]
}

# Touches points of $calibration_output through the panel (distortion D)
# with touch-where full screen there; passes when each lands within 2
# pixels.
expect_touches_land_where() {  # expect_touches_land_where SCENARIO D ENV=VALUE...
  scenario_name=$1
  made_by=$2
  shift 2
  if ! start_touch_where "$@"; then
    stop "$touch_where_pid"
    fail "$scenario_name" "touch-where never filled $calibration_output: $(tr '\n' '|' </tmp/touch-where.log)"
    return
  fi
  # A compositor may still be putting the window in place when it has its
  # size: mutter scales a new window up from half its size about its
  # middle, which under emulation takes seconds. So a first touch, again
  # until it lands (for up to a minute; not the middle, which scaling
  # about it leaves in place); then the points that count.
  why="never"
  for _ in $(seq 20); do
    touch_and_see "0.7 0.3" "$made_by" && break
    sleep 2
  done
  [ -z "$why" ] || why="the first touch: $why;"
  for point in "0.3 0.6" "0.8 0.2" "0.15 0.9"; do
    [ -n "$why" ] || touch_and_see "$point" "$made_by" || :
  done
  stop "$touch_where_pid"
  if [ -n "$why" ]; then
    fail "$scenario_name" "$why touch-where said: $(tr '\n' '|' </tmp/touch-where.log)"
  else
    pass "$scenario_name"
  fi
}
