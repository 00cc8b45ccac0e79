# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# map-touchscreens --calibrate: after the walk has found each screen's
# panel, touchscreen-prompt --calibrate shows targets on that screen and
# prints the libinput calibration matrix that puts each touch on its
# target; the matrices are kept where the desktop keeps them. Desktops
# with a setting of their own define desktop_write_calibration; for the
# others the matrix is libinput's default, a udev property on the device's
# port, which only root may set.

calibration_rules=/etc/udev/rules.d/70-touchscreen-calibration.rules
identity_matrix="1 0 0 0 1 0"

# An awk function, is_matrix(TEXT): whether TEXT is six plain decimals, as
# libinput reads them, one blank apart, each of at most 20 characters and
# between -1000 and 1000 (a calibration moves a touch by a screen or two,
# not by thousands).
matrix_awk='
function is_matrix(text,    n, i, number) {
  n = split(text, number, " ")
  if (n != 6 || text ~ /^ | $|  |\t/) return 0
  for (i = 1; i <= 6; i++)
    if (number[i] !~ /^-?[0-9]+(\.[0-9]+)?$/ || length(number[i]) > 20 ||
        number[i] + 0 > 1000 || number[i] + 0 < -1000) return 0
  return 1
}'

# True when TEXT is such a matrix.
is_matrix() {  # is_matrix TEXT
  printf '%s\n' "$1" | awk "$matrix_awk"'{ exit !is_matrix($0) }'
}

# True when MATRIX leaves every touch where it is.
is_identity() {  # is_identity MATRIX
  printf '%s\n' "$1" | awk -v id="$identity_matrix" '{
    split(id, want, " "); for (i = 1; i <= 6; i++) if ($i + 0 != want[i] + 0) exit 1 }'
}

# The numbers of TEXT, a matrix as a desktop keeps it (blanks between the
# numbers, POINT as the decimal point), one blank apart with "." as the
# point, as the result lines have them; whether that is a matrix,
# is_matrix tells.
matrix_unspelled() {  # matrix_unspelled TEXT [POINT]
  printf '%s\n' "$1" | point=${2:-.} awk '{
    for (i = 1; i <= NF; i++) {
      v = $i; at = index(v, ENVIRON["point"])
      if (at) v = substr(v, 1, at - 1) "." substr(v, at + length(ENVIRON["point"]))
      printf "%s%s", v, (i < NF ? " " : "\n") } }'
}

# MATRIX with SEPARATOR between its numbers and POINT as its decimal point.
matrix_spelled() {  # matrix_spelled MATRIX SEPARATOR [POINT]
  printf '%s\n' "$1" | awk -v sep="$2" -v point="${3:-.}" '{
    for (i = 1; i <= NF; i++) { v = $i; sub(/\./, point, v); printf "%s%s", v, (i < NF ? sep : "\n") } }'
}

# TRANSFORM (0 to 7) followed by a turn of TURN (0 to 3): the turns add,
# and a flip stays a flip (mutter 48's mtk_monitor_transform_transform,
# for a turn that is not flipped).
turned_transform() {  # turned_transform TRANSFORM TURN
  echo $((($1 % 4 + $2) % 4 + $1 / 4 * 4))
}

# A desktop that keeps no matrix says why, before anything is done.
check_desktop_keeps_calibrations() {
  [ -z "$desktop_refuses_calibration" ] || die 1 "$desktop_refuses_calibration"
}

# The calibration's own checks, made before the walk: it shows targets on
# the screen, so it needs a display and the prompt's program.
check_calibration_possible() {
  [ -n "${WAYLAND_DISPLAY:-}${DISPLAY:-}" ] ||
    die 1 "--calibrate shows its targets on the screens: run it in your desktop session (no display is reachable from here)."
  [ -x "$prompt_program" ] ||
    die 1 "--calibrate needs touchscreen-prompt, which is not installed (package touch-release-probe-prompt)."
}

