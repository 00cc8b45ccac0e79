#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# sway: the file of input lines, read by the real `sway --validate` through
# the user's include line, names each device as sway does, escaped where
# its name needs it; a second run replaces a device's line.
#   sway_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
mapping=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs

mkdir -p "$XDG_CONFIG_HOME/sway"
printf 'output * bg #000000 solid_color\ninclude %s/sway/config.d/*\n' "$XDG_CONFIG_HOME" >"$XDG_CONFIG_HOME/sway/config"

# Names that the identifier or the quoted string must change: blanks and
# unprintable bytes become underscores, quotes and backslashes are escaped.
case_names_that_the_identifier_or_the_quoted() {
  add_device event4 screen 0eef 0001 '  eGalax  Touch '
  add_device event5 screen 1d6b 0104 'Bar & Co "Touch" <2>'
  add_device event6 screen 04f3 2a1c 'back\slash	tab'
  add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
  add_connector card0-HDMI-A-2 DEL 2 2 "Middle" ""
  add_connector card0-DP-1 DEL 3 3 "Right" ""
  lift event4
  lift event5
  lift event6
  run_map --desktop sway
  expect_status 0 "first run"
  sway_validate
  expected='3823:1:eGalax__Touch
7531:260:Bar_&_Co_"Touch"_<2>
1267:10780:back\slash_tab'
  [ "$(sway_identifiers)" = "$expected" ] || fail "sway read: $(sway_identifiers)"
  # The outputs come in the kernel's order: DP-1, HDMI-A-1, HDMI-A-2.
  grep -qx 'input "3823:1:eGalax__Touch" map_to_output DP-1' "$mapping" || fail "wrote: $(cat "$mapping")"
}
run_case "Names that the identifier or the quoted string must change" case_names_that_the_identifier_or_the_quoted

# Again, with the first two swapped: one line each, the third kept.
case_again_with_the_first_two_swapped() {
  lift event5
  lift event4
  run_map --desktop sway HDMI-A-1 HDMI-A-2 -- "$tmp/dev/input/event5" "$tmp/dev/input/event4"
  expect_status 0 "second run"
  sway_validate
  [ "$(grep -c '^input' "$mapping")" -eq 3 ] || fail "after two runs: $(cat "$mapping")"
  grep -qx 'input "7531:260:Bar_&_Co_\\"Touch\\"_<2>" map_to_output HDMI-A-1' "$mapping" || fail "not replaced: $(cat "$mapping")"
  grep -qx 'input "3823:1:eGalax__Touch" map_to_output HDMI-A-2' "$mapping" || fail "not replaced: $(cat "$mapping")"
  grep -qx 'input "1267:10780:back\\\\slash_tab" map_to_output HDMI-A-2' "$mapping" || fail "lost: $(cat "$mapping")"
}
run_case "Again, with the first two swapped" case_again_with_the_first_two_swapped

# A config without the include line: the mapping is written, and the user
# is told which line to add.
case_a_config_without_the_include_line() {
  printf 'output * bg #000000 solid_color\n' >"$XDG_CONFIG_HOME/sway/config"
  lift event4
  run_map --desktop sway DP-1 -- "$tmp/dev/input/event4"
  expect_status 0 "without include"
  case $said in
    *"add this line to it: include $XDG_CONFIG_HOME/sway/config.d/*"*) ;;
    *) fail "said: $said" ;;
  esac
}
run_case "A config without the include line" case_a_config_without_the_include_line
