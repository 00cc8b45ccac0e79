# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Hyprland (0.56 and later, configured in Lua): a line
# `hl.device({ name = "NAME", output = "OUTPUT" })` per device in a file of
# their own, ~/.config/hypr/touchscreen-outputs.lua, which the user's
# hyprland.lua loads with `require("touchscreen-outputs")`; applied at once
# to the running Hyprland with `hyprctl eval`. Hyprland names a device
# after libinput's name, lower-cased, with its blanks turned into dashes,
# and a number added for a second device of one name.

desktop_session_names="Hyprland"
desktop_session_variable="HYPRLAND_INSTANCE_SIGNATURE"
desktop_key_kind="name"
desktop_tells_ports_apart=false
# Hyprland 0.57's device settings hold no matrix, only fixed turns
# (HL.DeviceSpec in /usr/share/hypr/stubs/hl.meta.lua); from 0.55 it is
# also said to set each touch device's calibration over udev's.
desktop_refuses_calibration="Hyprland sets each touchscreen's calibration itself and takes no matrix from outside; only hl.device's fixed turns (transform). No calibration kept."
hyprland_config_dir=$config_home/hypr
hyprland_mapping_file=$hyprland_config_dir/touchscreen-outputs.lua

# How Hyprland spells a name with a control byte (a newline among them)
# is not known here, so such a device is refused; the file could hold it.
desktop_key() {
  local device_vendor device_product device_name
  read_device_info "$1" || return 1
  if has_control_byte "$device_name"; then
    warn "$1 has a control character in its name ('$(shown "$device_name")'), which Hyprland may spell otherwise; it is not mapped."
    return 1
  fi
  printf '%s' "$device_name" | LC_ALL=C tr '[:upper:] ' '[:lower:]-'
}

hyprland_running() { [ -n "${HYPRLAND_INSTANCE_SIGNATURE:-}" ]; }

desktop_check_tools() {
  ! hyprland_running || need_commands "Hyprland's running session" hyprctl jq
}

# Asks the running Hyprland; prints its answer. hyprctl gives up on an
# answer slow to come ("Couldn't read", seen under emulation), so it asks
# up to three times.
hyprland_ask() {  # hyprland_ask ARGUMENT...
  local hyprland_answer
  for _ in 1 2 3; do
    if hyprland_answer=$(hyprctl "$@" 2>&1); then
      case $hyprland_answer in
        "Couldn't "*) ;;
        *) printf '%s\n' "$hyprland_answer"; return 0 ;;
      esac
    fi
  done
  warn "Hyprland did not answer hyprctl $*: $(printf '%s' "$hyprland_answer" | head -n 1)"
  return 1
}

desktop_outputs() {
  if hyprland_running; then
    hyprland_ask -j monitors | jq -r '.[] | select(.disabled | not) | .name'
  else
    drm_connected_connectors
  fi
}

# Hyprland must know the device by the name we write.
desktop_check_device() {  # desktop_check_device NODE
  local name hyprland_devices
  hyprland_running || return 0
  name=$(desktop_key "$1") || return 1
  hyprland_devices=$(hyprland_ask -j devices) || return 1
  printf '%s\n' "$hyprland_devices" | jq -e --arg name "$name" '[.[] | arrays | .[] | .name] | index($name) != null' >/dev/null &&
    return 0
  warn "Hyprland has no device named '$(shown "$name")' for $1."
  return 1
}

# The files a run writes.
desktop_files() { printf '%s\n' "$hyprland_mapping_file"; }

# A Lua string literal for any text, on one line: a quote and a backslash
# escaped, and every control byte, a newline too, as a three-digit \ddd.
lua_string() {  # lua_string TEXT
  on_text "$1" '
    out = "\""
    for (i = 1; i <= length(text); i++) {
      c = substr(text, i, 1); b = byte_at(text, i)
      if (c == "\\" || c == "\"") out = out "\\" c
      else if (b < 32 || b == 127) out = out sprintf("\\%03d", b)
      else out = out c
    }
    printf "%s\"", out'
}

desktop_write() {  # desktop_write PLAN
  local output node name line hyprland_answer
  : >"$work/prefixes"
  while IFS="$(printf '\t')" read -r output node; do
    name=$(lua_string "$(desktop_key "$node")")
    printf 'hl.device({ name = %s, output = \n' "$name" >>"$work/prefixes"
    printf 'hl.device({ name = %s, output = %s })\n' "$name" "$(lua_string "$output")"
  done <"$1" >"$work/lines"
  merge_own_file "$hyprland_mapping_file" "$work/prefixes" "$work/lines" "$work/hyprland" "" --
  replace_file "$hyprland_mapping_file" "$work/hyprland"
  if hyprland_running; then
    while IFS= read -r line; do
      if $dry_run; then
        run_change hyprctl eval "$line"
        continue
      fi
      # Its answer is Hyprland's, not a line of the mapping.
      hyprland_answer=$(hyprland_ask eval "$line") || return 1
      case $hyprland_answer in
        "" | ok) ;;
        *) warn "Hyprland refused $line: $(printf '%s' "$hyprland_answer" | head -n 1)"; return 1 ;;
      esac
    done <"$work/lines"
  fi
  hyprland_check_require
}

# The user's config must load the file; says which line to add if not.
hyprland_check_require() {
  tell_to_load Hyprland "$hyprland_config_dir/hyprland.lua" \
    "^[[:space:]]*require[[:space:]]*\\(?[[:space:]]*[\"']touchscreen-outputs[\"']" "$hyprland_mapping_file" \
    'require("touchscreen-outputs")' /usr/share/hypr/hyprland.lua
}

desktop_kept() {  # desktop_kept NODE
  local name output
  name=$(desktop_key "$1" 2>/dev/null) || return 0
  # The output is a plain name: the literal, its quotes dropped.
  output=$(kept_after_prefix "$hyprland_mapping_file" "hl.device({ name = $(lua_string "$name"), output = " |
    sed -n 's/^"\([A-Za-z0-9_.:+-]*\)" })$/\1/p')
  [ -z "$output" ] || printf '%s\tfile:%s\n' "$output" "$hyprland_mapping_file"
}

# Hyprland keeps no matrix of ours, nor takes udev's.
desktop_kept_calibration() { :; }

# Hyprland reads its config again, the file put back with it.
desktop_apply_restored() {  # desktop_apply_restored DEVICES
  hyprland_running || return 0
  if $dry_run; then
    run_change hyprctl reload
  else
    hyprland_ask reload >/dev/null
  fi
}
