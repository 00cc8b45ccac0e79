#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Names that a device chooses, hostile ones among them (a newline and a
# command, a newline at the end, quotes, backslashes, $() and backticks,
# each file's own comment and section characters, bytes that are not
# UTF-8, a terminal escape, the longest name the kernel keeps), mapped in
# every desktop that writes a name, one at a time: each is refused in one
# line with nothing written, or the desktop's own parser reads the file
# back with exactly one entry for it, under exactly the desktop's name
# for it (sway --validate, Lua, libxml2 through xmlstarlet, kreadconfig5,
# Wayfire's config library). No name becomes a second line, entry or
# command.
#   device_names_test.sh BUILD_DIR WAYFIRE_SECTIONS
set -eu
build=$1
wayfire_sections=$2
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"

add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
long="Long $(printf 'N%.0s' $(seq 122))"

# A name (printf %b), how sway and Hyprland spell it (- where Hyprland
# refuses it), and whether labwc and Wayfire take it. KDE takes them all.
case_a_name_printf_b_how_sway_and_hyprland_sp() {
  cat >"$tmp/names" <<EOF
Panel\\nexit|Panel_exit|-|refused|refused
Panel\\n|Panel|-|refused|refused
Say "hi", it's; exit|Say_"hi",_it's;_exit|say-"hi",-it's;-exit|ok|ok
back\\\\slash\\\\|back\\\\slash\\\\|back\\\\slash\\\\|ok|ok
Panel \$(touch x) \`id\` \$mod|Panel_\$(touch_x)_\`id\`_\$mod|panel-\$(touch-x)-\`id\`-\$mod|ok|ok
[input-device:Left] output = DP-1|[input-device:Left]_output_=_DP-1|[input-device:left]-output-=-dp-1|ok|ok
Panel # comment ]]> <!-- & -- ]]|Panel_#_comment_]]>_<!--_&_--_]]|panel-#-comment-]]>-<!---&----]]|ok|refused
Panel \\0377\\0376|Panel___|panel-\\0377\\0376|refused|ok
Panel\\033[31m red|Panel_[31m_red|-|refused|refused
  Padded  |Padded|--padded--|ok|ok
$long|$(printf '%s' "$long" | tr ' ' _)|$(printf '%s' "$long" | tr 'A-Z ' 'a-z-')|ok|ok
EOF
}
run_case "Names as sway and Hyprland spell them" case_a_name_printf_b_how_sway_and_hyprland_sp

# The devices, one per name, each on a port of its own.
case_the_devices_one_per_name_each_on_a_port() {
  n=0
  while IFS='|' read -r format _; do
    n=$((n + 1))
    name=$(printf '%b.' "$format")
    add_device "event$((n + 3))" screen 1d6b "$(printf '%04x' "$n")" "${name%.}" "platform-name$n-event"
  done <"$tmp/names"
}
run_case "The devices, one per name, each on a port of its own" case_the_devices_one_per_name_each_on_a_port

# Maps the device of the table's line N in DESKTOP with --apply; sets
# $status and $said.
map_line() {  # map_line DESKTOP N
  printf 'HDMI-A-1\t%s\t%s\n' "$tmp/dev/input/event$(($2 + 3))" "$tmp/dev/input/by-path/platform-name$2-event" \
    >"$tmp/line"
  run_map --desktop "$1" --apply "$tmp/line"
}

# Refused: one line, naming the device, and the files as they were.
expect_refused() {  # expect_refused DESKTOP N FILE
  expect_status 1 "$1, name $2"
  [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "$1, name $2: said more than a line: $said"
  case $said in *"event$(($2 + 3)) has "*) ;; *) fail "$1, name $2 said: $said" ;; esac
  case $said in *"$(printf '\033')"*) fail "$1, name $2: a raw escape in: $said" ;; esac
  if [ -e "$3" ]; then cmp -s "$3" "$tmp/before" || fail "$1, name $2: refused, but $3 changed"; fi
}

# Maps every name in DESKTOP; writes to $tmp/expected what its reader
# should give, from column COLUMN of the table (a spelling, or
# ok/refused), one line per name taken, NAME=HDMI-A-1.
map_every_name() {  # map_every_name DESKTOP FILE COLUMN
  : >"$tmp/expected"
  n=0
  while IFS='|' read -r format sway hyprland labwc wayfire; do
    n=$((n + 1))
    case $3 in
      sway) spelling=$sway ;;
      hyprland) spelling=$hyprland ;;
      labwc) spelling=$labwc ;;
      wayfire) spelling=$wayfire ;;
      kde) spelling=ok ;;
    esac
    if [ -e "$2" ]; then cp "$2" "$tmp/before"; fi
    map_line "$1" "$n" </dev/null
    case $spelling in
      - | refused) expect_refused "$1" "$n" "$2"; continue ;;
      ok) spelling=$format ;;
    esac
    expect_status 0 "$1, name $n"
    printf '%b=HDMI-A-1\n' "$spelling" >>"$tmp/expected"
  done <"$tmp/names"
}

# sway: sway's identifiers, with a variable the name $mod must not expand
# to; the file holds its header and one line per name.
case_sway() {
  mkdir -p "$XDG_CONFIG_HOME/sway"
  # shellcheck disable=SC2016  # sway's variable, not the shell's
  printf 'set $mod Mod4\ninclude %s/sway/config.d/*\n' "$XDG_CONFIG_HOME" >"$XDG_CONFIG_HOME/sway/config"
  sway_file=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs
  map_every_name sway "$sway_file" sway
  sway_validate
  sway_identifiers | sed 's/^7531:[0-9]*://; s/$/=HDMI-A-1/' >"$tmp/read"
  cmp -s "$tmp/read" "$tmp/expected" || fail "sway read: $(cat "$tmp/read")"
  [ "$(wc -l <"$sway_file")" -eq $(($(wc -l <"$tmp/expected") + 1)) ] || fail "sway's file: $(cat "$sway_file")"
}
run_case "sway reads each hostile name as one device" case_sway

# Hyprland: the Lua file, loaded.
case_hyprland() {
  hypr=$XDG_CONFIG_HOME/hypr
  mkdir -p "$hypr"
  printf 'require("touchscreen-outputs")\n' >"$hypr/hyprland.lua"
  map_every_name hyprland "$hypr/touchscreen-outputs.lua" hyprland
  hyprland_loaded "$hypr" >"$tmp/read"
  cmp -s "$tmp/read" "$tmp/expected" || fail "Hyprland would read: $(cat "$tmp/read")"
}
run_case "Hyprland reads each hostile name as one device" case_hyprland

# labwc: rc.xml, well-formed, parsed by libxml2.
case_labwc() {
  rc=$XDG_CONFIG_HOME/labwc/rc.xml
  map_every_name labwc "$rc" labwc
  xmlstarlet val -q -w "$rc" || fail "labwc: rc.xml is not well-formed: $(cat "$rc")"
  xmlstarlet sel -T -t -m '/*/touch' -v deviceName -o = -v mapToOutput -n "$rc" >"$tmp/read"
  cmp -s "$tmp/read" "$tmp/expected" || fail "labwc's parser read: $(cat "$tmp/read")"
}
run_case "labwc reads each hostile name as one device, or it is refused" case_labwc

# Wayfire: wayfire.ini, read by Wayfire's config library.
case_wayfire() {
  ini=$XDG_CONFIG_HOME/wayfire.ini
  map_every_name wayfire "$ini" wayfire
  # It keeps sections by name, in its own order.
  "$wayfire_sections" "$ini" | tr '\t' = | LC_ALL=C sort >"$tmp/read"
  LC_ALL=C sort "$tmp/expected" | cmp -s "$tmp/read" - || fail "Wayfire would read: $(cat "$tmp/read")"
}
run_case "Wayfire reads each hostile name as one section, or it is refused" case_wayfire

# KDE: every name, each its own group, read back by KConfig.
case_kde() {
  kcm=$XDG_CONFIG_HOME/kcminputrc
  map_every_name kde "$kcm" kde
  n=0
  while IFS='|' read -r format _; do
    n=$((n + 1))
    name=$(printf '%b.' "$format")
    read_back=$(kreadconfig5 --file kcminputrc --group Libinput --group 7531 --group "$n" --group "${name%.}" --key OutputName)
    [ "$read_back" = HDMI-A-1 ] || fail "kde, name $n: KConfig reads '$read_back' from: $(cat "$kcm")"
  done <"$tmp/names"
  [ "$(grep -c '^\[Libinput\]\[7531\]' "$kcm")" -eq "$n" ] || fail "kde: not one group per name: $(cat "$kcm")"
}
run_case "KDE reads each hostile name as one group" case_kde
