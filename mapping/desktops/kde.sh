# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# KDE Plasma (KWin on Wayland): the key OutputName in kcminputrc, in the
# group [Libinput][vendor][product][name] (ids in decimal), written with
# kwriteconfig6 or kwriteconfig5, which escape the name as KConfig needs.
# KWin takes it at the device's next start; when KWin runs, the device's
# D-Bus object (/org/kde/KWin/InputDevice/eventN) is told at once.

desktop_session_names="KDE"
desktop_key_kind="vendor, product and name"
desktop_tells_ports_apart=false
desktop_calibration_in_udev=false

desktop_key() {
  local device_vendor device_product device_name
  read_device_info "$1" || return 1
  printf '%d\t%d\t%s' "0x$device_vendor" "0x$device_product" "$device_name"
}

kwin_running() {
  command -v busctl >/dev/null 2>&1 && busctl --user status org.kde.KWin >/dev/null 2>&1
}

# Sets kwriteconfig and kreadconfig; fails, saying so, without them.
kde_find_kconfig() {
  kwriteconfig=$(command -v kwriteconfig6 || command -v kwriteconfig5) || {
    warn "kde needs kwriteconfig6 (or kwriteconfig5), which is not installed."
    return 1
  }
  # Each comes in the package of the other.
  kreadconfig=$(dirname "$kwriteconfig")/$(basename "$kwriteconfig" | sed 's/^kwrite/kread/')
}

desktop_check_tools() {
  kde_find_kconfig || return 1
  ! kwin_running || need_commands "KWin's running session" kscreen-doctor jq
}

# KWin turns a touch (and a pen) by its output's rotation after the
# matrix, and leaves a flip as it is (6.3.6, src/backends/libinput/
# connection.cpp, devicePointToGlobalPosition). An output's rotation
# starts as the turn of its panel in the case (the connector's panel
# orientation: src/outputconfigurationstore.cpp), so that is in it too.
# kscreen-doctor gives it as libkscreen's rotation, a bit per wl_output
# transform (libkscreen 6.3.4, backends/kwayland/waylandoutputdevice.cpp).
desktop_output_transform() {  # desktop_output_transform OUTPUT
  local rotation
  kwin_running || { echo 0; return; }
  rotation=$(kscreen-doctor -j 2>/dev/null | jq -r --arg output "$1" '
    [.outputs[] | select(.name == $output) | .rotation][0] // 1 |
    {"1": 0, "2": 1, "4": 2, "8": 3, "16": 0, "32": 1, "64": 2, "128": 3}[tostring] // 0') || rotation=0
  case $rotation in [0-3]) echo "$rotation" ;; *) echo 0 ;; esac
}

desktop_outputs() {
  if kwin_running; then
    kscreen-doctor -j | jq -r '.outputs[] | select(.connected and .enabled) | .name'
  else
    drm_connected_connectors
  fi
}


# At each login, the autostart entry tells KWin again each output that
# kcminputrc keeps. KWin 6.7 reads a group's OutputName, then its
# OutputUuid: a group with the name alone (KWin 6.3 keeps no UUIDs; nor do
# we, with KWin stopped, where its own file gives none) loses its output
# again when the named output is there already (src/backends/libinput/
# device.cpp: setConfigOutputName, setOutputUuid; seen after an upgrade
# from 6.3.6 to 6.7.4). Told over D-Bus, KWin 6.7 writes the UUID itself.
kde_autostart=$config_home/autostart/touch-release-probe-kde.desktop

# The files a run writes.
desktop_files() { printf '%s\n' "$config_home/kcminputrc" "$kde_autostart"; }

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
  local config running tell output node uuid device_vendor device_product device_name
  autostart_command || return 1
  config=$config_home/kcminputrc
  running=false
  ! kwin_running || running=true
  while IFS="$(printf '\t')" read -r output node; do
    read_device_info "$node"
    set -- --file "$(file_behind "$config")" --group=Libinput \
      --group="$(printf '%d' "0x$device_vendor")" --group="$(printf '%d' "0x$device_product")" \
      --group="$device_name"
    # KWin, told at once, writes the UUID itself; else it comes from KWin's
    # file, or any older one goes. A device KWin does not have (yet) is
    # kept in the file alone: KWin 6.3.6 reads a device's group as it adds
    # it, but from the file as it read it at its start
    # (src/backends/libinput/connection.cpp, applyDeviceConfig), so from
    # its next start.
    tell=false
    ! $running || ! kwin_has_device "$node" || tell=true
    uuid=""
    $tell || uuid=$(kde_output_uuid "$output")
    # Kept already: nothing to write, nor to tell KWin.
    if [ "$("$kreadconfig" "$@" --key=OutputName 2>/dev/null)" = "$output" ] &&
      { $tell || [ "$("$kreadconfig" "$@" --key=OutputUuid 2>/dev/null)" = "$uuid" ]; }; then
      continue
    fi
    # The user's own file, before the first change of this run.
    $changed || back_up_once "$config"
    keep_before "$config"
    changed=true
    # By its path, through a link to the file behind it, which KConfig
    # would otherwise replace with a file of its own.
    run_change "$kwriteconfig" "$@" --key=OutputName "$output"
    if [ -n "$uuid" ]; then
      run_change "$kwriteconfig" "$@" --key=OutputUuid "$uuid"
    elif ! $tell; then
      run_change "$kwriteconfig" "$@" --key=OutputUuid --delete
    else
      run_change busctl --user set-property org.kde.KWin "$(kde_device_object "$node")" \
        org.kde.KWin.InputDevice outputName s "$output"
    fi
  done <"$1"
  write_autostart "$kde_autostart" "Tells KWin again the output kept for each touchscreen" \
    "--desktop kde --reapply" KDE
}

