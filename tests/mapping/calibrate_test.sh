#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Calibrations kept where each desktop keeps them, from the lines that
# --calibrate prints, applied with --apply: sway's include file, labwc's
# rc.xml (a category of the device's own, started from the user's touch
# settings, or the user's own one of that name), KWin's kcminputrc (read
# back with the real kreadconfig5) and X11's list; whole files compared.
# A second run replaces, an identity removes, --calibrate --reset removes
# and keeps the mapping. What must change nothing: a matrix libinput would
# drop (an exponent, a comma, five numbers), --calibrate with no display,
# an output the desktop lacks, options that do not go together, and a udev
# desktop's device with no port.
#   calibrate_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
add_left_and_right
left=$tmp/dev/input/event4
right=$tmp/dev/input/event5
sway_file=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs
rc=$XDG_CONFIG_HOME/labwc/rc.xml
kept=$XDG_CONFIG_HOME/touch-release-probe/x11-calibrations
mkdir -p "$XDG_CONFIG_HOME/labwc"

# The lines a calibration prints: the walk's, each with its matrix; in
# X's and mutter's names for the outputs (HDMI-1) with "x11".
calibrated() {  # calibrated LEFT_MATRIX RIGHT_MATRIX [x11]
  hdmi=HDMI-A
  [ "${3:-}" != x11 ] || hdmi=HDMI
  printf '%s-1\t%s\t%s\t%s\n%s-2\t%s\t%s\t%s\n' "$hdmi" "$left" "$left_key" "$1" "$hdmi" "$right" "$right_key" "$2" \
    >"$tmp/calibrated"
}

expect_file() {  # expect_file WHAT FILE TEXT
  [ "$(cat "$2")" = "$3" ] || fail "$1: $2 holds:
$(cat "$2")"
}

# The KWin group's CalibrationMatrix, as KWin reads it.
kwin_matrix() {  # kwin_matrix eventN
  sys=$tmp/sys/class/input/$1/device
  kreadconfig5 --file kcminputrc --group Libinput --group "$(printf '%d' "0x$(cat "$sys/id/vendor")")" \
    --group "$(printf '%d' "0x$(cat "$sys/id/product")")" --group "$(cat "$sys/name")" --key CalibrationMatrix
}

cat >"$rc" <<'EOF'
<?xml version="1.0"?>
<labwc_config>
  <libinput>
    <device>
      <category>touch</category>
      <sendEventsMode>yes</sendEventsMode>
    </device>
    <device category="RIGHT panel">
      <sendEventsMode>disabledOnExternalMouse</sendEventsMode>
    </device>
  </libinput>
</labwc_config>
EOF

for desktop in sway labwc kde x11; do
  calibrated '1.08 0 -0.04 0 0.93 0.05' '-1 0 1 0 1 0' "$desktop"
  run_map --desktop "$desktop" --apply "$tmp/calibrated"
  expect_status 0 "$desktop, calibrated"
  [ "$out" = "$(cat "$tmp/calibrated")" ] || fail "$desktop printed: $out"
done
expect_file sway "$sway_file" '# Touchscreens and their outputs, written by map-touchscreens.
input "3823:1:Left_Panel" map_to_output HDMI-A-1
input "3823:2:Right_Panel" map_to_output HDMI-A-2
input "3823:1:Left_Panel" calibration_matrix 1.08 0 -0.04 0 0.93 0.05
input "3823:2:Right_Panel" calibration_matrix -1 0 1 0 1 0'
labwc_libinput='<?xml version="1.0"?>
<labwc_config>
  <libinput>
    <device>
      <category>touch</category>
      <sendEventsMode>yes</sendEventsMode>
    </device>
    <device category="RIGHT panel">
      <sendEventsMode>disabledOnExternalMouse</sendEventsMode>
      <calibrationMatrix>-1 0 1 0 1 0</calibrationMatrix>
    </device>
    <device writtenBy="map-touchscreens">
      <category>Left Panel</category>
      <sendEventsMode>yes</sendEventsMode>
      <calibrationMatrix>1.08 0 -0.04 0 0.93 0.05</calibrationMatrix>
    </device>
  </libinput>'
expect_file labwc "$rc" "$labwc_libinput"'
  <touch><deviceName>Left Panel</deviceName><mapToOutput>HDMI-A-1</mapToOutput></touch>
  <touch><deviceName>Right Panel</deviceName><mapToOutput>HDMI-A-2</mapToOutput></touch>
</labwc_config>'
[ "$(kwin_matrix event4)" = "1.08,0,-0.04,0,0,0.93,0.05,0,0,0,1,0,0,0,0,1" ] || fail "kde, left: $(kwin_matrix event4)"
[ "$(kwin_matrix event5)" = "-1,0,1,0,0,1,0,0,0,0,1,0,0,0,0,1" ] || fail "kde, right: $(kwin_matrix event5)"
expect_file x11 "$kept" "# Touchscreens and their calibrations, written by map-touchscreens.
$left_key	1.08 0 -0.04 0 0.93 0.05
$right_key	-1 0 1 0 1 0"

