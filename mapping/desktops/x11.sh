# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# X11: `xinput map-to-output` now, and at every login an XDG autostart
# entry that maps again from a list of the devices' stable keys (by-path
# link or ID_PATH) and outputs: X ids and event numbers change, the port a
# device hangs off does not.

desktop_key_kind="port"
x11_config=${XDG_CONFIG_HOME:-$HOME/.config}
x11_mappings=$x11_config/touch-release-probe/x11-outputs
x11_autostart=$x11_config/autostart/touch-release-probe-x11.desktop

desktop_key() {
  key=$(stable_key "$1")
  if [ "$key" = - ]; then
    echo "map-touchscreens: $1 has no port (no by-path link, no ID_PATH) by which to find it at the next login." >&2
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
  if x11_running; then
    xrandr --query | awk '$2 == "connected" { print $1 }'
  else
    for connector in $(drm_connected_connectors); do
      connector_in_mutter_spelling "$connector"
    done
  fi
}

# A window on the output, where X and xmessage are there.
desktop_banner() {  # desktop_banner OUTPUT TEXT
  x11_running && command -v xmessage >/dev/null 2>&1 || return 0
  position=$(xrandr --query | awk -v output="$1" '$1 == output && $2 == "connected" {
    for (i = 3; i <= NF; i++) if (split($i, g, /[x+]/) == 4) { print g[3] + 40, g[4] + 40; exit } }')
  [ -n "$position" ] || return 0
  # shellcheck disable=SC2086  # two numbers
  set -- "$2" $position
  xmessage -geometry "+$2+$3" "$1" >/dev/null 2>&1 &
  echo $!
}

# Prints the X id of the device whose node is NODE. X names each device's
# node in its "Device Node" property:
#   Device Node (285):	"/dev/input/event5"
x11_device_id() {  # x11_device_id NODE
  target=$(readlink -f "$1")
  for id in $(xinput list --id-only); do
    device_node=$(xinput list-props "$id" 2>/dev/null |
      sed -n 's/^[[:space:]]*Device Node ([0-9]*):[[:space:]]*"\(.*\)"$/\1/p')
    if [ "$device_node" = "$target" ]; then
      printf '%s\n' "$id"
      return 0
    fi
  done
  return 1
}

desktop_write() {  # desktop_write PLAN
  # The command that the entry runs at login: this one, where it lies.
  command=$(readlink -f "$0")
  case $command in
    *[!A-Za-z0-9/._+-]*)
      echo "map-touchscreens: cannot name $command in an autostart entry." >&2
      return 1 ;;
  esac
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
      id=$(x11_device_id "$node") || {
        echo "map-touchscreens: X has no device with the node $node." >&2
        return 1
      }
      printf '%s\t%s\n' "$id" "$output" >>"$work/now"
    fi
  done <"$1"
  merge_own_file "$x11_mappings" "$work/prefixes" "$work/lines" "$work/mappings"
  replace_file "$x11_mappings" "$work/mappings"
  cat >"$work/autostart" <<EOF
[Desktop Entry]
Type=Application
Name=Touchscreen outputs
Comment=Maps each touchscreen to its output again at login
Exec=$command --desktop x11 --reapply
NoDisplay=true
EOF
  replace_file "$x11_autostart" "$work/autostart"
  while IFS="$(printf '\t')" read -r id output; do
    run_change xinput map-to-output "$id" "$output"
  done <"$work/now"
}

# At login: each kept device, found by its key, to its output.
desktop_reapply() {
  need_commands x11 xinput || return 1
  [ -r "$x11_mappings" ] || return 0
  status=0
  while IFS="$(printf '\t')" read -r key output; do
    case $key in "#"* | "") continue ;; esac
    node=$(device_with_stable_key "$key")
    if [ -z "$node" ]; then
      echo "map-touchscreens: no device is attached at $key." >&2
      continue
    fi
    id=$(x11_device_id "$node") || { echo "map-touchscreens: X has no device with the node $node." >&2; status=1; continue; }
    xinput map-to-output "$id" "$output" || status=1
  done <"$x11_mappings"
  return $status
}