kwin_has_device() {  # kwin_has_device NODE
  busctl --user get-property org.kde.KWin "$(kde_device_object "$1")" org.kde.KWin.InputDevice name >/dev/null 2>&1
}

kde_device_object() { printf '/org/kde/KWin/InputDevice/%s\n' "$(basename "$(readlink -f "$1")")"; }

# At login, or whenever asked: each device KWin has, with an output kept
# in kcminputrc and another one in KWin, is told the kept one.
desktop_reapply() {
  local status node kept object now
  kde_find_kconfig || return 1
  if ! kwin_running; then
    warn "--reapply tells the running KWin, which is not on the session's bus."
    return 1
  fi
  status=0
  for node in $(attached_event_devices); do
    kept=$(kde_read "$node" OutputName)
    [ -n "$kept" ] || continue
    object=$(kde_device_object "$node")
    now=$(kde_device_property "$object" outputName) || continue
    [ "$now" != "$kept" ] || continue
    run_change busctl --user set-property org.kde.KWin "$object" org.kde.KWin.InputDevice outputName s "$kept" || {
      warn "KWin would not map $node to $kept."
      status=1
    }
  done
  return $status
}

# KWin keeps a device's matrix as CalibrationMatrix in the same group:
# sixteen numbers of a 4x4 matrix, row by row, comma-separated, read in
# C's spelling (KWin 6.3.6 and 6.7.4, src/backends/libinput/device.cpp:
# setCalibrationMatrix, deserializeMatrix); its D-Bus property
# calibrationMatrix takes the same text.
kde_calibration_text() {  # kde_calibration_text MATRIX
  printf '%s 0 0 1 0 0 0 0 1\n' "$(printf '%s\n' "$1" | awk '{ print $1, $2, $3, 0, $4, $5, $6, 0 }')" |
    awk '{ for (i = 1; i <= NF; i++) { v = $i; if (v ~ /\./) { sub(/0+$/, "", v); sub(/\.$/, "", v) }
      if (v == "-0") v = 0; printf "%s%s", v, (i < NF ? "," : "\n") } }'
}

# The six numbers of a CalibrationMatrix text, its first two rows: KWin
# writes the sixteen row by row too (6.3.6, src/backends/libinput/
# device.cpp, Device::setCalibrationMatrix). Text of another shape is left
# as it is.
kde_matrix_of_text() {  # kde_matrix_of_text TEXT
  printf '%s\n' "$1" | awk -F ',' 'NF == 16 { print $1, $2, $3, $5, $6, $7; next } { print }'
}

desktop_write_calibration() {  # desktop_write_calibration MATRICES
  local config running output node matrix kept device_object text device_vendor device_product device_name
  config=$config_home/kcminputrc
  running=false
  ! kwin_running || running=true
  while IFS="$(printf '\t')" read -r output node matrix; do
    read_device_info "$node"
    set -- --file "$(file_behind "$config")" --group=Libinput \
      --group="$(printf '%d' "0x$device_vendor")" --group="$(printf '%d' "0x$device_product")" \
      --group="$device_name" --key=CalibrationMatrix
    kept=$("$kreadconfig" "$@" 2>/dev/null) || kept=""
    device_object=$(kde_device_object "$node")
    if [ -z "$matrix" ] || is_identity "$matrix"; then
      [ -n "$kept" ] || continue
      $changed || back_up_once "$config"
      keep_before "$config"
      changed=true
      run_change "$kwriteconfig" "$@" --delete
      # The running KWin goes back to the device's default (udev's, if any).
      ! $running || kde_set_default_calibration "$device_object"
      continue
    fi
    text=$(kde_calibration_text "$matrix")
    [ "$kept" != "$text" ] || continue
    $changed || back_up_once "$config"
    keep_before "$config"
    changed=true
    # After --: a first number below 0 is no option.
    run_change "$kwriteconfig" "$@" -- "$text"
    ! $running || run_change busctl --user set-property org.kde.KWin "$device_object" \
      org.kde.KWin.InputDevice calibrationMatrix s "$text"
  done <"$1"
}