# Again, with the left one calibrated otherwise and the right one needing
# none: replaced, and removed.
case_again_with_the_left_one_calibrated_other() {
  for desktop in sway labwc kde x11; do
    calibrated '0 1 0 1 0 0' '1.000000 0.000000 0.000000 0.000000 1.000000 0.000000' "$desktop"
    run_map --desktop "$desktop" --apply "$tmp/calibrated"
    expect_status 0 "$desktop, calibrated again"
  done
  expect_file sway "$sway_file" '# Touchscreens and their outputs, written by map-touchscreens.
input "3823:1:Left_Panel" map_to_output HDMI-A-1
input "3823:2:Right_Panel" map_to_output HDMI-A-2
input "3823:1:Left_Panel" calibration_matrix 0 1 0 1 0 0'
  [ "$(xmlstarlet sel -t -m '//device' -v 'concat(@category, category)' -o = -v calibrationMatrix -o ';' "$rc")" = \
    "touch=;RIGHT panel=;Left Panel=0 1 0 1 0 0;" ] || fail "labwc, again: $(cat "$rc")"
  [ "$(kwin_matrix event4)" = "0,1,0,0,1,0,0,0,0,0,1,0,0,0,0,1" ] || fail "kde, left again: $(kwin_matrix event4)"
  [ -z "$(kwin_matrix event5)" ] || fail "kde, right again: $(kwin_matrix event5)"
  expect_file x11 "$kept" "# Touchscreens and their calibrations, written by map-touchscreens.
$left_key	0 1 0 1 0 0"
}
run_case "Again, the left one calibrated otherwise and the right one needing none" case_again_with_the_left_one_calibrated_other

# --calibrate --reset: the calibration goes, the mapping stays; the
# user's labwc file is as it was before, with the mapping.
case_calibrate_reset() {
  for desktop in sway labwc kde x11; do
    run_map --desktop "$desktop" --calibrate --reset
    expect_status 0 "$desktop, reset"
    case $said in *"The calibration kept for $left $right is removed."*) ;; *) fail "$desktop, reset, said: $said" ;; esac
    run_map --desktop "$desktop" --calibrate --reset
    case $said in *"No calibration was kept"*) ;; *) fail "$desktop, reset twice, said: $said" ;; esac
  done
  expect_file sway "$sway_file" '# Touchscreens and their outputs, written by map-touchscreens.
input "3823:1:Left_Panel" map_to_output HDMI-A-1
input "3823:2:Right_Panel" map_to_output HDMI-A-2'
  [ "$(xmlstarlet sel -t -m '//device' -v 'concat(@category, category)' -o = -v calibrationMatrix -o ';' "$rc")" = \
    "touch=;RIGHT panel=;" ] || fail "labwc, reset: $(cat "$rc")"
  [ -z "$(kwin_matrix event4)" ] || fail "kde, reset: $(kwin_matrix event4)"
  expect_file x11 "$kept" "# Touchscreens and their calibrations, written by map-touchscreens."
}
run_case "--calibrate --reset removes the calibration and keeps the mapping" case_calibrate_reset

# What changes nothing, with one line each.
files_now() { cat "$sway_file" "$rc" "$XDG_CONFIG_HOME/kcminputrc" "$kept"; }
files_now >"$tmp/before"
while IFS='|' read -r matrix why; do
  calibrated '1 0 0 0 1 0' "$matrix"
  run_map --desktop sway --apply "$tmp/calibrated"
  expect_status 1 "matrix '$matrix'"
  # A long one is shown cut.
  shown=$(printf '%s' "$matrix" | cut -c 1-120)
  [ "$shown" = "$matrix" ] || shown="$shown..."
  case $said in *"line 2: \"$shown\" is not a calibration matrix (six plain decimals, each between -1000 and 1000)."*) ;; *) fail "'$matrix' ($why): $said" ;; esac
done <<'EOF'
1e-3 0 0 0 1 0|an exponent, which libinput drops the whole matrix for
1,5 0 0 0 1 0|a decimal comma
1 0 0 0 1|five numbers
1 0 0 0 1 0 0|seven numbers
1 0 0 0 1 x|a word
1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111 0 0 0 1 0|a number of 310 digits
1001 0 0 0 1 0|beyond a sane range
1 0 0 0 -1000.5 0|beyond it below
1 0 0.1111111111111111111111111 0 1 0|more digits than a float holds
1  0 0 0 1 0|two blanks
EOF
calibrated '1 0 0 0 1 0' '-1 0 1 0 1 0'
while IFS='|' read -r arguments status words; do
  # shellcheck disable=SC2086  # words of a command line
  run_map $arguments
  expect_status "$status" "$arguments"
  case $said in *"$words"*) ;; *) fail "$arguments: $said" ;; esac
done <<EOF
--desktop sway --calibrate|1|--calibrate shows its targets on the screens: run it in your desktop session
--desktop sway --calibrate DP-9|1|sway has no output DP-9
--desktop sway --reset|2|--reset goes with --calibrate
--desktop sway --calibrate --reset HDMI-A-1|2|--calibrate --reset takes devices alone, after --
--desktop sway --calibrate --apply $tmp/calibrated|2|--calibrate goes with outputs and devices alone
--desktop weston --apply $tmp/calibrated|1|has no ID_PATH
EOF
files_now | cmp -s - "$tmp/before" || fail "a refused run changed the files"

