#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# A panel mounted turned in its case: mutter turns its touches by the
# output's transform and then by the panel's turn, which the connector
# says. The engine's sum of the two is mutter's own, from the libmutter
# installed here, for every transform and turn; GNOME's calibration asks
# the prompt for the turn, and does without one where it cannot say.
# KWin turns touches by its output's rotation, which holds the panel's
# turn, and leaves flips alone: KDE's calibration reads the rotation.
#   panel_turn_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
mapping=$(cd "$(dirname "$0")/../../mapping" && pwd)
# shellcheck source=/dev/null  # checked with map-touchscreens
. "$mapping/calibrate.sh"

case_sums_are_mutters() {
  # libmutter itself before mutter 45, its libmutter-mtk after.
  library=$(find /usr/lib \( -name 'libmutter-[0-9]*.so.0' -o -name 'libmutter-mtk-[0-9]*.so.0' \) | sort -V | tail -n 1)
  [ -n "$library" ] || fail "no libmutter here"
  "$build/tests/mutter_transforms" "$library" >"$tmp/mutter" || fail "mutter_transforms could not ask $library"
  [ "$(wc -l <"$tmp/mutter")" -eq 32 ] || fail "mutter gave: $(cat "$tmp/mutter")"
  while read -r transform turn sum; do
    ours=$(turned_transform "$transform" "$turn")
    [ "$ours" = "$sum" ] || fail "transform $transform turned by $turn: $ours, mutter $sum"
  done <"$tmp/mutter"
}
run_case "The sum of a transform and a panel's turn is mutter's" case_sums_are_mutters

# GNOME's transform for the calibration, from mutter's state (Meta-0 at
# 90 degrees) and a prompt that says the panel's turn.
gnome_transform() {  # gnome_transform PROMPT_SAYS [PROMPT_STATUS]
  work=$tmp/work
  mkdir -p "$work"
  printf '{"data":[1,[],[[0,0,1,1,true,[["Meta-0","MetaVendor","MetaVirtualMonitor","0x00"]],{}]],{}]}\n' \
    >"$work/mutter-state"
  prompt_program=$tmp/prompt
  cat >"$prompt_program" <<EOF_PROMPT
#!/bin/sh
[ "\$*" = "--panel-turn Meta-0" ] || exit 2
echo "$1"
exit ${2:-0}
EOF_PROMPT
  chmod +x "$prompt_program"
  # shellcheck source=/dev/null  # checked with map-touchscreens
  . "$mapping/desktops/gnome.sh"
  desktop_output_transform Meta-0
}
case_gnome_adds_the_panel_s_turn() {
  while IFS='|' read -r says status want; do
    got=$(gnome_transform "$says" "$status")
    [ "$got" = "$want" ] || fail "the prompt said '$says' (status $status): $got, not $want"
  done <<'EOF_CASES'
0|0|1
1|0|2
3|0|0
2|0|3
7|0|1
x|0|1
1|2|1
EOF_CASES
}
run_case "GNOME's calibration adds the panel's turn, or none it cannot read" case_gnome_adds_the_panel_s_turn

# KDE's transform for the calibration, from what kscreen-doctor says of
# HDMI-A-1 (ROTATION, libkscreen's bit) with KWin running.
kde_transform() {  # kde_transform ROTATION
  work=$tmp/work
  mkdir -p "$work" "$tmp/bin"
  printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/busctl"
  printf '#!/bin/sh\necho '"'"'{"outputs":[{"name":"DP-1","rotation":2},{"name":"HDMI-A-1","rotation":%s}]}'"'"'\n' "$1" \
    >"$tmp/bin/kscreen-doctor"
  chmod +x "$tmp/bin/busctl" "$tmp/bin/kscreen-doctor"
  PATH=$tmp/bin:$PATH
  # shellcheck disable=SC2034  # read by kde.sh
  config_home=$XDG_CONFIG_HOME
  # shellcheck source=/dev/null  # checked with map-touchscreens
  . "$mapping/desktops/kde.sh"
  desktop_output_transform HDMI-A-1
}
case_kde_reads_kwin_s_rotation() {
  while IFS='|' read -r rotation want; do
    got=$(kde_transform "$rotation")
    [ "$got" = "$want" ] || fail "rotation $rotation: $got, not $want"
  done <<'EOF_CASES'
1|0
2|1
4|2
8|3
16|0
32|1
128|3
"x"|0
EOF_CASES
}
run_case "KDE's calibration takes KWin's rotation of the output, without its flip" case_kde_reads_kwin_s_rotation
