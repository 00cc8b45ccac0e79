# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Wayfire: an `output = OUTPUT` line in a section `[input-device:KEY]` of
# wayfire.ini per device, the rest of the user's file left as it is.
# Wayfire 0.9 (and, by its strings, 0.7.4) looks a device's section up by
# its exact name; 0.10 first by the device's udev properties, ID_PATH
# first, then by its name (its binary holds those property names, which
# 0.9's does not; its sources were not to be had). So from 0.10 the key is
# the device's port,
# which tells identical panels apart. Wayfire re-reads the file when it
# changes, but maps a device only when it starts, when the device is
# plugged in and when an output is added.

# The installed Wayfire's version, as "MAJOR MINOR"; nothing without one.
wayfire_version() {
  command -v wayfire >/dev/null 2>&1 || return 0
  wayfire --version 2>/dev/null | sed -n '1s/^\([0-9][0-9]*\)\.\([0-9][0-9]*\).*/\1 \2/p'
}
# Wayfire's own session says "Wayfire"; another may name itself otherwise,
# but Wayfire tells its clients its file.
desktop_session_names="Wayfire"
desktop_session_variable="WAYFIRE_CONFIG_FILE"
desktop_applies_at_start=true
desktop_tells_ports_apart=false
wayfire_keys_by_port=false
wayfire_installed=$(wayfire_version)
if [ -n "$wayfire_installed" ] && { [ "${wayfire_installed% *}" -gt 0 ] || [ "${wayfire_installed#* }" -ge 10 ]; }; then
  wayfire_keys_by_port=true
fi
desktop_key_kind="name"
! $wayfire_keys_by_port || desktop_key_kind="port, or name where it has no port"
# Wayfire tells its clients the file it reads; it reads this one by default.
wayfire_ini=${WAYFIRE_CONFIG_FILE:-$config_home/wayfire.ini}
if [ -n "${WAYFIRE_CONFIG_FILE:-}" ]; then
  desktop_needs_config_home=false
  desktop_lock_folder() { printf '%s\n' "${config_home:-$(dirname "$wayfire_ini")}"; }
fi

# The device's port, where Wayfire reads it and one can be written in a
# section's head; nothing otherwise.
wayfire_port() {  # wayfire_port NODE
  local port
  $wayfire_keys_by_port || return 0
  port=$(device_port "$1")
  ! is_plain_name "$port" || printf '%s' "$port"
}

# The device's name as a section's key, when one can hold it: a section's
# head is one line, and a # starts a comment. (A ] may stand inside: the
# head runs from the line's first [ to its last ], in wf-config 0.9.0's
# src/file.cpp, check_section, as here.)
wayfire_name_key() {  # wayfire_name_key NODE
  check_name_writable_in "$1" "$device_name" wayfire.ini || return 1
  case $device_name in
    *'#'*)
      warn "$1 has a # in its name ('$(shown "$device_name")'); in wayfire.ini that starts a comment, so no section can name it."
      return 1 ;;
  esac
  printf '%s' "$device_name"
}

# True when no other device the mapping could reach has NODE's name, byte
# for byte: only then may a section by that name send it to an output.
wayfire_name_is_unique() {  # wayfire_name_is_unique NODE
  local own_name own_node other
  own_name=$(device_sysfs "$1")/name
  own_node=$(readlink -f "$1")
  reachable_touch_devices | while IFS= read -r other; do
    [ "$(readlink -f "$other")" != "$own_node" ] || continue
    ! cmp -s "$(device_sysfs "$other")/name" "$own_name" || exit 1
  done
}

desktop_key() {
  local port device_vendor device_product device_name
  read_device_info "$1" || return 1
  port=$(wayfire_port "$1")
  if [ -n "$port" ]; then
    printf '%s' "$port"
  else
    wayfire_name_key "$1"
  fi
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
    wlr_randr_outputs all
  else
    drm_connected_connectors
  fi
}

# The files a run writes.
desktop_files() { printf '%s\n' "$wayfire_ini"; }

