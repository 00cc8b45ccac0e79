#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# KDE Plasma: OutputName in kcminputrc, group [Libinput][vendor][product]
# [name], read back with the real kreadconfig5 for names that KConfig must
# escape; a second run replaces; the user's file is backed up once.
#   kde_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
config=$XDG_CONFIG_HOME/kcminputrc

output_of() {  # output_of eventN: OutputName of its group, as KWin reads it
  sys=$tmp/sys/class/input/$1/device
  kreadconfig5 --file kcminputrc --group Libinput --group "$(printf '%d' "0x$(cat "$sys/id/vendor")")" \
    --group "$(printf '%d' "0x$(cat "$sys/id/product")")" --group "$(cat "$sys/name")" --key OutputName
}

mkdir -p "$XDG_CONFIG_HOME"
printf '[Mouse]\ncursorTheme=breeze_cursors\n' >"$config"
cp "$config" "$tmp/original"

# Names that KConfig escapes in a group name, and one that begins with a dash.
case_names_that_kconfig_escapes_in_a_group_na() {
  add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
  add_connector card0-HDMI-A-2 DEL 2 2 "Right" ""
  n=4
  for name in 'Bar & Co "Touch" <2>' 'Panel [left]' 'back\slash' '-dash=equals' ' blank '; do
    add_device "event$n" screen 1d6b "$(printf '%04x' $n)" "$name"
    lift "event$n"
    run_map --desktop kde HDMI-A-1 -- "$tmp/dev/input/event$n"
    expect_status 0 "name '$name'"
    [ "$(output_of "event$n")" = HDMI-A-1 ] || fail "name '$name': kcminputrc holds $(cat "$config")"
    n=$((n + 1))
  done
  [ "$(kreadconfig5 --file kcminputrc --group Mouse --key cursorTheme)" = breeze_cursors ] ||
    fail "the user's setting is gone: $(cat "$config")"
  cmp -s "$tmp/original" "$config.before-map-touchscreens" || fail "no backup of the user's file"
}
run_case "Names that KConfig escapes in a group name, and one that begins with a dash" case_names_that_kconfig_escapes_in_a_group_na

# Again, to the other output: replaced, not added.
case_again_to_the_other_output() {
  lift event4
  run_map --desktop kde HDMI-A-2 -- "$tmp/dev/input/event4"
  expect_status 0 "second run"
  [ "$(output_of event4)" = HDMI-A-2 ] || fail "not replaced: $(cat "$config")"
  [ "$(grep -c '^OutputName=' "$config")" -eq 5 ] || fail "$(cat "$config")"
  cmp -s "$tmp/original" "$config.before-map-touchscreens" || fail "the backup was replaced"
}
run_case "Again, to the other output" case_again_to_the_other_output

