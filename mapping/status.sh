# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# map-touchscreens --status: what the desktop holds now, for people at a
# terminal and for programs (the settings app). It reads, and writes
# nothing: one line per touch device and one per connected output without
# one, the outputs in the desktop's order, each with its devices, then the
# devices on none; nine tab-separated fields, "-" for each that is not known:
#   OUTPUT  CONNECTED  MONITOR  NODE  KEY  MAPPING  CALIBRATION  PANEL  NAME
# OUTPUT is the output the device is mapped to, CONNECTED "connected" where
# that output is (it may not be), MONITOR the name of the monitor there,
# KEY the device's stable key (as the result lines have it), MAPPING and
# CALIBRATION where each is kept
# (KIND:PLACE, KIND being file, setting or rule), PANEL the hardware the
# device is part of (a sysfs folder; the devices of one panel share it),
# NAME the device's own name. A monitor's and a device's name, and a place,
# are spelled by escaped(): on one line, a tab as \t, a backslash as \\.

# The touch devices to show: every screen, pen and eraser attached, but a
# panel an alias stands in for, which the alias shows.
status_devices() {
  local node
  reachable_touch_devices | while IFS= read -r node; do
    ! is_panel_device "$node" || printf '%s\n' "$node"
  done
}

# "-" for an empty field, else TEXT escaped.
status_field() {  # status_field TEXT
  if [ -z "$1" ]; then printf -- -; else escaped "$1"; fi
}

# Reads what the desktop holds into $work/device-lines (the devices' status
# lines) and $work/export-lines (OUTPUT, NODE, KEY and the kept matrix, for
# each device on a connected output that has a key), and the connected
# outputs into $available; fails, saying why, when the desktop cannot be
# asked.
read_status() {
  local tab node kept output where kept_calibration calibration matrix monitor connected key
  local device_vendor device_product device_name
  tab=$(printf '\t')
  available=$(desktop_outputs) || return 1
  : >"$work/device-lines"
  : >"$work/export-lines"
  for node in $(status_devices); do
    read_device_info "$node" 2>/dev/null || continue
    kept=$(desktop_kept "$node") || kept=""
    output=${kept%%"$tab"*}
    where=${kept#*"$tab"}
    [ -n "$kept" ] || where=""
    kept_calibration=$(desktop_kept_calibration "$node") || kept_calibration=""
    matrix=${kept_calibration%%"$tab"*}
    calibration=${kept_calibration#*"$tab"}
    [ -n "$kept_calibration" ] || calibration=""
    monitor=""
    connected=""
    key=$(stable_key "$node")
    if [ -n "$output" ] && is_one_of_outputs "$output" "$available"; then
      connected=connected
      monitor=$(desktop_monitor_name "$output")
      [ "$key" = - ] || printf '%s\t%s\t%s\t%s\n' "$output" "$node" "$key" "$matrix" >>"$work/export-lines"
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(status_field "$output")" "${connected:--}" "$(status_field "$monitor")" \
      "$(status_field "$node")" "$(status_field "$key")" "$(status_field "$where")" \
      "$(status_field "$calibration")" "$(status_field "$(panel_hardware "$node")")" "$(status_field "$device_name")" \
      >>"$work/device-lines"
  done
}

# Prints the status lines; fails, saying why, when the desktop cannot be
# asked.
print_status() {
  local output
  read_status || return 1
  # The outputs in the desktop's order, each with its devices or a line of
  # its own; then the devices on none of them.
  printf '%s\n' "$available" | while IFS= read -r output; do
    [ -n "$output" ] || continue
    if ! awk -F '\t' -v output="$output" '$1 == output && $2 == "connected" { print; found = 1 } END { exit !found }' \
      "$work/device-lines"; then
      printf '%s\tconnected\t%s\t-\t-\t-\t-\t-\t-\n' "$output" "$(status_field "$(desktop_monitor_name "$output")")"
    fi
  done
  awk -F '\t' '$2 != "connected"' "$work/device-lines"
}

# map-touchscreens --export: the mapping the desktop holds, as --apply
# takes it, for machines built alike: a line per device on a connected
# output that has a stable key, with the matrix kept for it. A kept matrix
# that --apply would not take (another rule's, spelled otherwise) is left
# out, and said. Fails, saying why, when the desktop cannot be asked, or
# holds no such mapping.
print_export() {
  read_status || return 1
  [ -s "$work/export-lines" ] || { warn "$desktop holds no mapping of a device to a connected output to export."; return 1; }
  local line
  said=$work/export-said LC_ALL=C awk -F '\t' "$text_awk$matrix_awk"'
    $4 != "" && !is_matrix($4) {
      printf "the calibration kept for %s (\"%s\") is not six plain decimals: exported without it.\n",
        shown($2), shown($4) >ENVIRON["said"]
      $4 = ""
    }
    { printf "%s\t%s\t%s%s\n", $1, $2, $3, ($4 == "" ? "" : "\t" $4) }' "$work/export-lines"
  [ ! -s "$work/export-said" ] || while IFS= read -r line; do warn "$line"; done <"$work/export-said"
}

# The matrix that a udev rule gives a device, a tab, and where: our rule,
# in $calibration_rules, or another rule or the hardware database; nothing
# where none does.
udev_kept_calibration() {  # udev_kept_calibration NODE
  local matrix rule
  matrix=$(device_property "$1" LIBINPUT_CALIBRATION_MATRIX)
  [ -n "$matrix" ] || return 0
  matrix=$(matrix_unspelled "$matrix")
  rule=$(udev_calibration_rule "$1" 2>/dev/null) || rule=""
  if [ -n "$rule" ] && [ -r "$calibration_rules" ] && grep -qF "$rule" "$calibration_rules"; then
    printf '%s\trule:%s\n' "$matrix" "$calibration_rules"
  else
    printf '%s\trule:udev\n' "$matrix"
  fi
}

# The rest of the last line of FILE that starts with PREFIX; nothing where
# none does.
kept_after_prefix() {  # kept_after_prefix FILE PREFIX
  [ -r "$1" ] || return 0
  # From the environment: awk -v would read a backslash as an escape.
  prefix=$2 awk 'index($0, ENVIRON["prefix"]) == 1 { kept = substr($0, length(ENVIRON["prefix"]) + 1); found = 1 }
    END { if (found) print kept }' "$1"
}
