# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# Phosh's compositor, phoc, on DRM in a login session (Debian unstable),
# on the display's two heads. phoc tells monitors apart by make, model and
# serial alone, so Virtual-2 shows another monitor here: its EDID with
# serial number 2, through the kernel's EDID override, before phoc starts.
# A panel mapped to Virtual-2 by the walk: touches made on it land where
# made in touch-where, full screen on Virtual-2, at once and after phoc
# starts again; phoc's log says it mapped the panel there.

command -v phoc >/dev/null || return 0
calibration_output=Virtual-2
override=/sys/kernel/debug/dri/0/Virtual-2/edid_override
# The bytes of Virtual-2's EDID, serial number 2 and block 0's checksum
# mended, as printf escapes.
edid=$(od -An -v -tu1 /sys/class/drm/card0-Virtual-2/edid | awk '
  { for (i = 1; i <= NF; i++) byte[n++] = $i }
  END {
    byte[12] = 2; byte[13] = byte[14] = byte[15] = 0
    sum = 0
    for (i = 0; i < 127; i++) sum += byte[i]
    byte[127] = (256 - sum % 256) % 256
    for (i = 0; i < n; i++) printf "\\%03o", byte[i]
  }')
# shellcheck disable=SC2059  # the escapes are the bytes
printf "$edid" >"$override"
phosh_session="DBUS_SESSION_BUS_ADDRESS=$session_bus WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=Phosh:GNOME XDG_SESSION_TYPE=wayland"
start_phoc() {
  : >/tmp/session.log
  start_session Phosh:GNOME /usr/bin/env G_MESSAGES_DEBUG=all /usr/bin/phoc
  log_says /tmp/session.log "Output 'Virtual-2' added" || :
}

scenario=phosh_phoc_maps_the_panel_to_its_output
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_phoc
# shellcheck disable=SC2086  # the words of the session's environment
map_as_user "Virtual-2=1" $phosh_session -- Virtual-2 -- "$panel"
kept=$(in_session gsettings get org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/1d6b:0106/ output)
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
elif ! echo "$kept" | grep -Eq "^\['Red Hat, Inc.', 'QEMU Monitor', '[^']+'\]$"; then
  fail $scenario "the key holds $kept; phoc: $(grep -a "Output '" /tmp/session.log | tr '\n' '|')"
else
  # shellcheck disable=SC2086
  expect_touches_land_where $scenario "1 0 0 0 1 0" $phosh_session
fi

scenario=phosh_phoc_keeps_the_mapping_after_a_restart
stop_session
start_phoc
log_says /tmp/session.log 'Mapping .*Resistive Panel.* to .*Virtual-2' || :
if ! grep -aq 'Mapping .*Resistive Panel.* to .*Virtual-2' /tmp/session.log; then
  fail $scenario "phoc's log: $(grep -a 'Mapping' /tmp/session.log | tr '\n' '|')"
else
  # shellcheck disable=SC2086
  expect_touches_land_where $scenario "1 0 0 0 1 0" $phosh_session
fi
stop_session
remove_panels
printf reset >"$override"
