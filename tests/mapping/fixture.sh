# shellcheck shell=sh source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# What the mapping tests share: map-touchscreens installed from the build
# tree into a temporary prefix, a temporary home, and stand-ins for the
# kernel's view of devices and connectors (a sysfs tree, FIFOs for event
# nodes, EDID files) that the real tool watches; and named cases.
#   build=BUILD_DIR; . fixture.sh
tmp=$(mktemp -d)
# The names of the cases that failed, one per line.
cases_failed=""
# What a test leaves: its users, the processes holding its FIFOs open
# (each listed in a file, where a case's own subshell adds to them), its
# files. A test with a failed case fails, naming them.
clean_up() {
  # The status the test ends with, read before any other command (local
  # too) sets $?: a test the shell stopped (an unset variable) fails.
  local status=$? user
  [ ! -e "$tmp/users" ] || while read -r user; do userdel "$user"; done <"$tmp/users"
  # shellcheck disable=SC2046  # process ids
  kill $(cat "$tmp/holders" 2>/dev/null) 2>/dev/null || :
  rm -rf "$tmp"
  if [ -n "$cases_failed" ]; then
    printf 'failed cases:\n%s\n' "$cases_failed"
    exit 1
  fi
  exit "$status"
}
trap clean_up EXIT
# A process that goes with the test.
hold() { echo "$1" >>"$tmp/holders"; }  # hold PID
tmp=$(cd "$tmp" && pwd -P)
DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
map=$tmp/root/usr/bin/map-touchscreens
PATH=$tmp/root/usr/bin:$PATH
HOME=$tmp/home
XDG_CONFIG_HOME=$HOME/.config
TOUCH_RELEASE_PROBE_SYSFS=$tmp/sys
TOUCH_RELEASE_PROBE_DEV=$tmp/dev
export PATH HOME XDG_CONFIG_HOME TOUCH_RELEASE_PROBE_SYSFS TOUCH_RELEASE_PROBE_DEV
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE SWAYSOCK DISPLAY WAYLAND_DISPLAY LABWC_PID
mkdir -p "$HOME" "$tmp/sys/class/input" "$tmp/sys/class/drm" "$tmp/dev/input/by-path"

fail() {
  printf '%s\n' "$*"
  exit 1
}

# Runs the case NAME, COMMAND, in a subshell of its own: a failure ends
# that case alone, and the next one runs. What the cases share lies in
# $tmp. Standard input stays the test's own.
exec 3<&0
run_case() {  # run_case NAME COMMAND...
  local name status
  name=$1
  shift
  status=0
  # In the background, where set -e holds, unlike in a test of its status.
  ("$@") <&3 &
  wait $! || status=$?
  if [ "$status" -eq 0 ]; then
    printf 'ok: %s\n' "$name"
  else
    printf 'FAILED: %s\n' "$name"
    cases_failed="$cases_failed${cases_failed:+$newline}$name"
  fi
}
newline='
'


# A bitmap as sysfs prints it, in words of this machine's long, with the
# given bits set.
bitmap() {  # bitmap BIT...
  awk -v width="$(getconf LONG_BIT)" -v bits="$*" 'BEGIN {
    n = split(bits, bit, " "); top = 0
    for (i = 1; i <= n; i++) { w = int(bit[i] / width); word[w] += 2 ^ (bit[i] % width); if (w > top) top = w }
    for (w = top; w >= 0; w--) printf "%x%s", word[w], (w ? " " : "\n") }'
}

# An event device: its sysfs folder, its hardware (a HID device of its own,
# until same_panel or on_usb_device says otherwise) and a FIFO for its
# node, held open so that touches can be queued on it. KIND is screen,
# pen, eraser, pad (a touchpad) or buttons (a panel's own).
add_device() {  # add_device eventN KIND VENDOR PRODUCT NAME [BY_PATH_LINK_NAME]
  sys=$tmp/sys/class/input/$1/device
  mkdir -p "$sys/id" "$sys/capabilities" "$tmp/sys/devices/hid-$1"
  ln -s "$tmp/sys/devices/hid-$1" "$sys/device"
  printf '%s\n' "$3" >"$sys/id/vendor"
  printf '%s\n' "$4" >"$sys/id/product"
  printf '%s\n' "$5" >"$sys/name"
  case $2 in
    screen) bitmap 330 >"$sys/capabilities/key"; bitmap 1 >"$sys/properties" ;;
    pen) bitmap 320 330 >"$sys/capabilities/key"; bitmap 1 >"$sys/properties" ;;
    eraser) bitmap 321 >"$sys/capabilities/key"; bitmap 1 >"$sys/properties" ;;
    pad) bitmap 272 325 330 >"$sys/capabilities/key"; bitmap 0 >"$sys/properties" ;;
    buttons) bitmap 256 257 >"$sys/capabilities/key"; bitmap 1 >"$sys/properties" ;;
  esac
  mkfifo "$tmp/dev/input/$1"
  # Queued touches last only while the FIFO is open somewhere: a touch
  # queued before the holder has it open is lost when the writer closes.
  sleep 3600 <>"$tmp/dev/input/$1" &
  hold $!
  holds_open $! "$tmp/dev/input/$1"
  [ -z "${6:-}" ] || ln -s "../$1" "$tmp/dev/input/by-path/$6"
}