# KWin's own UUID for the output's connector goes beside the name (KWin 6.7
# looks a device's output up by it first), and is taken away again when
# KWin's file gives none, or gives the connector more than one.
uuid_of() {  # uuid_of eventN
  sys=$tmp/sys/class/input/$1/device
  kreadconfig5 --file kcminputrc --group Libinput --group "$(printf '%d' "0x$(cat "$sys/id/vendor")")" \
    --group "$(printf '%d' "0x$(cat "$sys/id/product")")" --group "$(cat "$sys/name")" --key OutputUuid
}
outputs_json() {  # outputs_json CONNECTOR UUID...: KWin's kwinoutputconfig.json
  connector=$1
  shift
  for uuid; do printf '{"connectorName": "%s", "uuid": "%s"}\n' "$connector" "$uuid"; done |
    jq -s '[{"name": "outputs", "data": (. + [{"connectorName": "HDMI-A-9", "uuid": "other"}])},
      {"name": "setups", "data": []}]' >"$XDG_CONFIG_HOME/kwinoutputconfig.json"
}
uuid_beside_the_name() {  # uuid_beside_the_name LABEL UUIDS EXPECTED
  # shellcheck disable=SC2086  # the UUIDs, one word each
  outputs_json HDMI-A-2 $2
  [ "$1" != none ] || rm "$XDG_CONFIG_HOME/kwinoutputconfig.json"
  lift event5
  run_map --desktop kde HDMI-A-2 -- "$tmp/dev/input/event5"
  expect_status 0 "$1 UUID"
  if [ "$(output_of event5)" != HDMI-A-2 ] || [ "$(uuid_of event5)" != "$3" ]; then
    fail "$1 UUID for HDMI-A-2: kcminputrc holds $(cat "$config")"
  fi
  # Again the same: the file is not written again.
  touch -d '2001-01-01' "$config"
  lift event5
  run_map --desktop kde HDMI-A-2 -- "$tmp/dev/input/event5"
  expect_status 0 "$1 UUID, again"
  [ -z "$(find "$config" -newermt '2001-01-02')" ] || fail "$1 UUID, again: kcminputrc written again"
}
run_case "KWin's file gives one UUID for the connector: it goes beside the name" uuid_beside_the_name one uuid-2 uuid-2
run_case "KWin's file gives none: none is kept" uuid_beside_the_name none "" ""
run_case "KWin's file gives two: none is kept" uuid_beside_the_name two "uuid-2 uuid-3" ""

# At each login, KWin 6.7 is told again what kcminputrc keeps: an entry
# for KDE alone.
autostart_entry() {
  autostart=$XDG_CONFIG_HOME/autostart/touch-release-probe-kde.desktop
  if [ "$(sed -n 's/^Exec=//p' "$autostart")" != "$(readlink -f "$map") --desktop kde --reapply" ] ||
    ! grep -qx 'OnlyShowIn=KDE;' "$autostart"; then
    fail "the autostart entry: $(cat "$autostart")"
  fi
}
run_case "the autostart entry that tells KWin again at login" autostart_entry

# A running KWin, as busctl and kscreen-doctor show it: each device's
# properties in a folder of its own. KWIN_BY_COLUMNS=1 reads a matrix back
# column by column, as KWin 6.3 does; 6.7 reads it back row by row.
mkdir -p "$tmp/bin" "$tmp/kwin/event4" "$tmp/kwin/event5"
cat >"$tmp/bin/busctl" <<EOF_BUSCTL
#!/bin/sh
printf '%s\n' "\$*" >>"$tmp/busctl.log"
[ "\$2" = status ] && exit 0
file=$tmp/kwin/\${4##*/}/\$6
by_columns() { awk -F , '{ for (i = 0; i < 16; i++) printf "%s%s", \$((i % 4) * 4 + int(i / 4) + 1), (i < 15 ? "," : "\n") }'; }
case \$2 in
  get-property)
    [ -e "\$file" ] || exit 1
    case \$6 in *alibrationMatrix) [ -z "\${KWIN_BY_COLUMNS:-}" ] || { printf 's "%s"\n' "\$(by_columns <"\$file")"; exit; } ;; esac
    printf 's "%s"\n' "\$(cat "\$file")" ;;
  set-property) printf '%s\n' "\$8" >"\$file" ;;
esac
EOF_BUSCTL
printf '#!/bin/sh\necho %s\n' "'{\"outputs\": [{\"name\": \"HDMI-A-1\", \"connected\": true, \"enabled\": true}]}'" \
  >"$tmp/bin/kscreen-doctor"
chmod +x "$tmp/bin/busctl" "$tmp/bin/kscreen-doctor"
with_kwin() { PATH=$tmp/bin:$PATH run_map "$@"; }