# Reads the file as Wayfire does: a comment runs from # to the end of the
# line, a line in brackets opens a section, and a key ends at the first =.
# Each mapped device's section gets its output line right below its head
# (any older one is dropped); a device without a section gets one at the
# end. Keyed by port, a new section by port starts with the settings of
# the section by name, which Wayfire no longer reads there. The section by
# name keeps the output too where no other touch device has that name, so
# that Wayfire before 0.10 (a home shared with an older system, or a
# downgrade) still maps the device; else it loses its output line (and
# goes, when nothing else is left in it).
desktop_write() {  # desktop_write PLAN
  local output node port name_key device_vendor device_product device_name
  while IFS="$(printf '\t')" read -r output node; do
    read_device_info "$node"
    port=$(wayfire_port "$node")
    # Keyed by port, the section by name is the one to take over, if its
    # name can be one.
    if [ -n "$port" ]; then
      name_key=$(wayfire_name_key "$node" 2>/dev/null) || name_key=""
      printf '%s\t%s\t%s\n' "$port" "$output" "$name_key"
      if [ -n "$name_key" ] && wayfire_name_is_unique "$node"; then
        printf '%s\t%s\t\n' "$name_key" "$output"
      fi
    else
      printf '%s\t%s\t\n' "$(wayfire_name_key "$node")" "$output"
    fi
  done <"$1" >"$work/wayfire-plan"
  if [ -e "$wayfire_ini" ]; then
    cp "$wayfire_ini" "$work/wayfire-old"
  else
    : >"$work/wayfire-old"
  fi
  LC_ALL=C awk -F '\t' '
    function trimmed(line) {
      sub(/#.*/, "", line)
      gsub(/^[ \t]+|[ \t]+$/, "", line)
      return line
    }
    function key_of(line) {
      line = trimmed(line)
      if (line !~ /=/) return ""
      sub(/[ \t]*=.*/, "", line)
      return line
    }
    # The held section by name, without its output line; nothing, when
    # only blanks and comments are left.
    function let_go(    i, kept) {
      kept = 0
      for (i = 2; i <= held; i++) if (key_of(hold[i]) != "") kept = 1
      if (kept) for (i = 1; i <= held; i++) { print hold[i]; last = hold[i] }
      held = 0
    }
    FNR == NR {
      output[$1] = $2; order[++devices] = $1
      if ($3 != "") { was_named[$3] = 1; named_as[$1] = $3 }
      next
    }
    {
      line = trimmed($0)
      if (line ~ /^\[.*\]$/) {
        if (held) let_go()
        section = substr(line, 2, length(line) - 2)
        name = substr(section, 14)
        device = substr(section, 1, 13) == "input-device:"
        mapped = device && (name in output)
        old = device && !mapped && (name in was_named)
        carry = device && (name in was_named)
        if (old) { held = 1; hold[1] = $0; next }
        print
        if (mapped && !(name in written)) { print "output = " output[name]; written[name] = 1 }
        last = $0
        next
      }
      if ((mapped || old) && key_of($0) == "output") next
      if (carry && key_of($0) != "") carried[name] = carried[name] $0 "\n"
      if (old) { hold[++held] = $0; next }
      print
      last = $0
    }
    END {
      if (held) let_go()
      for (i = 1; i <= devices; i++) {
        key = order[i]
        if (key in written) continue
        if (last !~ /^[ \t]*$/) print ""
        printf "[input-device:%s]\noutput = %s\n%s", key, output[key], carried[named_as[key]]
        last = "output"
      }
    }' "$work/wayfire-plan" "$work/wayfire-old" >"$work/wayfire.ini"
  replace_users_file "$wayfire_ini" "$work/wayfire.ini"
  if wayfire_running && ! $dry_run; then
    say "Wayfire maps the touchscreens so when it starts again, or when a touchscreen or monitor is plugged in again."
  fi
}

# wlroots turns a mapped device's position by its output's transform after
# the matrix.
desktop_output_transform() {  # desktop_output_transform OUTPUT
  wayfire_running || { echo 0; return; }
  wlr_randr_transform "$1"
}

# The output of the section [input-device:SECTION] in wayfire.ini; nothing
# where none is set.
wayfire_section_output() {  # wayfire_section_output SECTION
  [ -n "$1" ] && [ -r "$wayfire_ini" ] || return 0
  section=$1 LC_ALL=C awk '
    { line = $0; sub(/#.*/, "", line); gsub(/^[ \t]+|[ \t]+$/, "", line) }
    line ~ /^\[.*\]$/ { inside = substr(line, 2, length(line) - 2) == "input-device:" ENVIRON["section"]; next }
    inside && line ~ /^output[ \t]*=/ { sub(/^output[ \t]*=[ \t]*/, "", line); output = line }
    END { if (output != "") print output }' "$wayfire_ini"
}

# Wayfire reads the section of the device's port first, then its name's:
# so does this.
desktop_kept() {  # desktop_kept NODE
  local output device_vendor device_product device_name
  read_device_info "$1" 2>/dev/null || return 0
  output=$(wayfire_section_output "$(wayfire_port "$1")")
  [ -n "$output" ] || output=$(wayfire_section_output "$device_name")
  [ -z "$output" ] || printf '%s\tfile:%s\n' "$output" "$wayfire_ini"
}
