#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# What every desktop shares: which desktop the session is, arguments that
# are refused, outputs the desktop lacks, identical panels, a tool that is
# missing, --dry-run and the end of a timeout; none of these writes a file.
#   map_touchscreens_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"

add_device event4 screen 0eef 0001 'eGalax Touch' pci-0000:00:14.0-usb-0:1:1.0-event
add_device event5 screen 0eef 0001 'eGalax Touch' pci-0000:00:14.0-usb-0:2:1.0-event
add_device event6 screen 1d6b 0104 'Other Panel' pci-0000:00:14.0-usb-0:3:1.0-event
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
nothing_written() {  # nothing_written WHAT
  [ -z "$(find "$HOME" -type f)" ] || fail "$1 wrote: $(find "$HOME" -type f)"
}

# The session's desktop, from what its compositor sets; --reapply tells
# which one was found without watching anything.
case_the_session_s_desktop_from_what_its_comp() {
  while IFS='|' read -r environment desktop; do
    status=0
    # shellcheck disable=SC2086  # the words of the environment
    said=$(env $environment "$map" --reapply 2>&1) || status=$?
    case $desktop in
      none)
        [ "$status" -eq 2 ] || fail "$environment: status $status"
        case $said in *"cannot tell which desktop this is"*) ;; *) fail "$environment: $said" ;; esac ;;
      x11) [ "$status" -eq 0 ] || case $said in *"x11 needs xinput"*) ;; *) fail "$environment: $said" ;; esac ;;
      kde) case $said in *"--reapply tells the running KWin, which is not on the session's bus."*) ;; *) fail "$environment: $said" ;; esac ;;
      *) case $said in *"--reapply is for kde and x11 alone: $desktop applies"*) ;; *) fail "$environment: $said" ;; esac ;;
    esac
  done <<'EOF'
XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland|gnome
XDG_CURRENT_DESKTOP=ubuntu:GNOME XDG_SESSION_TYPE=x11 DISPLAY=:0|gnome
XDG_CURRENT_DESKTOP=GNOME-Kiosk:GNOME XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0|gnome
XDG_CURRENT_DESKTOP=GNOME-Kiosk XDG_SESSION_TYPE=x11 DISPLAY=:0|gnome
XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0|kde
XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=x11 DISPLAY=:0|x11
XDG_CURRENT_DESKTOP=labwc:wlroots WAYLAND_DISPLAY=wayland-0|labwc
XDG_CURRENT_DESKTOP=sway WAYLAND_DISPLAY=wayland-1|sway
SWAYSOCK=/run/user/1000/sway-ipc.sock WAYLAND_DISPLAY=wayland-1|sway
DISPLAY=:0|x11
XDG_SESSION_TYPE=tty|none
WAYLAND_DISPLAY=wayland-0|none
EOF
}
run_case "The session's desktop, from what its compositor sets" case_the_session_s_desktop_from_what_its_comp

# Arguments that could not be written safely, and unknown desktops or
# options: refused before anything is watched.
case_arguments_that_could_not_be_written_safe() {
  newline='
'
  for arguments in "HDMI\"1" "HDMI-1\", ENV{SYSTEMD_WANTS}=\"x" "HDMI'1" 'HDMI\1' "HDMI-1${newline}RUN+=\"/bin/true\"" \
    'HDMI 1' '' '--desktop=mutter' '--desktop' '--frobnicate' '--desktop=kde labwc' '--desktop=sway sway' \
    "$(printf 'A%.0s' $(seq 129))" "--$(printf '\033]0;x\007')" "HDMI$(printf '\033[2J')"; do
    status=0
    said=$("$map" --desktop sway "$arguments" 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 2 ] || fail "'$arguments': status $status, said: $said"
    case $said in "map-touchscreens: "*) ;; *) fail "'$arguments': said $said" ;; esac
    case $said in *"$(printf '\033')"* | *"parameter not set"* | *"unbound"*) fail "'$arguments': said $said" ;; esac
  done
  nothing_written "refused arguments"
}
run_case "Arguments that could not be written safely, and unknown desktops" case_arguments_that_could_not_be_written_safe