# --reapply: a device whose output KWin lost is told the kept one; those
# KWin has on theirs already, or does not have, are not told.
reapply() {
  lift event4
  run_map --desktop kde HDMI-A-1 -- "$tmp/dev/input/event4"
  : >"$tmp/kwin/event4/outputName"
  echo HDMI-A-2 >"$tmp/kwin/event5/outputName"
  mkdir -p "$tmp/kwin/event6"
  echo HDMI-A-1 >"$tmp/kwin/event6/outputName"
  rm -f "$tmp/busctl.log"
  with_kwin --desktop kde --reapply
  expect_status 0 "--reapply"
  [ "$(grep set-property "$tmp/busctl.log")" = \
    "--user set-property org.kde.KWin /org/kde/KWin/InputDevice/event4 org.kde.KWin.InputDevice outputName s HDMI-A-1" ] ||
    fail "--reapply told KWin: $(cat "$tmp/busctl.log")"
  with_kwin --desktop kde --reapply
  [ "$(grep -c set-property "$tmp/busctl.log")" -eq 1 ] || fail "--reapply again told KWin: $(cat "$tmp/busctl.log")"
  run_map --desktop kde --reapply
  expect_status 1 "--reapply without KWin"
  [ "$said" = "map-touchscreens: --reapply tells the running KWin, which is not on the session's bus." ] ||
    fail "--reapply without KWin said: $said"
}
run_case "--reapply tells KWin the kept output where it lost it" reapply

# A walk with KWin running: KWin is told at once of the device it has; one
# it does not have (a pen libinput has not taken) is kept in the file for
# its next start, and KWin is not asked about it.
walk_with_kwin() {
  add_device event11 screen 056a 5000 'Wacom Panel Finger'
  add_device event12 pen 056a 5000 'Wacom Panel Pen'
  same_panel event11 event12
  mkdir -p "$tmp/kwin/event11"
  echo 'Wacom Panel Finger' >"$tmp/kwin/event11/name"
  rm -f "$tmp/busctl.log"
  lift event11
  with_kwin --desktop kde HDMI-A-1 -- "$tmp/dev/input/event11"
  expect_status 0 "a walk with KWin"
  [ "$(grep set-property "$tmp/busctl.log")" = \
    "--user set-property org.kde.KWin /org/kde/KWin/InputDevice/event11 org.kde.KWin.InputDevice outputName s HDMI-A-1" ] ||
    fail "KWin was told: $(cat "$tmp/busctl.log")"
  [ "$(kreadconfig5 --file kcminputrc --group Libinput --group 1386 --group 20480 --group 'Wacom Panel Pen' --key OutputName)" = HDMI-A-1 ] ||
    fail "the pen is not kept: $(cat "$config")"
}
run_case "A walk with KWin running: a device KWin has not got is kept in the file alone" walk_with_kwin

# --calibrate --reset gives the running KWin the device's default back
# (here udev's quarter turn, which is not its own transpose), whichever
# way KWin reads a matrix back.
default=0,1,0,0,-1,0,1,0,0,0,1,0,0,0,0,1
reset_with_kwin() {  # reset_with_kwin BY_COLUMNS
  by_columns=$1
  sys=$tmp/sys/class/input/event4/device
  kwriteconfig5 --file kcminputrc --group Libinput --group "$(printf '%d' "0x$(cat "$sys/id/vendor")")" \
    --group "$(printf '%d' "0x$(cat "$sys/id/product")")" --group "$(cat "$sys/name")" --key CalibrationMatrix \
    -- -1,0,1,0,0,1,0,0,0,0,1,0,0,0,0,1
  echo "$default" >"$tmp/kwin/event4/defaultCalibrationMatrix"
  echo 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 >"$tmp/kwin/event4/calibrationMatrix"
  KWIN_BY_COLUMNS=$by_columns with_kwin --desktop kde --calibrate --reset -- "$tmp/dev/input/event4"
  expect_status 0 "reset with KWin running (by columns: '$by_columns')"
  [ "$(cat "$tmp/kwin/event4/calibrationMatrix")" = "$default" ] ||
    fail "reset, by columns '$by_columns': KWin has $(cat "$tmp/kwin/event4/calibrationMatrix")"
}
run_case "--calibrate --reset gives KWin 6.7 the default back" reset_with_kwin ""
run_case "--calibrate --reset gives KWin 6.3, which reads by columns, the default back" reset_with_kwin 1