# The calibration walk for the device on NODE, on OUTPUT: MODE is
# --calibrate, or --calibrate-pen for a panel's pen after its touch. Adds
# its line (output, node, matrix) to $work/matrices. Returns 3 where the
# person skipped the pen (which the prompt says); any other step cancelled
# or failed ends the run before anything is written.
calibrate_device() {  # calibrate_device MODE OUTPUT NODE TRANSFORM
  local status matrix
  # Its own lines ("OUTPUT: target N of M at X,Y") pass on as they come,
  # for scripts; an error of its own is said once, as ours.
  rm -f "$work/prompt.said"
  {
    status=0
    "$prompt_program" "$1" "$2" "$3" "$4" 2>&1 >"$work/matrix" || status=$?
    echo "$status" >"$work/prompt.status"
  } | sed -u -n -e "/^touchscreen-prompt: /{s///;w $work/prompt.said" -e 'b' -e '}' -e p >&2
  status=$(cat "$work/prompt.status")
  [ "$status" -ne "$prompt_skipped" ] || [ "$1" != --calibrate-pen ] || return "$prompt_skipped"
  if [ "$status" -ne 0 ]; then
    [ ! -s "$work/prompt.said" ] || die 1 "$2: $(tail -n 1 "$work/prompt.said"); nothing was changed."
    exit 1
  fi
  matrix=$(cat "$work/matrix")
  is_matrix "$matrix" || die 1 "$2: the calibration of $3 ended without a matrix; nothing was changed."
  if is_identity "$matrix"; then
    say "$2: $3 needs no calibration; none is kept."
  else
    say "$2: $3 calibrated: $matrix"
  fi
  printf '%s\t%s\t%s\n' "$2" "$3" "$matrix" >>"$work/matrices"
}

# For each line of PLAN (output, node), the calibration walk on that
# output; then, where the device touched was a panel's touch screen, the
# same with each pen of that panel in PANELS (output, node), which may be
# skipped. Writes $work/matrices (output, node, matrix).
calibrate_plan() {  # calibrate_plan PLAN PANELS
  local output node transform pen
  : >"$work/matrices"
  while IFS="$(printf '\t')" read -r output node; do
    transform=$(desktop_output_transform "$output") || exit 1
    say "Touch the targets on $output, one at a time, with the tip of a finger or a stylus."
    calibrate_device --calibrate "$output" "$node" "$transform"
    ! is_pen "$node" || continue
    awk -F '\t' -v output="$output" '$1 == output { print $2 }' "$2" >"$work/pens"
    while IFS= read -r pen; do
      is_pen "$pen" || continue
      if ! has_pen_tip "$pen"; then
        say "$output: $pen is an eraser on a device of its own; it keeps the calibration it had."
        continue
      fi
      say "Now with the pen: touch the targets on $output again, with its tip, or skip the pen."
      calibrate_device --calibrate-pen "$output" "$pen" "$transform" || :
    done <"$work/pens"
  done <"$1"
}

# Keeps each line's matrix (output, node, matrix) where the desktop keeps
# it; an identity or an empty matrix removes what was kept. The output is
# "-" where none is known (--reset).
write_calibration() {  # write_calibration MATRICES
  check_desktop_keeps_calibrations
  desktop_write_calibration "$1"
}

# The udev rule that sets the matrix of the device on NODE as libinput's
# default: keyed on its port, and on its kind there (a pen and a touch
# screen can share one), so that the panel's alias, which takes its port,
# gets it too.
udev_calibration_rule() {  # udev_calibration_rule NODE
  local port kind
  port=$(port_for_rule "$1") || return 1
  kind=ID_INPUT_TOUCHSCREEN
  ! is_pen "$1" || kind=ID_INPUT_TABLET
  printf 'SUBSYSTEM=="input", KERNEL=="event*", ENV{ID_PATH}=="%s", ENV{%s}=="1",' "$port" "$kind"
}

