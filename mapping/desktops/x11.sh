# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# X11: `xinput map-to-output` now, and at every login an XDG autostart
# entry that maps again from a list of the devices' stable keys (by-path
# link or ID_PATH) and outputs: X ids and event numbers change, the port a
# device hangs off does not. A calibration is the libinput driver's
# property "libinput Calibration Matrix", kept and set again alike. The entry then stays for the session, to map
# each device X adds later: a panel plugged in again, or the device that
# X's libinput driver makes for a pen when it first comes near.

desktop_session_names=""
desktop_session_type="x11"
desktop_key_kind="port"
desktop_tells_ports_apart=true
desktop_calibration_in_udev=false
x11_config=$config_home
x11_mappings=$x11_config/touch-release-probe/x11-outputs
x11_autostart=$x11_config/autostart/touch-release-probe-x11.desktop
x11_calibrations=$x11_config/touch-release-probe/x11-calibrations

desktop_key() {
  local key
  key=$(stable_key "$1")
  if [ "$key" = - ]; then
    warn "$1 has no port (no by-path link, no ID_PATH) by which to find it at the next login."
    return 1
  fi
  printf '%s' "$key"
}

x11_running() { [ -n "${DISPLAY:-}" ] && xrandr --query >/dev/null 2>&1; }

desktop_check_tools() {
  need_commands x11 xinput || return 1
  [ -z "${DISPLAY:-}" ] || need_commands "the X session" xrandr
}

desktop_outputs() {
  local connector
  if x11_running; then
    xrandr --query | awk '$2 == "connected" { print $1 }'
  else
    for connector in $(drm_connected_connectors); do
      connector_in_mutter_spelling "$connector"
    done
  fi
}

# The X devices on NODE that take a transformation matrix, one id per line.
# X names each device's node in its "Device Node" property:
#   Device Node (285):	"/dev/input/event5"
# and refuses a matrix to a device without axes: X's libinput driver gives a
# pen such a device at once, and one with axes, "NAME Pen (0)", when the
# pen first comes near.
x11_matrix_devices() {  # x11_matrix_devices NODE
  local target id
  target=$(readlink -f "$1")
  for id in $(xinput list --id-only); do
    x11_device_node "$id" | grep -qxF "$target" && x11_takes_matrix "$id" && printf '%s\n' "$id"
  done
  return 0
}

x11_device_node() {  # x11_device_node ID
  xinput list-props "$1" 2>/dev/null |
    sed -n 's/^[[:space:]]*Device Node ([0-9]*):[[:space:]]*"\(.*\)"$/\1/p'
}

x11_takes_matrix() {  # x11_takes_matrix ID
  xinput list --long "$1" 2>/dev/null | grep -q 'Type: XIValuatorClass'
}

# Maps the X devices IDS, those on NODE that take a matrix, to OUTPUT;
# fails, saying so, when there are none or X refuses.
x11_map_devices() {  # x11_map_devices NODE OUTPUT IDS
  local id
  if [ -z "$3" ]; then
    warn "X has no device on $1 that takes a matrix (a pen's comes when the pen first comes near)."
    return 1
  fi
  for id in $3; do
    run_change xinput map-to-output "$id" "$2" || {
      warn "X would not map device $id ($1) to $2."
      return 1
    }
  done
}

# The helper that names each X device as X enables it.
x11_watcher=$here/../libexec/touch-release-probe/x11-devices-added

# The files a run writes.
desktop_files() { printf '%s\n' "$x11_mappings" "$x11_autostart" "$x11_calibrations"; }

