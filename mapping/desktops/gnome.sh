# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# GNOME (mutter): the gsettings key `output` of the device's vendor:product,
# under org.gnome.desktop.peripherals.touchscreen (or .tablet for a pen),
# set to the monitor's [vendor, product, serial] as mutter knows it, and,
# from mutter 46 on, its connector too. mutter follows the key at once.
# The monitors come from mutter over D-Bus when it runs, else from the
# connectors' EDIDs, read as mutter reads them.

# GNOME Kiosk's sessions say "GNOME-Kiosk:GNOME": it is mutter too.
desktop_session_names="GNOME GNOME-Classic GNOME-Kiosk ubuntu"
# On Xorg too: mutter maps the devices itself there.
desktop_session_type="any"
desktop_key_kind="vendor:product"
desktop_tells_ports_apart=false
desktop_needs_user_bus=true

# A pen is a tablet to mutter, with a schema and a folder of its own.
gnome_settings() {  # gnome_settings NODE: SCHEMA:PATH
  local device_vendor device_product device_name
  read_device_info "$1" || return 1
  if is_pen "$1"; then
    printf 'org.gnome.desktop.peripherals.tablet:/org/gnome/desktop/peripherals/tablets/%s:%s/' \
      "$device_vendor" "$device_product"
  else
    printf 'org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/%s:%s/' \
      "$device_vendor" "$device_product"
  fi
}

desktop_key() { gnome_settings "$1"; }

# mutter's major version, from its library's name (libmutter-11 is
# mutter 43); 0 when none is installed.
mutter_version() {
  local library api
  for library in /usr/lib/*/libmutter-*.so.0 /usr/lib/libmutter-*.so.0 /usr/lib64/libmutter-*.so.0; do
    [ -e "$library" ] || continue
    api=${library##*/libmutter-}
    echo "$((${api%%.*} + 32))"
  done | sort -n | tail -n 1 | grep . || echo 0
}

mutter_state() {
  command -v busctl >/dev/null 2>&1 &&
    busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
      org.gnome.Mutter.DisplayConfig GetCurrentState 2>/dev/null
}

# GNOME's schemas, which Phosh reads too.
gnome_check_schemas() {  # gnome_check_schemas DESKTOP
  need_commands "$1" gsettings || return 1
  gsettings list-relocatable-schemas | grep -qx org.gnome.desktop.peripherals.touchscreen && return 0
  warn "$1 needs the schemas of gsettings-desktop-schemas, which are not installed."
  return 1
}

desktop_check_tools() {
  gnome_check_schemas gnome || return 1
  if mutter_state >"$work/mutter-state"; then
    need_commands "GNOME's running session" jq || return 1
  else
    rm -f "$work/mutter-state"
  fi
  gnome_monitors >"$work/monitors"
}

# An awk function: text as a quoted gsettings string.
gsettings_quoted='
  function quoted(s,    out, i, c) {
    out = ""
    for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      if (c == "\\" || c == "'"'"'") out = out "\\"
      out = out c
    }
    return "'"'"'" out "'"'"'"
  }'

# One line per monitor: its output, its identity as three quoted gsettings
# strings, and its name for people; tab-separated.
gnome_monitors() {
  local connector identity
  if [ -e "$work/mutter-state" ]; then
    # shellcheck disable=SC1003  # backslashes for jq
    jq -r 'def quoted: if test("[[:cntrl:]]") then error("a control character in a monitor identity")
        else "'"'"'" + (gsub("\\\\"; "\\\\") | gsub("'"'"'"; "\\'"'"'")) + "'"'"'" end;
      .data[1][] | .[0] | [.[0], (.[1] | quoted), (.[2] | quoted), (.[3] | quoted), .[2]] | join("\t")' \
      "$work/mutter-state"
    return
  fi
  for connector in $(drm_connected_connectors); do
    identity=$(edid_identity "$(drm_connector_sysfs "$connector")/edid") || continue
    printf '%s\n' "$identity" | awk -v output="$(connector_in_mutter_spelling "$connector")" "$gsettings_quoted"'
      { value[NR] = $0 }
      END { printf "%s\t%s\t%s\t%s\t%s\n", output, quoted(value[1]), quoted(value[2]), quoted(value[3]), value[2] }'
  done
}

