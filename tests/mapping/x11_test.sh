#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# X11: two identical panels on two ports and a pen are mapped now (a
# stand-in xinput records what it is asked), each X device that takes a
# matrix and no other, and kept by port; the autostart entry passes
# desktop-file-validate; at the next login each panel is found by its port
# after the event numbers and X ids have changed, and a pen whose X device
# is not made yet is reported, not counted as mapped; and the session's
# watcher, on a real Xvfb, maps a device that X adds later.
#   x11_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
autostart=$XDG_CONFIG_HOME/autostart/touch-release-probe-x11.desktop
kept=$XDG_CONFIG_HOME/touch-release-probe/x11-outputs
real_xinput=$(command -v xinput)

# The stand-ins: X's devices are the lines "ID NODE AXES" of $tmp/x-devices,
# AXES "axes" for a device that takes a matrix. X's own requests (a new
# master device) go to the real xinput.
mkdir "$tmp/bin"
cat >"$tmp/bin/xinput" <<EOF
#!/bin/sh
echo "\$*" >>"$tmp/xinput.log"
case "\$1" in
  list)
    if [ "\$2" = --long ]; then
      awk -v id="\$3" '\$1 == id && \$3 == "axes" { print "\\t\\tClass originated from: " id ". Type: XIValuatorClass" }' "$tmp/x-devices"
    else
      cut -d ' ' -f 1 "$tmp/x-devices"
    fi ;;
  list-props)
    node=\$(awk -v id="\$2" '\$1 == id { print \$2 }' "$tmp/x-devices")
    printf "Device '%s':\n\tDevice Enabled (183):\t1\n" "\$2"
    [ -z "\$node" ] || printf '\tDevice Node (285):\t"%s"\n' "\$node" ;;
  map-to-output) ;;
  *) exec "$real_xinput" "\$@" ;;
esac
EOF
cat >"$tmp/bin/xrandr" <<'EOF'
#!/bin/sh
printf 'Screen 0: minimum 320 x 200, current 5760 x 1080, maximum 16384 x 16384\n'
printf 'HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm\n'
printf '   1920x1080     60.00*+\n'
printf 'DP-1 disconnected (normal left inverted right x axis y axis)\n'
printf 'HDMI-2 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n'
printf 'HDMI-3 connected 1920x1080+3840+0 (normal left inverted right x axis y axis) 527mm x 296mm\n'
EOF
chmod +x "$tmp/bin/xinput" "$tmp/bin/xrandr"
PATH=$tmp/bin:$PATH
DISPLAY=:7
export DISPLAY
mapped_by_xinput() { grep map-to-output "$tmp/xinput.log" | sort; }

port1=pci-0000:00:14.0-usb-0:1:1.0-event
port2=pci-0000:00:14.0-usb-0:2:1.0-event
port3=pci-0000:00:14.0-usb-0:3:1.0-event
add_device event4 screen 0eef 0001 'eGalax Touch' "$port1"
add_device event5 screen 0eef 0001 'eGalax Touch' "$port2"
add_device event6 screen 1d6b 0104 'Virtual Panel'
add_device event9 pen 056a 0000 'Wacom Penpartner' "$port3"
# The pen has a device without axes, and one with (made when it came near).
printf '2\n11 /dev/input/event0\n12 %s axes\n13 %s axes\n14 %s axes\n15 %s\n16 %s axes\n' \
  "$tmp/dev/input/event4" "$tmp/dev/input/event5" "$tmp/dev/input/event6" \
  "$tmp/dev/input/event9" "$tmp/dev/input/event9" >"$tmp/x-devices"