udev_write_calibration() {  # udev_write_calibration MATRICES
  local output node matrix rule
  if [ "$(id -u)" -ne 0 ] && ! $dry_run && $reset; then
    warn "$desktop's calibrations are udev rules, which only root may remove: sudo map-touchscreens --desktop $desktop --calibrate --reset"
    return 1
  fi
  : >"$work/prefixes"
  : >"$work/lines"
  while IFS="$(printf '\t')" read -r output node matrix; do
    rule=$(udev_calibration_rule "$node") || return 1
    printf '%s\n' "$rule" >>"$work/prefixes"
    [ -z "$matrix" ] || is_identity "$matrix" ||
      printf '%s ENV{LIBINPUT_CALIBRATION_MATRIX}="%s"\n' "$rule" "$matrix" >>"$work/lines"
  done <"$1"
  if [ "$(id -u)" -ne 0 ] && ! $dry_run; then
    # The mapping is written; the rules wait for root.
    say "$desktop reads a calibration only from udev, which only root may change. Keep the lines this prints in a file and install their rules with: sudo map-touchscreens --desktop $desktop --apply FILE"
    return 0
  fi
  merge_own_file "$calibration_rules" "$work/prefixes" "$work/lines" "$work/rules" \
    "Touchscreen calibrations (libinput's defaults), written by map-touchscreens."
  ! holds_already "$calibration_rules" "$work/rules" || return 0
  replace_file "$calibration_rules" "$work/rules"
  run_change udevadm control --reload
  run_change udevadm trigger --action=change --subsystem-match=input
  run_change udevadm settle
  udev_tell_when_calibration_applies "$1"
}

# libinput reads the property only when a device is added: an alias is
# started again, and a panel whose driver lets it go is unbound and bound
# again (as root: its touch and its pen, once), so that the desktop gets
# it as a new device at once; any other takes it when it is plugged in
# again or the desktop starts again.
udev_tell_when_calibration_applies() {  # udev_tell_when_calibration_applies MATRICES
  local output node matrix number parent
  : >"$work/added-again"
  while IFS="$(printf '\t')" read -r output node matrix; do
    number=$(alias_number "$node")
    if [ -n "$number" ] && command -v systemctl >/dev/null 2>&1; then
      run_change systemctl restart "touchscreen-alias@$number.service"
      say "$node: the alias was started again, as a new device; $desktop takes its calibration now."
      continue
    fi
    parent=$(driven_parent "$node")
    if [ -n "$parent" ] && grep -qxF "$parent" "$work/added-again"; then
      say "$node: added again with its panel; $desktop takes its calibration now."
    elif [ -n "$parent" ] && add_again "$parent"; then
      printf '%s\n' "$parent" >>"$work/added-again"
      say "$node: its panel was added again, as a new device; $desktop takes its calibration now."
    else
      say "$node: $desktop takes its new calibration when it is plugged in again, or at your next login."
    fi
  done <"$1"
  [ ! -s "$work/added-again" ] || run_change udevadm settle
}

# The device that NODE's input device hangs from (a HID or virtio device),
# where a driver is bound to it that may be told to let it go; nothing for
# a device of no driver (uinput's).
driven_parent() {  # driven_parent NODE
  local parent
  parent=$(readlink -f "$(device_sysfs "$1")/device" 2>/dev/null) || return 0
  [ -w "$parent/driver/unbind" ] && [ -w "$parent/driver/bind" ] || return 0
  printf '%s\n' "$parent"
}

# Unbinds the device in sysfs folder PARENT from its driver and binds it
# again; fails, saying why, where the driver refuses. Bound again it is a
# new device, read from udev anew.
add_again() {  # add_again PARENT
  local driver name
  driver=$(readlink -f "$1/driver") || return 1
  name=${1##*/}
  if $dry_run; then
    say "would add $(shown "$name") again: unbind it from $(shown "$driver") and bind it"
    return 0
  fi
  if ! printf '%s' "$name" 2>/dev/null >"$driver/unbind"; then
    warn "$(shown "$driver") would not let $(shown "$name") go."
    return 1
  fi
  printf '%s' "$name" 2>/dev/null >"$driver/bind" && return 0
  warn "$(shown "$driver") took $(shown "$name") back only in part: unplug it and plug it in again."
  return 1
}
