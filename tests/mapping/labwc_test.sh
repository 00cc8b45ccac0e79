#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# labwc: the edited rc.xml is well-formed, keeps the user's other settings
# untouched, holds one <touch> per device after two runs (the user's own
# entries for it gone, in either form), carries names that XML must escape
# in elements, and is not touched when it cannot be parsed, nor for a pen
# (labwc maps pens all together).
#   labwc_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
rc=$XDG_CONFIG_HOME/labwc/rc.xml

# The <touch> entries' settings, attributes or elements, as an XML parser
# reads them.
touches() {
  xmlstarlet sel -T -t -m '/*/touch' -v 'concat(@deviceName, deviceName)' -o '=' \
    -v 'concat(@mapToOutput, mapToOutput)' -n "$rc"
}
# Everything but the <touch> elements and the blanks around them.
others() {
  xmlstarlet ed -d '/*/touch' "$1" | xmlstarlet fo -N -
}

mkdir -p "$XDG_CONFIG_HOME/labwc"
cat >"$rc" <<'EOF'
<?xml version="1.0"?>
<!-- the user's own -->
<labwc_config>
  <core><gap>10</gap></core>
  <theme><name>Foo &amp; Bar</name><cornerRadius>8</cornerRadius></theme>
  <touch deviceName="Old Panel" mapToOutput="HDMI-A-9"/>
  <touch><deviceName>bar &amp; co "TOUCH" &lt;2></deviceName><mapToOutput>DP-7</mapToOutput></touch>
  <keyboard><keybind key="W-Return"><action name="Execute" command="foot"/></keybind></keyboard>
</labwc_config>
EOF
cp "$rc" "$tmp/original.xml"

add_device event4 screen 0eef 0001 'Bar & Co "Touch" <2>'
add_device event5 screen 1d6b 0104 "O'Brien's Panel"
add_device event6 pen 056a 0100 'Wacom Pen'
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
lift event4
lift event5
run_map --desktop labwc
expect_status 0 "first run"
xmlstarlet val -q -w "$rc" || fail "not well-formed: $(cat "$rc")"
expected='Old Panel=HDMI-A-9
Bar & Co "Touch" <2>=HDMI-A-1
'"O'Brien's Panel=HDMI-A-2"
[ "$(touches)" = "$expected" ] || fail "touches: $(touches)"
[ "$(others "$rc")" = "$(others "$tmp/original.xml")" ] || fail "other settings changed: $(cat "$rc")"
grep -qF '  <touch><deviceName>Bar &amp; Co "Touch" &lt;2&gt;</deviceName><mapToOutput>HDMI-A-1</mapToOutput></touch>' "$rc" ||
  fail "the name is not in an element of its own: $(cat "$rc")"
cmp -s "$tmp/original.xml" "$rc.before-map-touchscreens" || fail "no backup of the user's file"

# The second run swaps them; matched as labwc matches, ignoring case.
case_the_second_run_swaps_them() {
  lift event5
  lift event4
  run_map --desktop labwc -- "$tmp/dev/input/event5" "$tmp/dev/input/event4"
  expect_status 0 "second run"
  expected='Old Panel=HDMI-A-9
'"O'Brien's Panel=HDMI-A-1"'
Bar & Co "Touch" <2>=HDMI-A-2'
  [ "$(touches)" = "$expected" ] || fail "after two runs: $(touches)"
  cmp -s "$tmp/original.xml" "$rc.before-map-touchscreens" || fail "the backup was replaced"
}
run_case "The second run swaps them" case_the_second_run_swaps_them

# What must change nothing: a file that does not parse, and a pen.
case_what_must_change_nothing() {
  cp "$rc" "$tmp/before.xml"
  lift event4
  run_map --desktop labwc HDMI-A-1 -- "$tmp/dev/input/event4" "$tmp/dev/input/event6"
  expect_status 1 "a pen"
  case $said in *"event6 is a pen"*) ;; *) fail "pen: $said" ;; esac
  printf '<labwc_config>\n  <core>\n</labwc_config>\n' >"$rc"
  cp "$rc" "$tmp/broken.xml"
  run_map --desktop labwc HDMI-A-1 -- "$tmp/dev/input/event4"
  expect_status 1 "a broken rc.xml"
  case $said in *"cannot read $rc as XML"*) ;; *) fail "broken rc.xml: $said" ;; esac
  cmp -s "$rc" "$tmp/broken.xml" || fail "a broken rc.xml was changed"
}
run_case "What must change nothing" case_what_must_change_nothing

# Without an rc.xml of the user's, one is made.
case_without_an_rc_xml_of_the_user_s_one_is_m() {
  rm "$rc"
  lift event4
  run_map --desktop labwc HDMI-A-2 -- "$tmp/dev/input/event4"
  expect_status 0 "no rc.xml"
  [ "$(touches)" = 'Bar & Co "Touch" <2>=HDMI-A-2' ] || fail "new rc.xml: $(cat "$rc")"
}
run_case "Without an rc.xml of the user's, one is made" case_without_an_rc_xml_of_the_user_s_one_is_m