# Root installing a user's calibration for GNOME, from a service with no
# HOME: the mapping stays the user's, so no config folder is needed; this
# device has no port to key the rule on.
case_root_installing_a_user_s_calibration_for() {
  if [ "$(id -u)" -eq 0 ]; then
    calibrated '1 0 0 0 1 0' '-1 0 1 0 1 0' x11
    status=0
    env -u HOME -u XDG_CONFIG_HOME "$map" --desktop gnome --apply "$tmp/calibrated" >/dev/null 2>"$tmp/said" || status=$?
    said=$(cat "$tmp/said")
    expect_status 1 "gnome's calibration as root without HOME"
    case $said in *"has no ID_PATH: udev knows no port to key a rule on."*) ;; *) fail "gnome as root: $said" ;; esac
  fi
}
run_case "Root installing a user's calibration for GNOME, from a service" case_root_installing_a_user_s_calibration_for

# Root removing GNOME's calibration from a service with no HOME: root's
# rules alone, so no config folder is needed (a dry run: the rules are the
# machine's own).
case_root_removing_a_calibration_for_gnome() {
  if [ "$(id -u)" -eq 0 ]; then
    stand_in_udevadm
    echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event4"
    status=0
    env -u HOME -u XDG_CONFIG_HOME PATH="$tmp/bin:$PATH" "$map" --desktop gnome --dry-run --calibrate --reset -- "$left" \
      >/dev/null 2>"$tmp/said" || status=$?
    said=$(cat "$tmp/said")
    expect_status 0 "gnome's reset as root without HOME"
  fi
}
run_case "Root removing GNOME's calibration, from a service" case_root_removing_a_calibration_for_gnome

# Root installing a udev calibration adds each panel again whose driver
# lets it go, once for its touch and its pen, so that the desktop reads the
# new matrix at once; a device of no driver waits for its next plug. A dry
# run, which would write the machine's own rules.
case_root_adds_a_calibrated_panel_again() {
  local driver
  if [ "$(id -u)" -eq 0 ]; then
    stand_in_udevadm
    echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event4"
    echo pci-0000:00:14.0-usb-0:1:1.1 >"$tmp/ports/event6"
    echo pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/ports/event5"
    add_device event6 pen 0eef 0001 'Left Panel Pen'
    same_panel event4 event6
    driver=$tmp/sys/bus/hid/drivers/hid-multitouch
    mkdir -p "$driver"
    : >"$driver/bind"
    : >"$driver/unbind"
    ln -s "$driver" "$tmp/sys/devices/hid-event4/driver"
    printf 'HDMI-1\t%s\t%s\t1.02 0 -0.01 0 1 0\nHDMI-1\t%s\t%s\t1.02 0 -0.01 0 1 0\nHDMI-2\t%s\t%s\t1 0 0.02 0 1 0\n' \
      "$left" pci-0000:00:14.0-usb-0:1:1.0 "$tmp/dev/input/event6" pci-0000:00:14.0-usb-0:1:1.1 \
      "$right" pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/calibrated"
    PATH=$tmp/bin:$PATH run_map --desktop gnome --dry-run --apply "$tmp/calibrated"
    expect_status 0 "gnome's calibration as root, a dry run"
    for words in "would add hid-event4 again: unbind it from $driver and bind it" \
      "$left: its panel was added again, as a new device; gnome takes its calibration now." \
      "$tmp/dev/input/event6: added again with its panel; gnome takes its calibration now." \
      "$right: gnome takes its new calibration when it is plugged in again, or at your next login."; do
      case "$out$said" in *"$words"*) ;; *) fail "not said: $words${newline}said: $out$said" ;; esac
    done
    if [ -s "$driver/unbind" ] || [ -s "$driver/bind" ]; then fail "a dry run unbound or bound the panel"; fi
  fi
}
run_case "Root adds a calibrated panel again, once for its touch and pen" case_root_adds_a_calibrated_panel_again

# Removing a udev calibration takes root; as anyone else, one line says so.
case_removing_a_udev_calibration_takes_root() {
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$tmp"
    mkdir "$tmp/nobody"
    chown nobody "$tmp/nobody"
    status=0
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$PATH" HOME="$tmp/nobody" \
      TOUCH_RELEASE_PROBE_SYSFS="$TOUCH_RELEASE_PROBE_SYSFS" TOUCH_RELEASE_PROBE_DEV="$TOUCH_RELEASE_PROBE_DEV" \
      "$map" --desktop gnome --calibrate --reset -- "$left" >/dev/null 2>"$tmp/said" || status=$?
    said=$(cat "$tmp/said")
    expect_status 1 "gnome's reset, not as root"
    [ "$said" = "map-touchscreens: gnome's calibrations are udev rules, which only root may remove: sudo map-touchscreens --desktop gnome --calibrate --reset" ] ||
      fail "gnome's reset, not as root, said: $said"
  fi
}
run_case "Removing a udev calibration takes root" case_removing_a_udev_calibration_takes_root