desktop_write() {  # desktop_write PLAN
  local running output node key ids
  autostart_command || return 1
  : >"$work/prefixes"
  : >"$work/lines"
  : >"$work/now"
  running=false
  ! x11_running || running=true
  while IFS="$(printf '\t')" read -r output node; do
    key=$(desktop_key "$node")
    printf '%s\t\n' "$key" >>"$work/prefixes"
    printf '%s\t%s\n' "$key" "$output" >>"$work/lines"
    if $running; then
      ids=$(x11_matrix_devices "$node")
      # A pen that has not come near yet has no X device: the watcher
      # started below maps it when X makes one.
      [ -n "$ids" ] || ! is_pen "$node" || continue
      if [ -z "$ids" ]; then
        warn "X has no device on $node that takes a matrix."
        return 1
      fi
      printf '%s\t%s\t%s\n' "$node" "$output" "$(printf '%s' "$ids" | tr '\n' ' ')" >>"$work/now"
    fi
  done <"$1"
  merge_own_file "$x11_mappings" "$work/prefixes" "$work/lines" "$work/mappings"
  replace_file "$x11_mappings" "$work/mappings"
  write_autostart "$x11_autostart" "Maps each touchscreen to its output at login and whenever one appears" \
    "--desktop x11 --watch"
  $running || return 0
  while IFS="$(printf '\t')" read -r node output ids; do
    x11_map_devices "$node" "$output" "$ids" || return 1
  done <"$work/now"
  # Until the next login, a panel plugged in again is mapped by a watcher
  # started now (none, where one already runs).
  $dry_run || x11_start_watch
}

# What FILE keeps for the device on NODE (its output, its matrix), if
# anything: by its by-path link, or by its port when it is the touch
# device there.
x11_kept() {  # x11_kept FILE NODE
  local key
  [ -r "$1" ] || return 0
  key=$(stable_key "$2")
  [ "$key" != - ] || return 0
  case $key in /*) ;; *) is_touch_device "$2" || return 0 ;; esac
  awk -F '\t' -v key="$key" '$1 == key { kept = $2 } END { if (kept != "") print kept }' "$1"
}

x11_kept_output() { x11_kept "$x11_mappings" "$1"; }
x11_kept_calibration() { x11_kept "$x11_calibrations" "$1"; }

# Sets the matrix of the X devices IDS (on NODE): MATRIX, or, when empty,
# the driver's default (the udev one, if any).
x11_calibrate_devices() {  # x11_calibrate_devices NODE IDS MATRIX
  local id values
  for id in $2; do
    if [ -n "$3" ]; then
      values="$3 0 0 1"
    else
      values=$(xinput list-props "$id" 2>/dev/null |
        sed -n 's/^[[:space:]]*libinput Calibration Matrix Default ([0-9]*):[[:space:]]*//p' | tr -d ,)
      [ -n "$values" ] || continue
    fi
    # shellcheck disable=SC2086  # nine numbers
    run_change env LC_ALL=C xinput set-prop "$id" "libinput Calibration Matrix" $values || {
      warn "X would not calibrate device $id ($1); is it driven by xserver-xorg-input-libinput?"
      return 1
    }
  done
}

desktop_write_calibration() {  # desktop_write_calibration MATRICES
  local output node matrix key
  : >"$work/prefixes"
  : >"$work/lines"
  : >"$work/now"
  while IFS="$(printf '\t')" read -r output node matrix; do
    key=$(desktop_key "$node") || return 1
    ! is_identity "$matrix" || matrix=""
    printf '%s\t\n' "$key" >>"$work/prefixes"
    [ -z "$matrix" ] || printf '%s\t%s\n' "$key" "$matrix" >>"$work/lines"
    printf '%s\t%s\n' "$node" "$matrix" >>"$work/now"
  done <"$1"
  merge_own_file "$x11_calibrations" "$work/prefixes" "$work/lines" "$work/calibrations" \
    "Touchscreens and their calibrations, written by map-touchscreens."
  ! holds_already "$x11_calibrations" "$work/calibrations" || return 0
  replace_file "$x11_calibrations" "$work/calibrations"
  x11_running || return 0
  while IFS="$(printf '\t')" read -r node matrix; do
    x11_calibrate_devices "$node" "$(x11_matrix_devices "$node")" "$matrix" || return 1
  done <"$work/now"
}

