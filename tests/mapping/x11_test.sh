#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# X11: two identical panels on two ports are mapped now (a stand-in xinput
# records what it is asked) and kept by port; the autostart entry passes
# desktop-file-validate, and what it runs at login finds each panel by its
# port after the event numbers and X ids have changed.
#   x11_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
autostart=$XDG_CONFIG_HOME/autostart/touch-release-probe-x11.desktop

# The stand-ins: X's devices are the lines "ID NODE" of $tmp/x-devices.
mkdir "$tmp/bin"
cat >"$tmp/bin/xinput" <<EOF
#!/bin/sh
echo "\$*" >>"$tmp/xinput.log"
case "\$1" in
  list) cut -d ' ' -f 1 "$tmp/x-devices" ;;
  list-props)
    node=\$(awk -v id="\$2" '\$1 == id { print \$2 }' "$tmp/x-devices")
    printf "Device '%s':\n\tDevice Enabled (183):\t1\n" "\$2"
    [ -z "\$node" ] || printf '\tDevice Node (285):\t"%s"\n' "\$node" ;;
esac
EOF
cat >"$tmp/bin/xrandr" <<'EOF'
#!/bin/sh
printf 'Screen 0: minimum 320 x 200, current 3840 x 1080, maximum 16384 x 16384\n'
printf 'HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm\n'
printf '   1920x1080     60.00*+\n'
printf 'DP-1 disconnected (normal left inverted right x axis y axis)\n'
printf 'HDMI-2 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n'
EOF
chmod +x "$tmp/bin/xinput" "$tmp/bin/xrandr"
PATH=$tmp/bin:$PATH
DISPLAY=:7
export DISPLAY

port1=pci-0000:00:14.0-usb-0:1:1.0-event
port2=pci-0000:00:14.0-usb-0:2:1.0-event
add_device event4 screen 0eef 0001 'eGalax Touch' "$port1"
add_device event5 screen 0eef 0001 'eGalax Touch' "$port2"
add_device event6 screen 1d6b 0104 'Virtual Panel'
printf '2\n11 /dev/input/event0\n12 %s\n13 %s\n14 %s\n' \
  "$tmp/dev/input/event4" "$tmp/dev/input/event5" "$tmp/dev/input/event6" >"$tmp/x-devices"

lift event4
lift event5
run_map -- "$tmp/dev/input/event4" "$tmp/dev/input/event5"
expect_status 0 "first run (the session's desktop: x11)"
[ "$(grep map-to-output "$tmp/xinput.log")" = "map-to-output 12 HDMI-1
map-to-output 13 HDMI-2" ] || fail "asked xinput: $(cat "$tmp/xinput.log")"
[ "$out" = "HDMI-1	$tmp/dev/input/event4	$tmp/dev/input/by-path/$port1
HDMI-2	$tmp/dev/input/event5	$tmp/dev/input/by-path/$port2" ] || fail "printed: $out"
desktop-file-validate "$autostart" || fail "$(cat "$autostart")"
grep -qx "Exec=$tmp/root/usr/bin/map-touchscreens --desktop x11 --reapply" "$autostart" || fail "$(cat "$autostart")"

# The next login: other event numbers and X ids, the ports swapped round.
rm -r "$tmp/sys/class/input/event4" "$tmp/sys/class/input/event5" "$tmp/dev/input/by-path/"*
add_device event7 screen 0eef 0001 'eGalax Touch' "$port2"
add_device event8 screen 0eef 0001 'eGalax Touch' "$port1"
printf '21 %s\n22 %s\n' "$tmp/dev/input/event7" "$tmp/dev/input/event8" >"$tmp/x-devices"
: >"$tmp/xinput.log"
command=$(sed -n 's/^Exec=//p' "$autostart")
# shellcheck disable=SC2086  # the words of the Exec line
$command 2>"$tmp/said" || fail "the login's mapping failed: $(cat "$tmp/said")"
[ "$(grep map-to-output "$tmp/xinput.log" | sort)" = "map-to-output 21 HDMI-2
map-to-output 22 HDMI-1" ] || fail "at login, asked xinput: $(cat "$tmp/xinput.log")"

# Mapped again to the other output: replaced, not added.
lift event8
run_map --desktop x11 HDMI-2 -- "$tmp/dev/input/event8"
expect_status 0 "second run"
kept=$XDG_CONFIG_HOME/touch-release-probe/x11-outputs
[ "$(grep -c . "$kept")" -eq 3 ] || fail "kept: $(cat "$kept")"
grep -qx "$tmp/dev/input/by-path/$port1	HDMI-2" "$kept" || fail "kept: $(cat "$kept")"

# A device with no port could not be found at the next login: refused.
cp "$kept" "$tmp/kept"
: >"$tmp/xinput.log"
lift event6
run_map --desktop x11 HDMI-1 -- "$tmp/dev/input/event6"
expect_status 1 "a device without a port"
case $said in *"event6 has no port"*) ;; *) fail "said: $said" ;; esac
cmp -s "$tmp/kept" "$kept" || fail "changed the kept list"
! grep -q map-to-output "$tmp/xinput.log" || fail "mapped a device without a port"
