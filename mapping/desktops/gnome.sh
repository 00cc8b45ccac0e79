# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# GNOME (mutter): the gsettings key `output` of the device's vendor:product,
# under org.gnome.desktop.peripherals.touchscreen (or .tablet for a pen),
# set to the monitor's [vendor, product, serial] as mutter knows it, and,
# from mutter 46 on, its connector too. mutter follows the key at once.
# The monitors come from mutter over D-Bus when it runs, else from the
# connectors' EDIDs, read as mutter reads them.

desktop_key_kind="vendor:product"
# As root for a user (--user), whose settings only their own session may
# write: a default for every user of the machine, in a dconf system
# database, which a user's own setting overrides.
gnome_system_default=false
dconf_folder=${TOUCH_RELEASE_PROBE_DCONF_DIR:-/etc/dconf}
dconf_keyfile=$dconf_folder/db/local.d/70-touch-release-probe
dconf_profile=$dconf_folder/profile/user

# A pen is a tablet to mutter, with a schema and a folder of its own.
gnome_settings() {  # gnome_settings NODE: SCHEMA:PATH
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

desktop_check_tools() {
  need_commands gnome gsettings || return 1
  ! $gnome_system_default || need_commands "gnome's system default" dconf || return 1
  if ! gsettings list-relocatable-schemas | grep -qx org.gnome.desktop.peripherals.touchscreen; then
    echo "map-touchscreens: gnome needs the schemas of gsettings-desktop-schemas, which are not installed." >&2
    return 1
  fi
  if mutter_state >"$work/mutter-state"; then
    need_commands "GNOME's running session" jq || return 1
  else
    rm -f "$work/mutter-state"
  fi
  gnome_monitors >"$work/monitors"
}

# One line per monitor: its output, its identity as three quoted gsettings
# strings, and its name for people; tab-separated.
gnome_monitors() {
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
    printf '%s\n' "$identity" | awk -v output="$(connector_in_mutter_spelling "$connector")" '
      function quoted(s,    out, i, c) {
        out = ""
        for (i = 1; i <= length(s); i++) {
          c = substr(s, i, 1)
          if (c == "\\" || c == "'"'"'") out = out "\\"
          out = out c
        }
        return "'"'"'" out "'"'"'"
      }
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
  for output; do
    twins=$(awk -F '\t' -v output="$output" '
      { identity[$1] = $2 $3 $4 } $1 == output { mine = $2 $3 $4 }
      END { for (o in identity) if (o != output && identity[o] == mine) print o }' "$work/monitors")
    if [ -n "$twins" ]; then
      # shellcheck disable=SC2086,SC2116  # output names, joined by blanks
      echo "map-touchscreens: $output and $(echo $twins) show monitors with one EDID identity, which mutter before 46 cannot tell apart; no mapping made." >&2
      return 1
    fi
  done
}

# The files a run writes: none of the user's, whose settings dconf keeps.
desktop_files() {
  ! $gnome_system_default || printf '%s\n' "$dconf_keyfile" "$dconf_profile"
}
desktop_lock_folder() {
  if $gnome_system_default; then
    printf '%s\n' "$dconf_folder"
  else
    printf '%s\n' "$config_home"
  fi
}

desktop_write() {  # desktop_write PLAN
  with_connector=false
  [ "$(mutter_version)" -lt 46 ] || with_connector=true
  while IFS="$(printf '\t')" read -r output node; do
    value=$(awk -F '\t' -v output="$output" -v connector="$with_connector" '$1 == output {
      printf "[%s, %s, %s", $2, $3, $4
      if (connector == "true") printf ", '"'"'%s'"'"'", output
      print "]" }' "$work/monitors")
    settings=$(gnome_settings "$node")
    if $gnome_system_default; then
      path=${settings#*:/}
      printf '%s\t%s\n' "${path%/}" "$value"
    elif [ "$(gsettings get "$settings" output 2>/dev/null)" != "$value" ]; then
      changed=true
      run_change gsettings set "$settings" output "$value"
    fi
  done <"$1" >"$work/defaults"
  ! $gnome_system_default || gnome_write_system_default "$work/defaults"
}

# The system database's keyfile, a section per device (those of other
# devices kept), and the users' profile reading that database after their
# own; then the database compiled.
gnome_write_system_default() {  # gnome_write_system_default DEFAULTS
  {
    echo "# Touchscreens and their outputs, written by map-touchscreens."
    [ ! -r "$dconf_keyfile" ] || awk -F '\t' '
      FILENAME == ARGV[1] { ours["[" $1 "]"] = 1; next }
      /^# Touchscreens and their outputs, written by map-touchscreens/ { next }
      /^\[/ { skip = $0 in ours }
      !skip' "$1" "$dconf_keyfile"
    awk -F '\t' '{ printf "[%s]\noutput=%s\n", $1, $2 }' "$1"
  } >"$work/keyfile"
  replace_file "$dconf_keyfile" "$work/keyfile"
  if [ ! -e "$dconf_profile" ]; then
    printf 'user-db:user\nsystem-db:local\n' >"$work/profile"
    replace_file "$dconf_profile" "$work/profile"
  elif ! grep -qx 'system-db:local' "$dconf_profile"; then
    { cat "$dconf_profile"; echo system-db:local; } >"$work/profile"
    back_up_once "$dconf_profile"
    replace_file "$dconf_profile" "$work/profile"
  fi
  ! $changed || run_change dconf update "$dconf_folder/db"
  $dry_run || echo "Every user of this machine now has this mapping by default, unless they map the touchscreen themselves." >&2
}