# Waits, up to 10 s, until process PID has FILE open as its standard input.
holds_open() {  # holds_open PID FILE
  local tries
  tries=0
  until [ "$(readlink "/proc/$1/fd/0" 2>/dev/null)" = "$2" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 1000 ] || fail "$2: its holder had not opened it after 10 s"
    sleep 0.01
  done
}

# Makes eventN a device of the HID device that eventM is on: one panel.
same_panel() {  # same_panel eventM eventN
  ln -sfn "$tmp/sys/devices/hid-$1" "$tmp/sys/class/input/$2/device/device"
}

# Puts eventN's HID device on interface INTERFACE of the USB device in
# sysfs folder NAME (as 1-2): devices on two interfaces of one USB device
# are one panel.
on_usb_device() {  # on_usb_device eventN NAME INTERFACE
  local usb
  usb=$tmp/sys/devices/pci0000:00/0000:00:14.0/usb1/$2
  mkdir -p "$usb/$2:$3/hid-$1"
  echo 0eef >"$usb/idVendor"
  echo 2 >"$usb/devnum"
  ln -sfn "$usb/$2:$3/hid-$1" "$tmp/sys/class/input/$1/device/device"
}

# Queues a finished touch on a device: BTN_TOUCH 0, then SYN_REPORT. Each
# input_event is two longs of time, then type, code and value. The two go
# in one write, as the kernel hands them over: a probe already waiting
# must never read part of them.
lift() {  # lift eventN
  zeros=$(($(getconf LONG_BIT) / 4))
  {
    i=0
    while [ $i -lt "$zeros" ]; do printf '\000'; i=$((i + 1)); done
    printf '\001\000\112\001\000\000\000\000'
    i=0
    while [ $i -lt "$zeros" ]; do printf '\000'; i=$((i + 1)); done
    printf '\000\000\000\000\000\000\000\000'
  } >"$tmp/lift"
  cat "$tmp/lift" 1<>"$tmp/dev/input/$1"
}

# A connector with a monitor, and an EDID made of the fields that mutter
# reads: the vendor code, the product code, the serial number and two
# descriptors (name, serial), each left out when given as "".
add_connector() {  # add_connector cardN-NAME VENDOR PRODUCT_CODE SERIAL_NUMBER NAME SERIAL
  dir=$tmp/sys/class/drm/$1
  mkdir -p "$dir"
  echo connected >"$dir/status"
  awk -v vendor="$2" -v product="$3" -v serial="$4" -v name="$5" -v sn="$6" '
    function descriptor(tag, text,    i, s) {
      s = "0 0 0 " tag " 0"
      for (i = 1; i <= 13; i++)
        s = s " " (i <= length(text) ? ord[substr(text, i, 1)] : (i == length(text) + 1 ? 10 : 32))
      return s
    }
    BEGIN {
      for (c = 32; c < 127; c++) ord[sprintf("%c", c)] = c
      letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      v = index(letters, substr(vendor, 1, 1)) * 1024 + index(letters, substr(vendor, 2, 1)) * 32 + index(letters, substr(vendor, 3, 1))
      out = "0 255 255 255 255 255 255 0 " int(v / 256) " " v % 256 " " product % 256 " " int(product / 256)
      out = out " " serial % 256 " " int(serial / 256) % 256 " " int(serial / 65536) % 256 " " int(serial / 16777216)
      for (i = 16; i < 54; i++) out = out " 0"
      d[1] = name == "" ? descriptor(16, "") : descriptor(252, name)
      d[2] = sn == "" ? descriptor(16, "") : descriptor(255, sn)
      d[3] = descriptor(16, ""); d[4] = descriptor(16, "")
      for (i = 1; i <= 4; i++) out = out " " d[i]
      print out " 0 0"
    }' | tr ' ' '\n' | while read -r byte; do
    # shellcheck disable=SC2059  # an octal escape
    printf "\\$(printf '%03o' "$byte")"
  done >"$dir/edid"
}

