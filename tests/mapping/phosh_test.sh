#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Phosh: found from its session before GNOME; the real gsettings (keyfile
# backend) holds, for each device's vendor:product, exactly the three
# values phoc compares, the make, model and serial that wlr-randr shows
# (a stand-in here, in its format; phoc itself is in the desktop VM); a pen
# goes to the tablet schema. Refused with one line: twin monitors, which
# three values cannot tell apart, and a run outside the session.
#   phosh_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
keyfile_gsettings

mkdir "$tmp/bin"
cat >"$tmp/bin/wlr-randr" <<'EOF_RANDR'
#!/bin/sh
cat "$WLR_RANDR_SAYS"
EOF_RANDR
chmod +x "$tmp/bin/wlr-randr"
WLR_RANDR_SAYS=$tmp/randr
export WLR_RANDR_SAYS
cat >"$tmp/randr" <<'EOF_RANDR'
DSI-1 "BOE Panel (DSI-1)"
  Make: BOE
  Model: Panel
  Physical size: 68x136 mm
  Enabled: yes
  Modes:
    720x1440 px, 60.000000 Hz (preferred, current)
  Position: 0,0
  Transform: 90
  Scale: 2.000000
HDMI-A-1 "Dell Inc. DELL U2419H ABC'123\ (HDMI-A-1)"
  Make: Dell Inc.
  Model: DELL U2419H
  Serial: ABC'123\
  Enabled: yes
  Modes:
    1920x1080 px, 60.000000 Hz (preferred, current)
  Position: 720,0
  Transform: normal
  Scale: 1.000000
EOF_RANDR

add_device event4 screen 0eef 0001 'eGalax Touch'
add_device event5 pen 056a 5000 'Wacom Pen'

# In its session: phoc's three values for each device, a pen's in the tablet schema.
in_the_session() {
  lift event4
  lift event5
  status=0
  PATH=$tmp/bin:$PATH WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=Phosh:GNOME timeout --foreground 120 "$map" >"$tmp/out" 2>"$tmp/said" || status=$?
  [ "$status" -eq 0 ] || fail "status $status: $(cat "$tmp/said")"
  value=$(gsettings get "$touchscreens/0eef:0001/" output)
  [ "$value" = "['BOE', 'Panel', '']" ] || fail "touchscreen: $value"
  value=$(gsettings get "$tablets/056a:5000/" output)
  [ "$value" = "['Dell Inc.', 'DELL U2419H', \"ABC'123\\\\\"]" ] || fail "pen: $value"
}
run_case "in its session, each device gets the make, model and serial phoc compares" in_the_session

# Twin monitors, and no session: nothing changes.
case_twin_monitors_and_no_session() {
  sed 's/Dell Inc\./BOE/; s/DELL U2419H/Panel/; /Serial/d' "$tmp/randr" >"$tmp/twins"
  lift event4
  status=0
  said=$(PATH=$tmp/bin:$PATH WLR_RANDR_SAYS=$tmp/twins WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=Phosh:GNOME \
    timeout --foreground 120 "$map" DSI-1 -- "$tmp/dev/input/event4" 2>&1 >/dev/null) || status=$?
  expect_status 1 "twin monitors"
  case $said in *"DSI-1 and HDMI-A-1 show monitors with one EDID identity, which phoc cannot tell apart"*) ;; *) fail "twins: $said" ;; esac
  run_map --desktop phosh DSI-1 -- "$tmp/dev/input/event4"
  expect_status 1 "no session"
  case $said in *"run this in the Phosh session"*) ;; *) fail "no session: $said" ;; esac
  [ "$(gsettings get "$touchscreens/0eef:0001/" output)" = "['BOE', 'Panel', '']" ] || fail "a refused run changed the key"
}
run_case "Twin monitors, and no session" case_twin_monitors_and_no_session