desktop_outputs() { cut -f 1 "$work/monitors"; }

desktop_monitor_name() {
  awk -F '\t' -v output="$1" '$1 == output { print $5 }' "$work/monitors"
}

# Before 46, mutter tells monitors apart by their EDID alone.
desktop_check_outputs() {  # desktop_check_outputs OUTPUT...
  [ "$(mutter_version)" -lt 46 ] || return 0
  refuse_twin_monitors "mutter before 46" "$@"
}

# Fails, saying so, when an OUTPUT shows a monitor whose identity another
# one has too, which WHO cannot tell apart.
refuse_twin_monitors() {  # refuse_twin_monitors WHO OUTPUT...
  local who output twins
  who=$1
  shift
  for output; do
    twins=$(awk -F '\t' -v output="$output" '
      { identity[$1] = $2 $3 $4 } $1 == output { mine = $2 $3 $4 }
      END { for (o in identity) if (o != output && identity[o] == mine) print o }' "$work/monitors")
    if [ -n "$twins" ]; then
      # shellcheck disable=SC2086,SC2116  # output names, joined by blanks
      warn "$output and $(echo $twins) show monitors with one EDID identity, which $who cannot tell apart; no mapping made."
      return 1
    fi
  done
}

desktop_write() {  # desktop_write PLAN
  local with_connector
  with_connector=false
  [ "$(mutter_version)" -lt 46 ] || with_connector=true
  gnome_write "$1" "$with_connector"
}

# Sets each device's key to its monitor's identity, with the connector when
# WITH_CONNECTOR is true.
gnome_write() {  # gnome_write PLAN WITH_CONNECTOR
  local with_connector output node value settings
  with_connector=$2
  while IFS="$(printf '\t')" read -r output node; do
    value=$(awk -F '\t' -v output="$output" -v connector="$with_connector" '$1 == output {
      printf "[%s, %s, %s", $2, $3, $4
      if (connector == "true") printf ", '"'"'%s'"'"'", output
      print "]" }' "$work/monitors")
    settings=$(gnome_settings "$node")
    # Set already: nothing to write.
    [ "$(gsettings get "$settings" output 2>/dev/null)" != "$value" ] || continue
    changed=true
    keep_setting "$settings" output
    run_change gsettings set "$settings" output "$value"
  done <"$1"
}

# mutter turns a touchscreen's position by its output's transform after
# the matrix; GetCurrentState gives each logical monitor's transform,
# numbered as wl_output does.
desktop_output_transform() {  # desktop_output_transform OUTPUT
  local transform turn
  [ -e "$work/mutter-state" ] || { echo 0; return; }
  transform=$(jq -r --arg output "$1" '[.data[2][] | select(any(.[5][]; .[0] == $output)) | .[3]][0] // 0' \
    "$work/mutter-state")
  # mutter turns touches by the output's transform and then by how its
  # panel is mounted in the case, which GetCurrentState does not say: the
  # connector does (mutter 48's meta_monitor_manager_get_monitor_matrix).
  turn=$("$prompt_program" --panel-turn "$1" 2>/dev/null) || turn=0
  case $transform in [0-7]) ;; *) transform=0 ;; esac
  case $turn in [0-3]) ;; *) turn=0 ;; esac
  turned_transform "$transform" "$turn"
}

# The output whose monitor the device's key names, with its connector or
# without; "" for a monitor not connected, nothing for a key not set.
desktop_kept() {  # desktop_kept NODE
  local settings value
  settings=$(gnome_settings "$1" 2>/dev/null) || return 0
  value=$(gsettings get "$settings" output 2>/dev/null) || return 0
  case $value in "@as []" | "['', '', '']" | "[]") return 0 ;; esac
  value=$value awk -F '\t' '
    { bare = "[" $2 ", " $3 ", " $4 "]"; with = "[" $2 ", " $3 ", " $4 ", '"'"'" $1 "'"'"']" }
    ENVIRON["value"] == with { exact = $1 } ENVIRON["value"] == bare && alike == "" { alike = $1 }
    END { print exact != "" ? exact : alike }' "$work/monitors" | tr -d '\n'
  printf '\tsetting:%s output\n' "$settings"
}

# mutter follows its settings at once.
desktop_apply_restored() { :; }