# At login, or whenever asked: each kept device, found by its key, to its
# output. Fails when a mapping fails, or when nothing could be mapped.
desktop_reapply() {
  local status kept mapped key output node ids matrix
  x11_need_display || return 1
  need_commands x11 xinput || return 1
  [ -r "$x11_mappings" ] || return 0
  status=0
  kept=0
  mapped=0
  while IFS="$(printf '\t')" read -r key output; do
    case $key in "#"* | "") continue ;; esac
    kept=$((kept + 1))
    node=$(device_with_stable_key "$key")
    if [ -z "$node" ]; then
      warn "no device is attached at $key."
      continue
    fi
    ids=$(x11_matrix_devices "$node")
    if x11_map_devices "$node" "$output" "$ids"; then
      matrix=$(x11_kept_calibration "$node")
      [ -z "$matrix" ] || x11_calibrate_devices "$node" "$ids" "$matrix" || status=1
      mapped=$((mapped + 1))
    else
      status=1
    fi
  done <"$x11_mappings"
  if [ "$kept" -gt 0 ] && [ "$mapped" -eq 0 ]; then
    warn "none of the $kept kept touchscreens could be mapped."
    return 1
  fi
  return $status
}

# For the whole X session: maps each device X enables (those there now, a
# panel plugged in, a pen's device made when it first comes near) whose
# port has a kept output. One watcher per user and display; another leaves.
desktop_watch() {
  local lock id node output matrix
  x11_need_display || return 1
  need_commands x11 xinput flock || return 1
  [ -x "$x11_watcher" ] || { warn "$x11_watcher is missing."; return 1; }
  lock=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/touch-release-probe-x11-watch-$(id -u)-$(printf '%s' "$DISPLAY" | tr -c 'A-Za-z0-9' _)
  exec 9>>"$lock"
  flock -n 9 || return 0
  "$x11_watcher" | while read -r id; do
    node=$(x11_device_node "$id")
    [ -n "$node" ] || continue
    output=$(x11_kept_output "$node")
    [ -n "$output" ] || continue
    x11_takes_matrix "$id" || continue
    x11_map_devices "$node" "$output" "$id" || :
    matrix=$(x11_kept_calibration "$node")
    [ -z "$matrix" ] || x11_calibrate_devices "$node" "$id" "$matrix" || :
  done
}

x11_need_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  warn "--reapply and --watch map in the X session, but DISPLAY is not set."
  return 1
}

x11_start_watch() {
  [ -x "$x11_watcher" ] || return 0
  # It outlives this run: not with the run's lock (descriptor 6).
  setsid "$autostart_command" --desktop x11 --watch </dev/null >/dev/null 2>&1 6<&- &
}

desktop_kept() {  # desktop_kept NODE
  local output
  output=$(x11_kept_output "$1")
  [ -z "$output" ] || printf '%s\tfile:%s\n' "$output" "$x11_mappings"
}

desktop_kept_calibration() {  # desktop_kept_calibration NODE
  local matrix
  matrix=$(x11_kept_calibration "$1")
  [ -z "$matrix" ] || printf '%s\tfile:%s\n' "$matrix" "$x11_calibrations"
}

# The X devices on each device, mapped to the output the file keeps now,
# or to the whole screen; calibrated with the matrix it keeps, or the
# driver's default.
desktop_apply_restored() {  # desktop_apply_restored DEVICES
  local node ids id output
  x11_running || return 0
  while IFS= read -r node; do
    ids=$(x11_matrix_devices "$node")
    [ -n "$ids" ] || continue
    output=$(x11_kept_output "$node")
    if [ -n "$output" ]; then
      x11_map_devices "$node" "$output" "$ids" || return 1
    else
      for id in $ids; do
        run_change xinput set-prop "$id" "Coordinate Transformation Matrix" 1 0 0 0 1 0 0 0 1
      done
    fi
    x11_calibrate_devices "$node" "$ids" "$(x11_kept_calibration "$node")" || return 1
  done <"$1"
}
