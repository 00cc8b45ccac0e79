#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Every desktop's file against the interface that map-touchscreens calls
# (desktop.sh), as installed: its required hooks and declarations are
# there, its session is recognised by what it declares and by nothing
# another one declares, a dry run writes nothing, and two identical panels
# get the answer it declares (mapped where it keys on the port, else
# refused with the remedy); and it has the rest of what a desktop is: its
# test, its section in docs/desktops.md and its row in the README.
#   desktop_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
lib=$tmp/root/usr/share/touch-release-probe
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

stand_in_udevadm
PATH=$tmp/bin:$PATH
add_device event4 screen 0eef 0001 'Lone Panel' pci-0000:00:14.0-usb-0:1:1.0-event
add_device event5 screen 0eef 0c02 'Twin Panel' pci-0000:00:14.0-usb-0:2:1.0-event
add_device event6 screen 0eef 0c02 'Twin Panel' pci-0000:00:14.0-usb-0:3:1.0-event
for n in 4 5 6; do echo "pci-0000:00:14.0-usb-0:$((n - 2)):1.0" >"$tmp/ports/event$n"; done
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
desktops=$(for file in "$lib"/desktops/*.sh; do basename "$file" .sh; done)
[ "$(printf '%s\n' "$desktops" | wc -l)" -eq "$(find "$(dirname "$0")/../../mapping/desktops" -name '*.sh' | wc -l)" ] ||
  fail "installed desktops: $desktops"

# Runs COMMAND... with the core's files and DESKTOP's sourced, as
# map-touchscreens sources them.
with_desktop() {  # with_desktop DESKTOP COMMAND...
  (
    # shellcheck disable=SC2034  # read by the files sourced
    program=test here=$tmp/root/usr/bin desktop=$1 config_home=$XDG_CONFIG_HOME calibrate=false reset=false
    work=$tmp/work
    mkdir -p "$work"
    for file in messages devices outputs files aliases walk apply calibrate desktop; do
      # shellcheck disable=SC1090  # the installed files
      . "$lib/$file.sh"
    done
    # shellcheck disable=SC2034
    dry_run=true
    # shellcheck disable=SC1090
    . "$lib/desktops/$1.sh"
    shift
    "$@"
  )
}

# Every file this test could see changed, with its checksum. dconf's cache
# is its own: without a runtime folder, reading a setting keeps a copy in
# ~/.cache/dconf.
written() {
  find "$HOME" /etc/udev/rules.d /etc/touch-release-probe -path "$HOME/.cache" -prune -o -type f \
    -exec md5sum {} + 2>/dev/null | sort || :
}

fills_the_interface() {  # fills_the_interface DESKTOP
  with_desktop "$1" check_desktop_hooks
  # A desktop with a calibration setting of its own says it reads none
  # from udev, and the other way round.
  own=$(grep -c '^desktop_write_calibration()' "$lib/desktops/$1.sh" || :)
  in_udev=$(value_of "$1" desktop_calibration_in_udev)
  case "$own $in_udev" in "1 false" | "0 true") ;; *) fail "$1: own calibration $own, in udev $in_udev" ;; esac
}

# The value DESKTOP's file gives VARIABLE, once sourced.
value_of() {  # value_of DESKTOP VARIABLE
  with_desktop "$1" eval "printf '%s\\n' \"\${$2}\""
}

# What detect_desktop makes of a session: ENVIRONMENT... as env takes it.
detected() {  # detected ENVIRONMENT...
  # shellcheck disable=SC2016  # the inner shell's words
  env -i PATH="$PATH" "$@" sh -c '
    lib=$1 program=test
    . "$lib/messages.sh"
    . "$lib/desktop.sh"
    detect_desktop' - "$lib"
}

is_recognised() {  # is_recognised DESKTOP
  names=$(value_of "$1" desktop_session_names)
  type=$(value_of "$1" desktop_session_type)
  variable=$(value_of "$1" desktop_session_variable)
  session=WAYLAND_DISPLAY=wayland-0
  [ "$type" != x11 ] || session="XDG_SESSION_TYPE=x11 DISPLAY=:0"
  for name in $names; do
    # shellcheck disable=SC2086  # the session's variables
    found=$(detected $session XDG_CURRENT_DESKTOP="$name")
    [ "$found" = "$1" ] || fail "XDG_CURRENT_DESKTOP=$name is taken for '$found', not $1"
  done
  if [ -n "$variable" ]; then
    # shellcheck disable=SC2086
    found=$(detected $session XDG_CURRENT_DESKTOP=Unknown "$variable=1")
    [ "$found" = "$1" ] || fail "$variable is taken for '$found', not $1"
  fi
  if [ -z "$names$variable" ]; then
    # shellcheck disable=SC2086
    found=$(detected $session XDG_CURRENT_DESKTOP=Unknown)
    [ "$found" = "$1" ] || fail "a session of type $type that no one claims is taken for '$found', not $1"
  fi
}

# Mapped, or refused in one line, and nothing written either way.
dry_run_writes_nothing() {  # dry_run_writes_nothing DESKTOP
  before=$(written)
  lift event4
  run_map --desktop "$1" --dry-run -- "$tmp/dev/input/event4"
  [ "$(written)" = "$before" ] || fail "$1's dry run wrote: $(written)"
  case $status in
    0) case $out in *"would "*) ;; *) fail "$1's dry run showed nothing: $out" ;; esac ;;
    1) [ "$(printf '%s\n' "$said" | grep -c '^map-touchscreens: ')" -eq 1 ] || fail "$1 refused: $said" ;;
    *) fail "$1's dry run: status $status, said: $said" ;;
  esac
}

# What --describe says of the desktop: its name, when it applies a
# mapping, and as the files root must write, those outside the home that
# its dry run would write.
describes_itself() {  # describes_itself DESKTOP
  described=$("$map" --desktop "$1" --describe) || fail "$1: --describe failed"
  [ "$(printf '%s\n' "$described" | awk -F '\t' '$1 == "desktop" { print $2 }')" = "$1" ] ||
    fail "$1 describes another: $described"
  case $(printf '%s\n' "$described" | awk -F '\t' '$1 == "applies" { print $2 }') in
    at-once | at-next-start) ;;
    *) fail "$1: when it applies: $described" ;;
  esac
  lift event4
  run_map --desktop "$1" --dry-run -- "$tmp/dev/input/event4"
  [ "$status" -eq 0 ] || return 0
  outside_home=$(printf '%s\n' "$out" | sed -n 's/^would write \(.*\):$/\1/p' | grep -v "^$HOME/" | sort -u)
  root_writes=$(printf '%s\n' "$described" | awk -F '\t' '$1 == "root-writes-mapping" { print $2 }' | sort -u)
[ "$root_writes" = "$outside_home" ] || fail "$1: root writes '$root_writes', its dry run '$outside_home'"
}

answers_identical_panels() {  # answers_identical_panels DESKTOP
  lift event5
  lift event6
  run_map --desktop "$1" --dry-run -- "$tmp/dev/input/event5" "$tmp/dev/input/event6"
  if [ "$(value_of "$1" desktop_tells_ports_apart)" = true ]; then
    case $said in *"look the same"*) fail "$1 keys on the port, but refused: $said" ;; esac
  else
    expect_status 3 "$1, identical panels"
    case $said in *"look the same to $1"*"sudo map-touchscreens --tell-apart"*) ;; *) fail "$1: $said" ;; esac
  fi
}

is_described() {  # is_described DESKTOP
  [ -x "$source_dir/tests/mapping/$1_test.sh" ] || fail "no tests/mapping/$1_test.sh"
  grep -q "^\`--desktop $1\`, \`mapping/desktops/$1.sh\`\.\$" "$source_dir/docs/desktops.md" ||
    fail "docs/desktops.md has no section that names --desktop $1"
  grep -q "^| \[$1\](docs/desktops.md#" "$source_dir/README.md" || fail "the README's table has no row for $1"
}

for desktop in $desktops; do
  run_case "$desktop has its test, its section and its row" is_described "$desktop"
  run_case "$desktop fills the interface" fills_the_interface "$desktop"
  run_case "$desktop is recognised by what it declares" is_recognised "$desktop"
  run_case "$desktop's dry run writes nothing" dry_run_writes_nothing "$desktop"
  run_case "$desktop describes itself" describes_itself "$desktop"
  run_case "$desktop answers identical panels as it declares" answers_identical_panels "$desktop"
done

# A session that no desktop claims is named as none.
no_desktop_claims() {
  [ -z "$(detected WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=Unknown)" ] || fail "an unknown session was claimed"
}
run_case "an unknown session is no desktop's" no_desktop_claims
