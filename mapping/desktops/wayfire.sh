# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# Wayfire: an `output = OUTPUT` line in a section `[input-device:NAME]` of
# wayfire.ini per device, the rest of the user's file left as it is.
# Wayfire 0.9 (and, by its strings, 0.7.4) looks a device's section up by
# its exact name, and re-reads the file when it changes, but maps a device
# only when it starts, when the device is plugged in and when an output is
# added.

desktop_key_kind="name"
# Wayfire tells its clients the file it reads; it reads this one by default.
wayfire_ini=${WAYFIRE_CONFIG_FILE:-$config_home/wayfire.ini}
if [ -n "${WAYFIRE_CONFIG_FILE:-}" ]; then
  desktop_needs_config_home=false
  desktop_lock_folder() { printf '%s\n' "${config_home:-$(dirname "$wayfire_ini")}"; }
fi

desktop_key() {
  read_device_info "$1" || return 1
  check_name_writable_in "$1" wayfire.ini || return 1
  case $device_name in
    *'#'*)
      echo "map-touchscreens: $1 has a # in its name; in wayfire.ini that starts a comment, so no section can name it." >&2
      return 1 ;;
  esac
  printf '%s' "$device_name"
}

wayfire_running() { [ -n "${WAYFIRE_CONFIG_FILE:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; }

desktop_check_tools() {
  ! wayfire_running || need_commands "Wayfire's running session" wlr-randr
}

# Every output Wayfire has, enabled or not: it maps devices to either, and
# reports an output it could not light as disabled (on a virtual GPU without
# 3D, all of them). A screen that shows nothing is skipped in the walk.
desktop_outputs() {
  if wayfire_running; then
    wlr_randr_outputs
  else
    drm_connected_connectors
  fi
}

# The files a run writes.
desktop_files() { printf '%s\n' "$wayfire_ini"; }

# Reads the file as Wayfire does: a comment runs from # to the end of the
# line, a line in brackets opens a section, and a key ends at the first =.
# Each mapped device's section gets its output line right below its head
# (any older one is dropped); a device without a section gets one at the end.
desktop_write() {  # desktop_write PLAN
  while IFS="$(printf '\t')" read -r output node; do
    printf '%s\t%s\n' "$(desktop_key "$node")" "$output"
  done <"$1" >"$work/wayfire-plan"
  if [ -e "$wayfire_ini" ]; then
    cp "$wayfire_ini" "$work/wayfire-old"
  else
    : >"$work/wayfire-old"
  fi
  awk -F '\t' '
    function trimmed(line) {
      sub(/#.*/, "", line)
      gsub(/^[ \t]+|[ \t]+$/, "", line)
      return line
    }
    FNR == NR { output[$1] = $2; order[++devices] = $1; next }
    {
      line = trimmed($0)
      if (line ~ /^\[.*\]$/) {
        section = substr(line, 2, length(line) - 2)
        name = substr(section, 14)
        mapped = substr(section, 1, 13) == "input-device:" && (name in output)
        print
        if (mapped && !(name in written)) { print "output = " output[name]; written[name] = 1 }
        last = $0
        next
      }
      if (mapped && line ~ /=/) {
        key = line
        sub(/[ \t]*=.*/, "", key)
        if (key == "output") next
      }
      print
      last = $0
    }
    END {
      for (i = 1; i <= devices; i++) {
        name = order[i]
        if (name in written) continue
        if (NR > FNR && last !~ /^[ \t]*$/) print ""
        printf "[input-device:%s]\noutput = %s\n", name, output[name]
        last = ""
      }
    }' "$work/wayfire-plan" "$work/wayfire-old" >"$work/wayfire.ini"
  replace_users_file "$wayfire_ini" "$work/wayfire.ini"
  if wayfire_running && ! $dry_run; then
    echo "Wayfire maps the touchscreens so when it starts again, or when a touchscreen or monitor is plugged in again." >&2
  fi
}

# wlroots turns a mapped device's position by its output's transform after
# the matrix.
desktop_output_transform() {  # desktop_output_transform OUTPUT
  wayfire_running || { echo 0; return; }
  wlr_randr_transform "$1"
}
