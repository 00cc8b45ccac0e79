# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Input devices, as the kernel and udev describe them: which ones are
# touchscreens, their ids and names, the key that names one for good, and
# the wait for a touch. Sourced by map-touchscreens and name-touchscreens.
# POSIX sh, so that it runs under dash and busybox too.
#
# TOUCH_RELEASE_PROBE_SYSFS and TOUCH_RELEASE_PROBE_DEV stand in for /sys
# and /dev, for tests that have no input devices of their own.

sysfs_root=${TOUCH_RELEASE_PROBE_SYSFS:-/sys}
dev_root=${TOUCH_RELEASE_PROBE_DEV:-/dev}
newline='
'

# Prints the event devices that can be a screen and that the user may read
# and write (the tool opens them so), one per line, leaving out those given
# as arguments. A touchpad touched by mistake is thus never offered.
# shellcheck disable=SC2120  # name-touchscreens leaves out those named
usable_touchscreens() {
  local node
  for node in "$dev_root"/input/event*; do
    case " $* " in *" $node "*) continue ;; esac
    if [ -r "$node" ] && [ -w "$node" ] && is_touchscreen "$node" && ! is_aliased "$node"; then
      printf '%s\n' "$node"
    fi
  done
}

# True when a panel has an alias (map-touchscreens --tell-apart): its
# alias grabs it, so it never reports a touch; the alias does.
is_aliased() { [ -n "$(device_property "$1" TOUCHSCREEN_ALIAS)" ]; }

# A device named on the command line, as one word that the walk passes on
# and that no command takes for an option: the path as given where it is
# plain, or else the node it leads to. Fails, saying so, where it leads
# to none.
device_argument() {  # device_argument PATH
  local node
  case $1 in
    "" | -* | *[!/$plain_name_characters]*) ;;
    *) printf '%s\n' "$1"; return 0 ;;
  esac
  node=$(readlink -f -- "$1" 2>/dev/null) || node=""
  case $node in
    "" | -* | *[!/$plain_name_characters]*) ;;
    *) if [ -e "$node" ]; then printf '%s\n' "$node"; return 0; fi ;;
  esac
  warn "'$(shown "$1")' is not a device node."
  return 1
}

# The port a device is on (udev's ID_PATH), or nothing.
device_port() { device_property "$1" ID_PATH; }

# What the name of an output or a port is made of: every connector's and
# udev path's characters, and nothing that a config file, a rule or a
# command would read as more than a name.
plain_name_characters='A-Za-z0-9_.:+-'
plain_name_most=128

# Whether NAME is such a name, so that it can go into a quoted udev value,
# an ini section's head or a desktop's file as it is.
is_plain_name() {  # is_plain_name NAME
  case $1 in
    "" | *[!$plain_name_characters]*) return 1 ;;
  esac
  [ "${#1}" -le "$plain_name_most" ]
}

# The port of NODE, fit to go into a quoted udev rule value; fails, saying
# why, when it has none or an unusual one.
port_for_rule() {  # port_for_rule NODE
  local rule_port
  rule_port=$(device_port "$1")
  if [ -z "$rule_port" ]; then
    warn "$1 has no ID_PATH: udev knows no port to key a rule on."
    return 1
  fi
  if ! is_plain_name "$rule_port"; then
    warn "$1 has an unusual ID_PATH, '$(shown "$rule_port")'; no rule made."
    return 1
  fi
  printf '%s' "$rule_port"
}

# The port an alias stands for, from its phys; nothing for other devices.
alias_port() {
  local phys
  phys=$(cat "$(device_sysfs "$1")/phys" 2>/dev/null) || return 0
  case $phys in touchscreen-alias:?*) printf '%s\n' "${phys#touchscreen-alias:}" ;; esac
}

# The panel's device that the alias on NODE stands for: the one on its
# port of its kind that is no alias; nothing for a device that is no alias,
# or an alias whose panel is gone.
aliased_device() {  # aliased_device NODE
  local port candidate
  port=$(alias_port "$1")
  [ -n "$port" ] || return 0
  for candidate in $(attached_event_devices); do
    if [ -z "$(alias_port "$candidate")" ] && [ "$(device_port "$candidate")" = "$port" ] &&
      same_kind "$candidate" "$1"; then
      printf '%s\n' "$candidate"
      return 0
    fi
  done
}

# The alias of the panel's device on PORT that is of the kind of the
# device on NODE (its touch or its pen, which share a port on a HID
# panel), if one is attached.
alias_on_port() {  # alias_on_port PORT NODE
  local node
  for node in $(attached_event_devices); do
    [ "$(alias_port "$node")" = "$1" ] && same_kind "$node" "$2" && printf '%s\n' "$node" && return 0
  done
  return 0
}