lift event4
lift event5
lift event9
run_map -- "$tmp/dev/input/event4" "$tmp/dev/input/event5" "$tmp/dev/input/event9"
expect_status 0 "first run (the session's desktop: x11)"
[ "$(mapped_by_xinput)" = "map-to-output 12 HDMI-1
map-to-output 13 HDMI-2
map-to-output 16 HDMI-3" ] || fail "asked xinput: $(cat "$tmp/xinput.log")"
[ "$out" = "HDMI-1	$tmp/dev/input/event4	$tmp/dev/input/by-path/$port1
HDMI-2	$tmp/dev/input/event5	$tmp/dev/input/by-path/$port2
HDMI-3	$tmp/dev/input/event9	$tmp/dev/input/by-path/$port3" ] || fail "printed: $out"
desktop-file-validate "$autostart" || fail "$(cat "$autostart")"
grep -qx "Exec=$tmp/root/usr/bin/map-touchscreens --desktop x11 --watch" "$autostart" || fail "$(cat "$autostart")"

# The next login: other event numbers and X ids, the ports swapped round,
# and the pen not near yet. The panels are mapped; the pen is named, and
# the status says that not all is mapped.
case_the_next_login() {
  rm -r "$tmp/sys/class/input/event4" "$tmp/sys/class/input/event5" "$tmp/dev/input/by-path/$port1" "$tmp/dev/input/by-path/$port2"
  add_device event7 screen 0eef 0001 'eGalax Touch' "$port2"
  add_device event8 screen 0eef 0001 'eGalax Touch' "$port1"
  printf '21 %s axes\n22 %s axes\n23 %s\n' "$tmp/dev/input/event7" "$tmp/dev/input/event8" \
    "$tmp/dev/input/event9" >"$tmp/x-devices"
  : >"$tmp/xinput.log"
  run_map --desktop x11 --reapply
  expect_status 1 "the login's mapping, the pen not near"
  [ "$(mapped_by_xinput)" = "map-to-output 21 HDMI-2
map-to-output 22 HDMI-1" ] || fail "at login, asked xinput: $(cat "$tmp/xinput.log")"
  case $said in *"X has no device on $tmp/dev/input/event9 that takes a matrix"*) ;; *) fail "said: $said" ;; esac
}
run_case "The next login" case_the_next_login

# Nothing attached that X can map: a failure, never a silent success.
case_nothing_attached_that_x_can_map() {
  printf '23 %s\n' "$tmp/dev/input/event9" >"$tmp/x-devices"
  run_map --desktop x11 --reapply
  expect_status 1 "a login with nothing mappable"
  case $said in *"none of the 3 kept touchscreens could be mapped"*) ;; *) fail "said: $said" ;; esac
}
run_case "Nothing attached that X can map" case_nothing_attached_that_x_can_map

# Mapped again to the other output: replaced, not added.
case_mapped_again_to_the_other_output() {
  printf '21 %s axes\n22 %s axes\n' "$tmp/dev/input/event7" "$tmp/dev/input/event8" >"$tmp/x-devices"
  lift event8
  run_map --desktop x11 HDMI-2 -- "$tmp/dev/input/event8"
  expect_status 0 "second run"
  [ "$(grep -c . "$kept")" -eq 4 ] || fail "kept: $(cat "$kept")"
  grep -qx "$tmp/dev/input/by-path/$port1	HDMI-2" "$kept" || fail "kept: $(cat "$kept")"
}
run_case "Mapped again to the other output" case_mapped_again_to_the_other_output

# A device with no port could not be found at the next login: refused.
case_a_device_with_no_port_could_not_be_found() {
  cp "$kept" "$tmp/kept"
  : >"$tmp/xinput.log"
  printf '14 %s axes\n' "$tmp/dev/input/event6" >"$tmp/x-devices"
  lift event6
  run_map --desktop x11 HDMI-1 -- "$tmp/dev/input/event6"
  expect_status 1 "a device without a port"
  case $said in *"event6 has no port"*) ;; *) fail "said: $said" ;; esac
  cmp -s "$tmp/kept" "$kept" || fail "changed the kept list"
  ! grep -q map-to-output "$tmp/xinput.log" || fail "mapped a device without a port"
}
run_case "A device with no port could not be found at the next login" case_a_device_with_no_port_could_not_be_found

# The session's watcher, on a real X server: a device X adds later (here a
# new master's XTEST devices, standing in for a panel plugged in again and
# a pen's device without axes) is mapped when its port has an output, and
# only the one that takes a matrix.
case_the_session_s_watcher_on_a_real_x_server() {
  start_xvfb_held -screen 0 1024x768x24
  : >"$tmp/x-devices"
  : >"$tmp/xinput.log"
  XDG_RUNTIME_DIR=$tmp "$map" --desktop x11 --watch 2>"$tmp/watch.said" &
  watcher=$!
  # Gone with the test, should the case fail before it ends the watcher.
  hold "$watcher"
  # The XTEST devices of the next master device get the next two ids.
  last=$("$real_xinput" list --id-only | sort -n | tail -n 1)
  printf '%s %s axes\n%s %s\n' $((last + 3)) "$tmp/dev/input/event8" $((last + 4)) "$tmp/dev/input/event9" >"$tmp/x-devices"
  sleep 1
  xinput create-master plugged
  tries=0
  until grep -q map-to-output "$tmp/xinput.log" || [ $tries -ge 200 ]; do sleep 0.1; tries=$((tries + 1)); done
  sleep 0.5
  [ "$(mapped_by_xinput)" = "map-to-output $((last + 3)) HDMI-2" ] ||
    fail "the watcher asked xinput: $(cat "$tmp/xinput.log"); said: $(cat "$tmp/watch.said")"
  # A second watcher for the same display leaves at once.
  XDG_RUNTIME_DIR=$tmp timeout 5 "$map" --desktop x11 --watch || fail "a second watcher did not leave: status $?"
  kill "$watcher"
}
run_case "The session's watcher, on a real X server" case_the_session_s_watcher_on_a_real_x_server
