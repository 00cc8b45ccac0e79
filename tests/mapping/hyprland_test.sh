#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Hyprland: the file of hl.device calls, loaded by a Lua interpreter as the
# user's hyprland.lua loads it, names each device as Hyprland does (lower
# case, blanks to dashes), whatever quotes its name holds; a second run
# replaces a device's line; the user is told to load the file until the
# config does. In a session (a stand-in hyprctl, in its JSON; Hyprland
# itself is in the desktop VM): its monitors are the outputs, each line
# goes to it at once, a device it does not know is refused. A calibration
# is refused, and changes nothing.
#   hyprland_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
hypr=$XDG_CONFIG_HOME/hypr
mapping=$hypr/touchscreen-outputs.lua

mkdir -p "$hypr"
add_device event4 screen 0eef 0001 'Bar & Co "Touch" <2>' pci-0000:00:14.0-usb-0:1:1.0-event
add_device event5 screen 1d6b 0104 'Back\Slash Panel'
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""

first_run() {
  lift event4
  lift event5
  run_map --desktop hyprland -- "$tmp/dev/input/event4" "$tmp/dev/input/event5"
  expect_status 0 "first run"
  case $said in *'You have no Hyprland config of your own: copy /usr/share/hypr/hyprland.lua'*'require("touchscreen-outputs")'*) ;; *) fail "first run said: $said" ;; esac
  printf 'hl.monitor({ output = "", mode = "preferred" })\nrequire("touchscreen-outputs")\n' >"$hypr/hyprland.lua"
  [ "$(hyprland_loaded "$hypr")" = 'bar-&-co-"touch"-<2>=HDMI-A-1
back\slash-panel=HDMI-A-2' ] || fail "Hyprland would read: $(hyprland_loaded "$hypr")"
}
run_case "a line per device, in Hyprland's names, and the line that loads them" first_run

second_run() {
  lift event5
  run_map --desktop hyprland HDMI-A-1 -- "$tmp/dev/input/event5"
  expect_status 0 "second run"
  case $said in *require*) fail "told to load the file again: $said" ;; esac
  [ "$(hyprland_loaded "$hypr")" = 'bar-&-co-"touch"-<2>=HDMI-A-1
back\slash-panel=HDMI-A-1' ] || fail "after the second run: $(hyprland_loaded "$hypr")"
  [ "$(grep -c 'hl.device' "$mapping")" -eq 2 ] || fail "one line per device: $(cat "$mapping")"
}
run_case "a second run replaces the device's line" second_run

# In a session: hyprctl's monitors and devices; each line sent at once.
mkdir "$tmp/bin"
# HYPRCTL_SLOW=N: gives up, as hyprctl does on a slow answer, N times;
# HYPRCTL_REFUSE=1: Hyprland refuses what it is told.
cat >"$tmp/bin/hyprctl" <<EOF_HYPRCTL
#!/bin/sh
printf "%s\\n" "\$*" >>"$tmp/hyprctl.log"
if [ "\$(wc -l <"$tmp/hyprctl.log")" -le "\${HYPRCTL_SLOW:-0}" ]; then
  echo "Couldn't read (5)"
  exit 1
fi
if [ -n "\${HYPRCTL_REFUSE:-}" ] && [ "\$1" = eval ]; then
  echo "error: no such output"
  exit 0
fi
case "\$*" in
  "-j monitors") printf '%s\\n' '[{"id": 0, "name": "DP-1", "disabled": false}, {"id": 1, "name": "DP-2", "disabled": true}]' ;;
  "-j devices") printf '%s\\n' '{"mice": [], "keyboards": [{"name": "at-keyboard"}], "tablets": [], "touch": [{"address": "0x1", "name": "back\\\\slash-panel"}], "switches": []}' ;;
  eval*) echo ok ;;
esac
EOF_HYPRCTL
chmod +x "$tmp/bin/hyprctl"
in_session() {  # in_session ARGUMENT...: map-touchscreens in a session
  status=0
  out=$(PATH=$tmp/bin:$PATH HYPRLAND_INSTANCE_SIGNATURE=test XDG_CURRENT_DESKTOP=Hyprland timeout --foreground 120 "$map" "$@" 2>"$tmp/said") ||
    status=$?
  said=$(cat "$tmp/said")
}

in_a_session() {
  lift event5
  in_session -- "$tmp/dev/input/event5"
  expect_status 0 "in a session"
  [ "$(hyprland_loaded "$hypr")" = 'bar-&-co-"touch"-<2>=HDMI-A-1
back\slash-panel=DP-1' ] || fail "in a session: $(hyprland_loaded "$hypr")"
  grep -qxF 'eval hl.device({ name = "back\\slash-panel", output = "DP-1" })' "$tmp/hyprctl.log" ||
    fail "hyprctl was asked: $(cat "$tmp/hyprctl.log")"
  # Hyprland's answers are not lines of the mapping.
  [ "$(printf '%s\n' "$out" | cut -f 1,2)" = "DP-1	$tmp/dev/input/event5" ] || fail "in a session, printed: $out"
}
run_case "in a session, each line is sent to Hyprland at once" in_a_session

# A Hyprland slow to answer is asked again, up to three times.
slow_to_answer() {
  for case in "2:0" "3:1"; do
    rm -f "$tmp/hyprctl.log"
    lift event5
    HYPRCTL_SLOW=${case%:*} in_session -- "$tmp/dev/input/event5"
    expect_status "${case#*:}" "hyprctl giving up ${case%:*} times"
  done
  case $said in "map-touchscreens: Hyprland did not answer hyprctl -j devices: Couldn't read (5)") ;;
    *) fail "hyprctl giving up: $said" ;; esac
}
run_case "a Hyprland slow to answer is asked again, up to three times" slow_to_answer

# An output Hyprland refuses: said, in one line.
refused_output() {
  rm -f "$tmp/hyprctl.log"
  lift event5
  HYPRCTL_REFUSE=1 in_session -- "$tmp/dev/input/event5"
  expect_status 1 "a refused line"
  case $said in *"Hyprland refused hl.device({ name = \"back\\\\slash-panel\", output = \"DP-1\" }): error: no such output") ;;
    *) fail "a refused line: $said" ;; esac
}
run_case "an output Hyprland refuses, said in one line" refused_output

unknown_device() {
  lift event4
  status=0
  said=$(PATH=$tmp/bin:$PATH HYPRLAND_INSTANCE_SIGNATURE=test timeout --foreground 120 "$map" --desktop hyprland -- "$tmp/dev/input/event4" 2>&1) ||
    status=$?
  expect_status 1 "a device Hyprland does not know"
  case $said in *"Hyprland has no device named 'bar-&-co-\"touch\"-<2>' for $tmp/dev/input/event4."*) ;; *) fail "unknown device: $said" ;; esac
}
run_case "a device Hyprland does not know by that name" unknown_device

# A calibration: refused in one line, before anything is written.
calibration_refused() {
  cp "$mapping" "$tmp/before"
  printf 'HDMI-A-2\t%s\t%s\t0 1 0 1 0 0\n' "$tmp/dev/input/event4" \
    "$tmp/dev/input/by-path/pci-0000:00:14.0-usb-0:1:1.0-event" >"$tmp/calibrated"
  run_map --desktop hyprland --apply "$tmp/calibrated"
  expect_status 1 "a calibration"
  case $said in *"Hyprland sets each touchscreen's calibration itself"*) ;; *) fail "calibration: $said" ;; esac
  cmp -s "$mapping" "$tmp/before" || fail "a refused run changed the file: $(cat "$mapping")"
}
run_case "a calibration, refused before anything is written" calibration_refused