# Two panels on two USB ports, each on a monitor of its own (HDMI-A-1,
# HDMI-A-2), and the lines a walk prints for them in $tmp/outputs.
add_left_and_right() {
  add_device event4 screen 0eef 0001 'Left Panel' pci-0000:00:14.0-usb-0:1:1.0-event
  add_device event5 screen 0eef 0002 'Right Panel' pci-0000:00:14.0-usb-0:2:1.0-event
  add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
  add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
  left_key=$tmp/dev/input/by-path/pci-0000:00:14.0-usb-0:1:1.0-event
  right_key=$tmp/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event
  printf 'HDMI-A-1\t%s\t%s\nHDMI-A-2\t%s\t%s\n' \
    "$tmp/dev/input/event4" "$left_key" "$tmp/dev/input/event5" "$right_key" >"$tmp/outputs"
}

# A stand-in for udev's ports, in $tmp/bin (for PATH): udevadm info gives
# the device on eventN the ID_PATH in $tmp/ports/eventN, if that exists,
# and the NAME=VALUE lines of $tmp/properties/eventN.
stand_in_udevadm() {
  mkdir -p "$tmp/bin" "$tmp/ports" "$tmp/properties"
  cat >"$tmp/bin/udevadm" <<EOF_UDEVADM
#!/bin/sh
for word; do node=\${word#--name=}; done
[ ! -e "$tmp/ports/\${node##*/}" ] || echo "ID_PATH=\$(cat "$tmp/ports/\${node##*/}")"
[ ! -e "$tmp/properties/\${node##*/}" ] || cat "$tmp/properties/\${node##*/}"
EOF_UDEVADM
  chmod +x "$tmp/bin/udevadm"
}

# A user who has never logged in (as root): NAME, with an empty home under
# $tmp (in $home, uid in $uid), removed at the end.
add_user() {  # add_user NAME
  chmod 755 "$tmp"
  home=$tmp/home-$1
  useradd --home-dir "$home" --no-create-home --shell /bin/sh --user-group "$1"
  echo "$1" >>"$tmp/users"
  mkdir "$home"
  chown "$1:" "$home"
  # shellcheck disable=SC2034  # for the tests that run as that user
  uid=$(id -u "$1")
}

# shellcheck source=../xvfb.sh
. "$(dirname "$0")/../xvfb.sh"
# The X server goes with the test's other holders.
start_xvfb_held() {  # start_xvfb_held [XVFB_ARGUMENT...]
  start_xvfb "$@"
  hold "$xvfb"
}

# Runs map-touchscreens; its standard output, standard error and status
# land in $out, $said and $status. A run that waits for a touch gets its
# touches queued first: one still running after two minutes waits for
# something that never comes, and ends with status 124.
run_map() {
  status=0
  # shellcheck disable=SC2034  # for the tests that read the result lines
  out=$(timeout --foreground 120 "$map" "$@" 2>"$tmp/said") || status=$?
  said=$(cat "$tmp/said")
}

expect_status() {  # expect_status STATUS WHAT
  local ended
  ended=""
  [ "$status" -ne 124 ] || ended=" (still running after 120 s)"
  [ "$status" -eq "$1" ] || fail "$2: status $status$ended, said: $said"
}

# gsettings in a keyfile in the home, and GNOME's schemas and folders for
# touchscreens and pens.
keyfile_gsettings() {
  GSETTINGS_BACKEND=keyfile
  export GSETTINGS_BACKEND
  # shellcheck disable=SC2034  # for the tests of GNOME's settings
  touchscreens=org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens
  # shellcheck disable=SC2034
  tablets=org.gnome.desktop.peripherals.tablet:/org/gnome/desktop/peripherals/tablets
}

# sway's own reading of the user's config, $XDG_CONFIG_HOME/sway/config,
# with `sway --validate`, its log in $tmp/sway.log; fails on an error.
# sway refuses to run as root; --validate still starts a (headless) backend.
sway_validate() {
  runtime=$tmp/runtime
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  as_user=""
  if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$tmp"
    chown 65534 "$runtime"
    chmod -R a+rX "$tmp/home"
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  fi
  # shellcheck disable=SC2086  # the words of the command
  XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    timeout 60 $as_user sway -d --validate --config "$XDG_CONFIG_HOME/sway/config" >"$tmp/sway.log" 2>&1 || true
  ! grep -q 'Error(s) loading config' "$tmp/sway.log" || fail "sway: $(grep ERROR "$tmp/sway.log")"
}

# The identifiers sway made of the input lines it read, in order (it makes
# a "temp" one for each block too).
sway_identifiers() { sed -n 's/.*new_input_config(\(.*\))$/\1/p' "$tmp/sway.log" | grep -vx temp; }

# What Hyprland gets from the hyprland.lua in DIR: NAME=OUTPUT per
# hl.device, loaded by a Lua interpreter; its other calls do nothing here.
hyprland_loaded() {  # hyprland_loaded DIR
  (cd "$1" && lua5.4 -e 'package.path = "./?.lua"
    hl = setmetatable({ device = function(settings) print(settings.name .. "=" .. settings.output) end },
      { __index = function() return function() end end })' hyprland.lua)
}
