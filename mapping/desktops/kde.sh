# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# KDE Plasma (KWin on Wayland): the key OutputName in kcminputrc, in the
# group [Libinput][vendor][product][name] (ids in decimal), written with
# kwriteconfig6 or kwriteconfig5, which escape the name as KConfig needs.
# KWin takes it at the device's next start; when KWin runs, the device's
# D-Bus object (/org/kde/KWin/InputDevice/eventN) is told at once.

desktop_key_kind="vendor, product and name"

desktop_key() {
  read_device_info "$1" || return 1
  printf '%d\t%d\t%s' "0x$device_vendor" "0x$device_product" "$device_name"
}

kwin_running() {
  command -v busctl >/dev/null 2>&1 && busctl --user status org.kde.KWin >/dev/null 2>&1
}

desktop_check_tools() {
  kwriteconfig=$(command -v kwriteconfig6 || command -v kwriteconfig5) || {
    echo "map-touchscreens: kde needs kwriteconfig6 (or kwriteconfig5), which is not installed." >&2
    return 1
  }
  # Each comes in the package of the other.
  kreadconfig=$(dirname "$kwriteconfig")/$(basename "$kwriteconfig" | sed 's/^kwrite/kread/')
  ! kwin_running || need_commands "KWin's running session" kscreen-doctor jq
}

desktop_outputs() {
  if kwin_running; then
    kscreen-doctor -j | jq -r '.outputs[] | select(.connected and .enabled) | .name'
  else
    drm_connected_connectors
  fi
}


# The files a run writes.
desktop_files() { printf '%s\n' "$config_home/kcminputrc"; }

# KWin 6.7 finds a device's output by OutputUuid first, which it writes
# beside OutputName when it maps a device, and which wins over OutputName
# when it starts; seen in KWin 6.7.4, which did not take a file holding
# OutputName alone. The UUIDs are KWin's own, kept per connector in
# kwinoutputconfig.json (src/outputconfigurationstore.cpp, save). Prints
# the one of OUTPUT's connector; nothing when the file has none, or more
# than one (monitors that were plugged in there before).
kde_output_uuid() {  # kde_output_uuid OUTPUT
  [ -r "$config_home/kwinoutputconfig.json" ] || return 0
  jq -r --arg connector "$1" '[.[] | select(.name == "outputs") | .data[] |
      select(.connectorName == $connector and (.uuid // "") != "") | .uuid] | unique |
    if length == 1 then .[0] else empty end' "$config_home/kwinoutputconfig.json" 2>/dev/null || :
}

desktop_write() {  # desktop_write PLAN
  config=$config_home/kcminputrc
  running=false
  ! kwin_running || running=true
  while IFS="$(printf '\t')" read -r output node; do
    read_device_info "$node"
    set -- --file "$(file_behind "$config")" --group=Libinput \
      --group="$(printf '%d' "0x$device_vendor")" --group="$(printf '%d' "0x$device_product")" \
      --group="$device_name"
    # KWin, told at once, writes the UUID itself; else it comes from KWin's
    # file, or any older one goes.
    uuid=""
    $running || uuid=$(kde_output_uuid "$output")
    # Kept already: nothing to write, nor to tell KWin.
    if [ "$("$kreadconfig" "$@" --key=OutputName 2>/dev/null)" = "$output" ] &&
      { $running || [ "$("$kreadconfig" "$@" --key=OutputUuid 2>/dev/null)" = "$uuid" ]; }; then
      continue
    fi
    # The user's own file, before the first change of this run.
    $changed || back_up_once "$config"
    changed=true
    # By its path, through a link to the file behind it, which KConfig
    # would otherwise replace with a file of its own.
    run_change "$kwriteconfig" "$@" --key=OutputName "$output"
    if [ -n "$uuid" ]; then
      run_change "$kwriteconfig" "$@" --key=OutputUuid "$uuid"
    elif ! $running; then
      run_change "$kwriteconfig" "$@" --key=OutputUuid --delete
    else
      run_change busctl --user set-property org.kde.KWin "/org/kde/KWin/InputDevice/$(basename "$(readlink -f "$node")")" \
        org.kde.KWin.InputDevice outputName s "$output"
    fi
  done <"$1"
}

# KWin keeps a device's matrix as CalibrationMatrix in the same group:
# sixteen numbers of a 4x4 matrix, row by row, comma-separated, read in
# C's spelling (KWin 6.3.6, src/backends/libinput/device.cpp:
# setCalibrationMatrix, deserializeMatrix); its D-Bus property
# calibrationMatrix takes the same text, but reads back column by column.
kde_calibration_text() {  # kde_calibration_text MATRIX
  printf '%s 0 0 1 0 0 0 0 1\n' "$(printf '%s\n' "$1" | awk '{ print $1, $2, $3, 0, $4, $5, $6, 0 }')" |
    awk '{ for (i = 1; i <= NF; i++) { v = $i; if (v ~ /\./) { sub(/0+$/, "", v); sub(/\.$/, "", v) }
      if (v == "-0") v = 0; printf "%s%s", v, (i < NF ? "," : "\n") } }'
}

desktop_write_calibration() {  # desktop_write_calibration MATRICES
  config=$config_home/kcminputrc
  running=false
  ! kwin_running || running=true
  while IFS="$(printf '\t')" read -r output node matrix; do
    read_device_info "$node"
    set -- --file "$(file_behind "$config")" --group=Libinput \
      --group="$(printf '%d' "0x$device_vendor")" --group="$(printf '%d' "0x$device_product")" \
      --group="$device_name" --key=CalibrationMatrix
    kept=$("$kreadconfig" "$@" 2>/dev/null) || kept=""
    device_object=/org/kde/KWin/InputDevice/$(basename "$(readlink -f "$node")")
    if [ -z "$matrix" ] || is_identity "$matrix"; then
      [ -n "$kept" ] || continue
      $changed || back_up_once "$config"
      changed=true
      run_change "$kwriteconfig" "$@" --delete
      # The running KWin goes back to the device's default (udev's, if any).
      if $running; then
        default=$(busctl --user get-property org.kde.KWin "$device_object" org.kde.KWin.InputDevice \
          defaultCalibrationMatrix 2>/dev/null | sed -n 's/^s "\(.*\)"$/\1/p')
        [ -z "$default" ] || run_change busctl --user set-property org.kde.KWin "$device_object" \
          org.kde.KWin.InputDevice calibrationMatrix s "$(kde_transposed "$default")"
      fi
      continue
    fi
    text=$(kde_calibration_text "$matrix")
    [ "$kept" != "$text" ] || continue
    $changed || back_up_once "$config"
    changed=true
    # After --: a first number below 0 is no option.
    run_change "$kwriteconfig" "$@" -- "$text"
    ! $running || run_change busctl --user set-property org.kde.KWin "$device_object" \
      org.kde.KWin.InputDevice calibrationMatrix s "$text"
  done <"$1"
}

# A 4x4 matrix's sixteen comma-separated numbers, the other way round:
# what KWin reads back, column by column, as it takes them, row by row.
kde_transposed() {  # kde_transposed TEXT
  printf '%s\n' "$1" | awk -F , '{ for (i = 0; i < 16; i++) printf "%s%s", $((i % 4) * 4 + int(i / 4) + 1), (i < 15 ? "," : "\n") }'
}