# KWin takes a matrix's sixteen numbers row by row, and reads them back in
# the order it keeps them: row by row in KWin 6.7.4 (src/backends/libinput/
# device.cpp, serializeMatrix), column by column in 6.3.6. So the default it
# reads back is set as it is, and, when KWin then reads back its transpose,
# set the other way round.
kde_set_default_calibration() {  # kde_set_default_calibration DEVICE_OBJECT
  local default
  default=$(kde_device_property "$1" defaultCalibrationMatrix) || return 0
  [ -n "$default" ] || return 0
  run_change busctl --user set-property org.kde.KWin "$1" org.kde.KWin.InputDevice calibrationMatrix s "$default"
  ! $dry_run || return 0
  same_numbers "$(kde_device_property "$1" calibrationMatrix)" "$default" ||
    run_change busctl --user set-property org.kde.KWin "$1" org.kde.KWin.InputDevice calibrationMatrix s \
      "$(kde_transposed "$default")"
}

# A string property of one of KWin's devices; fails when KWin has no such
# device.
kde_device_property() {  # kde_device_property DEVICE_OBJECT PROPERTY
  local reply
  reply=$(busctl --user get-property org.kde.KWin "$1" org.kde.KWin.InputDevice "$2" 2>/dev/null) || return 1
  printf '%s\n' "$reply" | sed -n 's/^s "\(.*\)"$/\1/p'
}

# Whether two comma-separated lists hold the same numbers, to a float's
# precision (KWin spells them as Qt does).
same_numbers() {  # same_numbers A B
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, ","); if (n != split(b, y, ",")) exit 1
    for (i = 1; i <= n; i++) { d = x[i] - y[i]; if (d > 1e-5 || d < -1e-5) exit 1 } }'
}

# A 4x4 matrix's sixteen comma-separated numbers, the other way round.
kde_transposed() {  # kde_transposed TEXT
  printf '%s\n' "$1" | awk -F , '{ for (i = 0; i < 16; i++) printf "%s%s", $((i % 4) * 4 + int(i / 4) + 1), (i < 15 ? "," : "\n") }'
}

# What kcminputrc keeps under KEY in the device's group; nothing where it
# keeps none.
kde_read() {  # kde_read NODE KEY
  local device_vendor device_product device_name
  read_device_info "$1" 2>/dev/null || return 0
  "$kreadconfig" --file "$(file_behind "$config_home/kcminputrc")" --group=Libinput \
    --group="$(printf '%d' "0x$device_vendor")" --group="$(printf '%d' "0x$device_product")" \
    --group="$device_name" --key="$2" 2>/dev/null || :
}

# The running KWin's output for a device it has, else the file's.
desktop_kept() {  # desktop_kept NODE
  local output
  kde_find_kconfig 2>/dev/null || return 0
  output=""
  if kwin_running && kwin_has_device "$1"; then
    output=$(kde_device_property "$(kde_device_object "$1")" outputName) || output=""
  fi
  [ -n "$output" ] || output=$(kde_read "$1" OutputName)
  [ -z "$output" ] || printf '%s\tfile:%s\n' "$output" "$config_home/kcminputrc"
}

desktop_kept_calibration() {  # desktop_kept_calibration NODE
  local text
  text=""
  ! kde_find_kconfig 2>/dev/null || text=$(kde_read "$1" CalibrationMatrix)
  if [ -n "$text" ]; then
    printf '%s\tfile:%s\n' "$(kde_matrix_of_text "$text")" "$config_home/kcminputrc"
  else
    udev_kept_calibration "$1"
  fi
}

# The running KWin, told each device's output and matrix as kcminputrc
# keeps them now: none, where it keeps none. KWin writes what it is told
# into kcminputrc, which --revert then puts back again.
desktop_apply_restored() {  # desktop_apply_restored DEVICES
  local node object text
  kde_find_kconfig || return 1
  kwin_running || return 0
  while IFS= read -r node; do
    kwin_has_device "$node" || continue
    object=$(kde_device_object "$node")
    run_change busctl --user set-property org.kde.KWin "$object" org.kde.KWin.InputDevice outputName s \
      "$(kde_read "$node" OutputName)"
    text=$(kde_read "$node" CalibrationMatrix)
    if [ -n "$text" ]; then
      run_change busctl --user set-property org.kde.KWin "$object" org.kde.KWin.InputDevice calibrationMatrix s "$text"
    else
      kde_set_default_calibration "$object"
    fi
  done <"$1"
}