# True when the devices on nodes A and B are both pens, or neither is.
same_kind() {  # same_kind A B
  if is_pen "$1"; then
    is_pen "$2"
  elif is_pen "$2"; then
    return 1
  fi
}

# True when an event device reports BTN_TOUCH (330) and has the property
# INPUT_PROP_DIRECT (1): a touch surface laid over a display.
is_touchscreen() {
  set -- "$(device_sysfs "$1")"
  has_bit "$1/capabilities/key" 330 && has_bit "$1/properties" 1
}

# True when an event device reports BTN_TOUCH: screens, pens, touchpads.
is_touch_device() { has_bit "$(device_sysfs "$1")/capabilities/key" 330; }

# True when an event device reports BTN_TOOL_PEN (320) or BTN_TOOL_RUBBER
# (321): a pen digitiser, or its eraser on a device of its own.
is_pen() {
  set -- "$(device_sysfs "$1")/capabilities/key"
  has_bit "$1" 320 || has_bit "$1" 321
}

# True when an event device reports BTN_TOOL_PEN: a pen's tip, not an
# eraser alone.
has_pen_tip() { has_bit "$(device_sysfs "$1")/capabilities/key" 320; }

# True when a bit is set in a sysfs bitmap. The kernel prints it as hex
# words, most significant first, each the size of the reader's long; that
# size is found once per run.
has_bit() {  # has_bit FILE BIT
  [ -n "${long_bits:-}" ] || long_bits=$(getconf LONG_BIT 2>/dev/null) ||
    case $(uname -m) in *64*) long_bits=64 ;; *) long_bits=32 ;; esac
  [ -r "$1" ] && awk -v bit="$2" -v width="$long_bits" '
    { field = NF - int(bit / width); r = bit % width
      if (field < 1) next
      position = length($field) - int(r / 4)
      if (position < 1) next
      digit = index("0123456789abcdef", substr($field, position, 1)) - 1
      set = int(digit / substr("1248", r % 4 + 1, 1)) % 2 }
    END { exit !set }' "$1"
}

# Prints the sysfs folder of an event device's input device, given its node
# or a symbolic link to it.
device_sysfs() {
  printf '%s/class/input/%s/device\n' "$sysfs_root" "$(basename "$(readlink -f "$1")")"
}

# Standard input in hex, on one line: text that may hold tabs and newlines,
# a newline at its end too, as one field.
in_hex() { od -An -v -tx1 | tr -d ' \n'; }

# Sets device_vendor and device_product (4 hex digits, as sysfs has them)
# and device_name for an event device node, or a symbolic link to one: its
# results, which a caller declares local, so that they stay its own. The
# name is the device's own, byte for byte: the kernel adds one newline to
# it, and only that one goes (a name may end in a newline of its own).
read_device_info() {
  local sysfs
  sysfs=$(device_sysfs "$1")
  if [ ! -r "$sysfs/name" ]; then
    warn "$(shown "$1") is not an input event device"
    return 1
  fi
  device_vendor=$(cat "$sysfs/id/vendor")
  device_product=$(cat "$sysfs/id/product")
  device_name=$(cat "$sysfs/name" && echo .)
  device_name=${device_name%.}
  device_name=${device_name%"$newline"}
}

# True when TEXT holds a control byte (a newline, a tab, an escape...).
has_control_byte() {  # has_control_byte TEXT
  case $1 in *[[:cntrl:]]*) return 0 ;; esac
  return 1
}

# Fails, saying why, when NAME, the name of the device on NODE, holds a
# control byte, which FILE has no way to write.
check_name_writable_in() {  # check_name_writable_in NODE NAME FILE
  has_control_byte "$2" || return 0
  warn "$1 has a control character in its name ('$(shown "$2")'), which $3 cannot hold."
  return 1
}

# Prints the nodes of every attached event device, one per line.
attached_event_devices() {
  local sysfs
  for sysfs in "$sysfs_root"/class/input/event*; do
    [ -e "$sysfs" ] && printf '%s/input/%s\n' "$dev_root" "${sysfs##*/}"
  done
}

# Prints the attached devices that a desktop's mapping by a key could
# reach, one per line: every device that reports touches (screens, pens,
# touchpads), but a panel an alias stands in for, which the alias grabs.
reachable_touch_devices() {
  local node
  attached_event_devices | while IFS= read -r node; do
    if is_touch_device "$node" && ! is_aliased "$node"; then
      printf '%s\n' "$node"
    fi
  done
}