# Each device after -- is one path, whatever it holds: a link with blanks
# and a glob's characters leads to its node; one leading nowhere is named.
case_each_device_after_is_one_path_whatever_i() {
  ln -s event6 "$tmp/dev/input/other panel *"
  lift event6
  run_map --desktop sway HDMI-A-1 -- "$tmp/dev/input/other panel *"
  expect_status 0 "a device path with blanks"
  [ "$out" = "HDMI-A-1	$tmp/dev/input/event6	$tmp/dev/input/by-path/pci-0000:00:14.0-usb-0:3:1.0-event" ] ||
    fail "a device path with blanks printed: $out"
  rm -rf "$HOME/.config" "$HOME/.local"
  run_map --desktop sway HDMI-A-1 -- "$tmp/dev/input/no such $(printf '\033[2J')node"
  expect_status 2 "a device path leading nowhere"
  [ "$said" = "map-touchscreens: '$tmp/dev/input/no such \\x1b[2Jnode' is not a device node." ] ||
    fail "a device path leading nowhere said: $said"
  rm "$tmp/dev/input/other panel *"
  nothing_written "a device path leading nowhere"
  status=0
  said=$("$map" --desktop kde --watch 2>&1) || status=$?
  if [ "$status" -ne 2 ] || [ "$said" != "map-touchscreens: --watch is for x11 alone: kde maps each device it adds itself" ]; then
    fail "kde --watch: status $status, said: $said"
  fi
}
run_case "Each device after -- is one path, whatever it holds" case_each_device_after_is_one_path_whatever_i

# Two panels of one model on sway, kde, labwc and gnome: named, and none
# mapped; an alias per port is named as the way out.
case_two_panels_of_one_model_on_sway_kde_labw() {
  for desktop in sway kde labwc gnome; do
    lift event4
    run_map --desktop "$desktop" --dry-run
    expect_status 3 "identical panels on $desktop"
    case $said in
      *"event4 and $tmp/dev/input/event5 look the same to $desktop"*"sudo map-touchscreens --tell-apart', then run this again."*) ;;
      *) fail "identical panels on $desktop: $said" ;;
    esac
    [ -z "$out" ] || fail "identical panels on $desktop: printed $out"
  done
  nothing_written "identical panels"
}
run_case "Two panels of one model on sway, kde, labwc and gnome" case_two_panels_of_one_model_on_sway_kde_labw

# An output the desktop lacks is named with those it has.
case_an_output_the_desktop_lacks_is_named_wit() {
  run_map --desktop sway HDMI-A-3 -- "$tmp/dev/input/event6"
  expect_status 1 "an unknown output"
  case $said in *"sway has no output HDMI-A-3; it has: HDMI-A-1 HDMI-A-2"*) ;; *) fail "unknown output: $said" ;; esac
}
run_case "An output the desktop lacks is named with those it has" case_an_output_the_desktop_lacks_is_named_wit

# A tool the desktop needs: named.
case_a_tool_the_desktop_needs() {
  mkdir "$tmp/bin"
  for command in awk sed grep cat readlink dirname basename mktemp rm sort od cut getconf tr touch_release_probe; do
    ln -s "$(command -v "$command")" "$tmp/bin/$command"
  done
  status=0
  said=$(PATH=$tmp/bin "$map" --desktop labwc HDMI-A-1 -- "$tmp/dev/input/event6" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "without xmlstarlet: status $status, said $said"
  case $said in *"labwc needs xmlstarlet, which is not installed"*) ;; *) fail "without xmlstarlet: $said" ;; esac
  nothing_written "a missing tool"
}
run_case "A tool the desktop needs" case_a_tool_the_desktop_needs

# --dry-run: what would be written, and where; nothing written.
case_dry_run() {
  lift event6
  run_map --desktop sway --dry-run HDMI-A-2 -- "$tmp/dev/input/event6"
  expect_status 0 "--dry-run"
  case $out in
    *"would write $XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs:"*'input "7531:260:Other_Panel" map_to_output HDMI-A-2'*) ;;
    *) fail "--dry-run printed: $out" ;;
  esac
  nothing_written "--dry-run"
}
run_case "--dry-run writes nothing" case_dry_run

# The end of a timeout, while it waits for a touch: nothing written, and
# nothing left running.
case_the_end_of_a_timeout_while_it_waits_for() {
  status=0
  timeout 2 "$map" --desktop sway HDMI-A-1 -- "$tmp/dev/input/event6" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 124 ] || fail "under timeout: status $status"
  nothing_written "a timeout"
  ! pgrep -f "touch_release_probe $tmp" >/dev/null || fail "the tool was left running"
}
run_case "The end of a timeout, while it waits for a touch" case_the_end_of_a_timeout_while_it_waits_for
