# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Display outputs as the kernel sees them: the connected DRM connectors,
# their names in each desktop's spelling, and the monitor's identity read
# from its EDID. Used where the desktop itself is not there to ask.

# True when OUTPUT is one of the lines of OUTPUTS, whole: a name read from
# a file may hold a newline, each line of which grep -F would take for a
# name of its own.
is_one_of_outputs() {  # is_one_of_outputs OUTPUT OUTPUTS
  printf '%s\n' "$2" | output=$1 awk '$0 == ENVIRON["output"] { found = 1 } END { exit !found }'
}

# Prints the connected DRM connectors as the kernel names them
# (HDMI-A-1, eDP-1, Virtual-1), one per line, card by card.
drm_connected_connectors() {
  local status connector
  for status in "$sysfs_root"/class/drm/card*-*/status; do
    if [ ! -r "$status" ] || [ "$(cat "$status")" != connected ]; then continue; fi
    connector=${status%/status}
    connector=${connector##*/}
    printf '%s\n' "${connector#card*-}"
  done
}

# Prints the outputs of a running wlroots compositor, all of them or those
# it has enabled. wlr-randr prints each output's name at the start of a
# line, then its properties indented, "Enabled: yes" among them.
wlr_randr_outputs() {  # wlr_randr_outputs all|enabled
  wlr-randr | awk -v enabled_only="$([ "$1" != enabled ] || echo 1)" '
    /^[^ \t]/ { name = $1; if (!enabled_only) print name }
    enabled_only && /^[ \t]+Enabled: yes/ { print name }'
}

# mutter and X's modesetting driver say HDMI where the kernel says HDMI-A.
connector_in_mutter_spelling() {  # connector_in_mutter_spelling NAME
  case $1 in
    HDMI-A-*) printf 'HDMI-%s\n' "${1#HDMI-A-}" ;;
    *) printf '%s\n' "$1" ;;
  esac
}

# Prints the sysfs folder of a connector given in the kernel's or mutter's
# spelling; nothing when there is none.
drm_connector_sysfs() {  # drm_connector_sysfs NAME
  local connector name
  for connector in "$sysfs_root"/class/drm/card*-*; do
    [ -e "$connector/status" ] || continue
    name=${connector##*/}
    name=${name#card*-}
    if [ "$name" = "$1" ] || [ "$(connector_in_mutter_spelling "$name")" = "$1" ]; then
      printf '%s\n' "$connector"
      return 0
    fi
  done
}

# Prints a monitor's identity from its EDID as mutter computes it, on three
# lines: vendor (the three-letter code), product (the name descriptor, else
# the product code as 0x%04x) and serial (the serial descriptor, else the
# serial number as 0x%08x). A descriptor's text ends at a line feed, a NUL
# in it reads as a space, and text that is not ASCII is not used. Fails on
# an EDID too short to hold the base block.
edid_identity() {  # edid_identity FILE
  [ -r "$1" ] || return 1
  od -An -v -tu1 "$1" | awk '
    { for (i = 1; i <= NF; i++) byte[n++] = $i }
    function text(at,    s, i, c, ascii) {
      s = ""; ascii = 1
      for (i = at; i < at + 13; i++) {
        c = byte[i]
        if (c == 10) break
        if (c == 0) c = 32
        if (c >= 128) ascii = 0
        s = s sprintf("%c", c)
      }
      return ascii ? s : ""
    }
    END {
      if (n < 128) exit 1
      letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      v = byte[8] * 256 + byte[9]
      vendor = substr(letters, int(v / 1024) % 32, 1) substr(letters, int(v / 32) % 32, 1) substr(letters, v % 32, 1)
      for (d = 54; d < 126; d += 18) {
        if (byte[d] != 0 || byte[d + 1] != 0) continue
        if (byte[d + 3] == 252) name = text(d + 5)
        if (byte[d + 3] == 255) serial = text(d + 5)
      }
      if (name == "") name = sprintf("0x%04x", byte[11] * 256 + byte[10])
      if (serial == "") serial = sprintf("0x%08x", byte[12] + byte[13] * 256 + byte[14] * 65536 + byte[15] * 16777216)
      print vendor; print name; print serial
    }'
}

# Prints the name of the monitor on an output (its EDID name descriptor,
# or its product code), or nothing when the kernel knows no EDID for it.
monitor_name() {  # monitor_name OUTPUT
  local connector
  connector=$(drm_connector_sysfs "$1")
  [ -n "$connector" ] || return 0
  edid_identity "$connector/edid" 2>/dev/null | sed -n 2p
}

# The transform of a running wlroots compositor's OUTPUT as wl_output
# numbers it (0 to 7), from the name wlr-randr prints ("Transform: 90").
wlr_randr_transform() {  # wlr_randr_transform OUTPUT
  wlr-randr | awk -v output="$1" '
    /^[^ \t]/ { here = ($1 == output) }
    here && /^[ \t]+Transform:/ { transform = $2 }
    END {
      split("normal 90 180 270 flipped flipped-90 flipped-180 flipped-270", names, " ")
      for (i = 1; i <= 8; i++) if (names[i] == transform) { print i - 1; exit }
      print 0 }'
}