# Prints the piece of hardware an event device belongs to, as a sysfs
# folder: the USB device it is on, or else its input device's parent (an
# i2c-HID or other HID device). The touch, pen and eraser devices of one
# panel share it, and so do their aliases. Prints nothing for another
# device that software made (uinput): a panel of its own. Fails where the
# parent cannot be read.
device_hardware() {  # device_hardware NODE
  local input parent dir
  parent=$(aliased_device "$1")
  [ -z "$parent" ] || set -- "$parent"
  input=$(readlink -f "$(device_sysfs "$1")") && [ -d "$input" ] || return 1
  if [ ! -e "$input/device" ]; then
    case $input in */devices/virtual/*) return 0 ;; esac
    return 1
  fi
  parent=$(readlink -f "$input/device") || return 1
  dir=$parent
  while [ -n "$dir" ]; do
    if [ -e "$dir/idVendor" ] && [ -e "$dir/devnum" ]; then
      parent=$dir
      break
    fi
    dir=${dir%/*}
  done
  printf '%s\n' "$parent"
}

# True for a device laid over a display that a desktop maps: it has
# INPUT_PROP_DIRECT and reports touches, a pen or an eraser. A panel's
# buttons and a keyboard of the same hardware are not.
is_panel_device() {
  set -- "$(device_sysfs "$1")"
  has_bit "$1/properties" 1 || return 1
  has_bit "$1/capabilities/key" 330 || has_bit "$1/capabilities/key" 320 || has_bit "$1/capabilities/key" 321
}

# Prints the hardware of a device that is part of a panel (as
# device_hardware), or nothing: a touchpad of the same hardware is not.
panel_hardware() {  # panel_hardware NODE
  is_panel_device "$1" || return 0
  device_hardware "$1" 2>/dev/null || :
}

# Prints the other attached devices of the panel that NODE belongs to that
# a desktop maps, one per line. Where NODE's hardware cannot be read, it
# says so: NODE goes alone.
panel_siblings() {  # panel_siblings NODE
  local hardware target other
  if ! hardware=$(device_hardware "$1"); then
    warn "cannot tell which panel $(shown "$1") is part of; its other devices, if any, keep what they had."
    return 0
  fi
  [ -n "$hardware" ] || return 0
  target=$(readlink -f "$1")
  attached_event_devices | while IFS= read -r other; do
    [ "$(readlink -f "$other")" != "$target" ] || continue
    is_panel_device "$other" || continue
    # A device with an alias is grabbed by it: the alias is the sibling.
    ! is_aliased "$other" || continue
    if [ "$(device_hardware "$other" 2>/dev/null)" = "$hardware" ]; then
      printf '%s\n' "$other"
    fi
  done
}

# Prints a udev property of a device; nothing when it has none, or when
# there is no udev.
device_property() {  # device_property NODE NAME
  command -v udevadm >/dev/null 2>&1 || return 0
  udevadm info --query=property --name="$1" 2>/dev/null | sed -n "s/^$2=//p"
}

# Prints what names a device for good, whatever its event number: its
# /dev/input/by-path/ link, or else udev's ID_PATH, or else "-".
# An alias's key is that of the panel it stands for.
stable_key() {
  local target port link key
  target=$(readlink -f "$1")
  port=$(alias_port "$1")
  for link in "$dev_root"/input/by-path/*; do
    [ -L "$link" ] || continue
    if [ -n "$port" ]; then
      [ "$(device_port "$link")" = "$port" ] || continue
      same_kind "$link" "$1" || continue
    else
      [ "$(readlink -f "$link")" = "$target" ] || continue
    fi
    printf '%s\n' "$link"
    return 0
  done
  key=${port:-$(device_property "$1" ID_PATH)}
  printf '%s\n' "${key:--}"
}

# Prints the node of the attached touch device whose stable key is KEY
# (the alias, where the panel has one); nothing when none has it.
device_with_stable_key() {  # device_with_stable_key KEY
  local node candidate
  node=""
  case $1 in
    /*)
      # A link leads to an event node, or to nothing we take.
      [ -e "$1" ] && node=$(readlink -f "$1")
      case ${node#"$(readlink -f "$dev_root")/input/event"} in
        "" | */* | *[!0-9]*) node="" ;;
      esac
      [ -z "$node" ] || is_touch_device "$node" || node="" ;;
    *)
      for candidate in $(attached_event_devices); do
        if is_touch_device "$candidate" && [ -z "$(alias_port "$candidate")" ] &&
          [ "$(device_port "$candidate")" = "$1" ]; then
          node=$candidate
          break
        fi
      done ;;
  esac
  [ -n "$node" ] || return 0
  if is_aliased "$node"; then
    alias_on_port "$(device_port "$node")" "$node"
  else
    printf '%s\n' "$node"
  fi
}

# Waits for a touch to end on one of the given devices and prints its path.
wait_for_touch() {
  if [ $# -eq 0 ]; then
    warn "no touchscreen found that you may read and write; name the devices."
    return 1
  fi
  touch_release_probe "$@" || { say_probe_failed; return 1; }
}

# What the walks say when the probe itself fails.
say_probe_failed() { warn "touch_release_probe failed: is every device readable and writable?"; }
