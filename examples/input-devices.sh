# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Helpers shared by the example scripts; source it, do not run it.
# POSIX sh, so that the examples run under dash and busybox too.

# Prints the event devices that the user may read and write (the tool
# opens them so), one per line, leaving out those given as arguments.
usable_event_devices() {
  for node in /dev/input/event*; do
    case " $* " in *" $node "*) continue ;; esac
    if [ -r "$node" ] && [ -w "$node" ]; then
      printf '%s\n' "$node"
    fi
  done
}

# Sets device_vendor and device_product (4 hex digits, as sysfs has them)
# and device_name for an event device node, or a symbolic link to one.
read_device_info() {
  sysfs=/sys/class/input/$(basename "$(readlink -f "$1")")/device
  if [ ! -r "$sysfs/name" ]; then
    echo "$1 is not an input event device" >&2
    return 1
  fi
  # shellcheck disable=SC2034  # read by the caller
  device_vendor=$(cat "$sysfs/id/vendor")
  # shellcheck disable=SC2034
  device_product=$(cat "$sysfs/id/product")
  # shellcheck disable=SC2034
  device_name=$(cat "$sysfs/name")
}

# Waits for a touch to end on one of the given devices and prints its path.
wait_for_touch() {
  if ! touch_release_probe "$@"; then
    echo "touch_release_probe failed: is every device readable and writable?" >&2
    return 1
  fi
}
