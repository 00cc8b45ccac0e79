# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# sway: `input "vendor:product:name" map_to_output OUTPUT` lines in a file of
# their own under ~/.config/sway/config.d/, which the user's config reads
# with the usual `include` line; applied at once with swaymsg.

desktop_session_names="sway"
desktop_session_variable="SWAYSOCK"
desktop_key_kind="vendor:product:name"
desktop_tells_ports_apart=false
desktop_calibration_in_udev=false
sway_config_dir=$config_home/sway
sway_mapping_file=$sway_config_dir/config.d/touchscreen-outputs

# sway names a device vendor:product:name: ids in decimal; the name with
# leading and trailing whitespace dropped and every other blank or
# unprintable byte, a newline too, turned into an underscore (sway 1.10.1,
# sway/input/input-manager.c: input_device_get_identifier). For the quoted
# string of the config, quotes and backslashes are escaped, and a $ is
# doubled, which sway reads as one $ rather than a variable
# (sway/config.c: do_var_replacement).
desktop_key() {
  local name device_vendor device_product device_name
  read_device_info "$1" || return 1
  name=$device_name
  while :; do case $name in [[:space:]]*) name=${name#?} ;; *) break ;; esac; done
  while :; do case $name in *[[:space:]]) name=${name%?} ;; *) break ;; esac; done
  # ' -~' is [:print:] in the C locale, which busybox's tr -c cannot take.
  name=$(printf '%s' "$name" | LC_ALL=C tr -c ' -~' _ | LC_ALL=C sed 's/ /_/g; s/["\\]/\\&/g; s/\$/$$/g')
  printf '%d:%d:%s' "0x$device_vendor" "0x$device_product" "$name"
}

sway_running() {
  [ -n "${SWAYSOCK:-}" ] && swaymsg -t get_version >/dev/null 2>&1
}

desktop_check_tools() {
  [ -z "${SWAYSOCK:-}" ] || need_commands "sway's running session" swaymsg jq
}

desktop_outputs() {
  if sway_running; then
    swaymsg -t get_outputs --raw | jq -r '.[] | select(.active) | .name'
  else
    drm_connected_connectors
  fi
}


# The files a run writes.
desktop_files() { printf '%s\n' "$sway_mapping_file"; }

desktop_write() {  # desktop_write PLAN
  local output node identifier line
  : >"$work/prefixes"
  while IFS="$(printf '\t')" read -r output node; do
    identifier=$(desktop_key "$node")
    printf 'input "%s" map_to_output \n' "$identifier" >>"$work/prefixes"
    printf 'input "%s" map_to_output %s\n' "$identifier" "$output"
  done <"$1" >"$work/lines"
  merge_own_file "$sway_mapping_file" "$work/prefixes" "$work/lines" "$work/sway"
  replace_file "$sway_mapping_file" "$work/sway"

  if sway_running; then
    while IFS= read -r line; do
      run_change swaymsg -q "$line"
    done <"$work/lines"
  fi
  sway_check_include
}

# The user's config must read the file; says which line to add if not.
sway_check_include() {
  tell_to_load sway "$sway_config_dir/config" '^[[:space:]]*include[[:space:]].*config\.d/\*' "$sway_mapping_file" \
    "include $sway_config_dir/config.d/*" /etc/sway/config
}

# sway applies an output's transform after the matrix of a device mapped
# to it, as every wlroots compositor does (wlroots 0.18,
# types/wlr_cursor.c, apply_output_transform). But sway names a quarter
# turn the other way round from wl_output: seen in sway 1.10.1, where an
# output set with `transform 90`, which get_outputs also calls "90", turns
# touches as wl_output's 270; so "90" and "270" are swapped here. A flip
# is its own inverse.
desktop_output_transform() {  # desktop_output_transform OUTPUT
  sway_running || { echo 0; return; }
  swaymsg -t get_outputs --raw | jq -r --arg output "$1" '
    [.[] | select(.name == $output) | .transform][0] // "normal" |
    {"normal": 0, "90": 3, "180": 2, "270": 1, "flipped": 4, "flipped-90": 5, "flipped-180": 6, "flipped-270": 7}[.] // 0'
}

# `input "ID" calibration_matrix a b c d e f` in the same file; at once,
# the running sway gets it, or the identity for a matrix removed.
desktop_write_calibration() {  # desktop_write_calibration MATRICES
  local output node matrix identifier line
  : >"$work/prefixes"
  : >"$work/lines"
  : >"$work/now"
  while IFS="$(printf '\t')" read -r output node matrix; do
    identifier=$(desktop_key "$node")
    printf 'input "%s" calibration_matrix \n' "$identifier" >>"$work/prefixes"
    if [ -n "$matrix" ] && ! is_identity "$matrix"; then
      printf 'input "%s" calibration_matrix %s\n' "$identifier" "$matrix" >>"$work/lines"
    else
      matrix=$identity_matrix
    fi
    printf 'input "%s" calibration_matrix %s\n' "$identifier" "$matrix" >>"$work/now"
  done <"$1"
  merge_own_file "$sway_mapping_file" "$work/prefixes" "$work/lines" "$work/sway"
  ! holds_already "$sway_mapping_file" "$work/sway" || return 0
  replace_file "$sway_mapping_file" "$work/sway"
  sway_running || return 0
  # One word: swaymsg would take a first number below 0 for an option.
  while IFS= read -r line; do
    run_change swaymsg -q "$line"
  done <"$work/now"
}

# What the file keeps: sway's own get_inputs does not tell a device's
# output.
desktop_kept() {  # desktop_kept NODE
  local identifier output
  identifier=$(desktop_key "$1") || return 0
  output=$(kept_after_prefix "$sway_mapping_file" "input \"$identifier\" map_to_output ")
  [ -z "$output" ] || printf '%s\tfile:%s\n' "$output" "$sway_mapping_file"
}

desktop_kept_calibration() {  # desktop_kept_calibration NODE
  local identifier matrix
  identifier=$(desktop_key "$1") || return 0
  matrix=$(kept_after_prefix "$sway_mapping_file" "input \"$identifier\" calibration_matrix ")
  [ -z "$matrix" ] || printf '%s\tfile:%s\n' "$(matrix_unspelled "$matrix")" "$sway_mapping_file"
}

# The running sway, told each device's line as the file keeps it now: its
# output, or none (`map_to_output *`, sway/input/seat.c), and its matrix,
# or the identity.
desktop_apply_restored() {  # desktop_apply_restored DEVICES
  local node identifier output matrix
  sway_running || return 0
  while IFS= read -r node; do
    identifier=$(desktop_key "$node") || continue
    output=$(kept_after_prefix "$sway_mapping_file" "input \"$identifier\" map_to_output ")
    matrix=$(kept_after_prefix "$sway_mapping_file" "input \"$identifier\" calibration_matrix ")
    run_change swaymsg -q "input \"$identifier\" map_to_output ${output:-*}"
    run_change swaymsg -q "input \"$identifier\" calibration_matrix ${matrix:-$identity_matrix}"
  done <"$1"
}
