#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# map-touchscreens --apply: a walk's output, applied in a fresh home,
# writes byte for byte the files the walk wrote (gnome with gsettings'
# keyfile backend, kde, labwc, sway, wayfire, x11; from a file and from
# standard input); --dry-run with it writes nothing;
# and every line is checked before anything is written: a malformed line,
# a key no device has, an output the desktop lacks, a device or an output
# twice, a device with no key, an empty or missing file.
#   apply_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"

add_left_and_right

in_home() {  # in_home HOME: the runs that follow use this home
  HOME=$1
  XDG_CONFIG_HOME=$HOME/.config
  mkdir -p "$HOME"
}
# Every file under a home, with its text; not what --revert would put
# back, which names the home.
files_of() { (cd "$1" && find . -type f ! -path './.local/state/*' | sort | while read -r file; do echo "== $file"; cat "$file"; done); }

# GNOME's settings in a file of the home, not in a dconf database.
GSETTINGS_BACKEND=keyfile
export GSETTINGS_BACKEND

walked_then_applied() {  # walked_then_applied DESKTOP
  in_home "$tmp/walked-$1"
  lift event4
  lift event5
  run_map --desktop "$1"
  expect_status 0 "$1's walk"
  printf '%s\n' "$out" >"$tmp/$1.mapping"
  [ "$(cut -f 3 "$tmp/$1.mapping" | tr '\n' ' ')" = "$left_key $right_key " ] ||
    fail "$1's walk printed: $out"

  in_home "$tmp/applied-$1"
  run_map --desktop "$1" --apply "$tmp/$1.mapping"
  expect_status 0 "$1, applied"
  [ "$out" = "$(cat "$tmp/$1.mapping")" ] || fail "$1, applied, printed: $out"
  [ -n "$(find "$tmp/walked-$1" -type f)" ] || fail "$1's walk wrote nothing"
  [ "$(files_of "$tmp/applied-$1")" = "$(files_of "$tmp/walked-$1")" ] ||
    fail "$1, applied, wrote: $(files_of "$tmp/applied-$1")"
}
for desktop in gnome kde labwc sway wayfire x11; do
  run_case "$desktop: a walk's lines, applied in a fresh home, write what the walk wrote" walked_then_applied "$desktop"
done

from_standard_input() {
  in_home "$tmp/from-stdin"
  status=0
  out=$("$map" --desktop labwc --apply - <"$tmp/labwc.mapping" 2>"$tmp/said") || status=$?
  said=$(cat "$tmp/said")
  expect_status 0 "from standard input"
  [ "$(files_of "$tmp/from-stdin")" = "$(files_of "$tmp/walked-labwc")" ] || fail "from standard input, wrote: $(files_of "$tmp/from-stdin")"
}
run_case "the lines from standard input" from_standard_input

dry_run_writes_nothing() {
  in_home "$tmp/dry"
  run_map --desktop labwc --dry-run --apply "$tmp/labwc.mapping"
  expect_status 0 "--dry-run"
  case $out in *"would write $tmp/dry/.config/labwc/rc.xml"*) ;; *) fail "--dry-run said: $out" ;; esac
  [ -z "$(find "$tmp/dry" -type f)" ] || fail "--dry-run wrote: $(find "$tmp/dry" -type f)"
}
run_case "--dry-run with --apply writes nothing" dry_run_writes_nothing

# Files that cannot be applied, hostile ones among them: one line naming
# the line, what it shows of the file made safe to show, nothing written.
# As the user, and as root for a user (where this runs as root): the same
# checks, the same words.
tab=$(printf '\t')
long_output=$(printf 'A%.0s' $(seq 200))
long_number=$(printf '1%.0s' $(seq 310))
ln -s /dev/null "$tmp/dev/input/by-path/platform-null-event"
cat >"$tmp/refused.cases" <<EOF_CASES
HDMI-A-1${tab}/dev/input/event4\n|line 1: not OUTPUT<tab>NODE<tab>KEY
HDMI-A-1${tab}/dev/input/event4${tab}$left_key${tab}more\n|line 1: "more" is not a calibration matrix
HDMI-A-1${tab}/dev/input/event4${tab}$left_key${tab}1 0 0 0 1 0${tab}more\n|line 1: not OUTPUT<tab>NODE<tab>KEY[<tab>MATRIX]
# a comment\n\nHDMI-A-1${tab}/dev/input/event4${tab}$tmp/dev/input/by-path/nowhere\n|line 3: no attached touch device has the key $tmp/dev/input/by-path/nowhere
HDMI-A-1${tab}/dev/input/event4${tab}$left_key\nDP-7${tab}/dev/input/event5${tab}$right_key\n|line 2: labwc has no output DP-7; it has: HDMI-A-1 HDMI-A-2
HDMI-A-1${tab}/dev/input/event4${tab}$left_key\nHDMI-A-2${tab}/dev/input/event4${tab}$left_key\n|line 2: the device $left_key is on line 1 too
HDMI-A-1${tab}/dev/input/event4${tab}$left_key\nHDMI-A-1${tab}/dev/input/event5${tab}$right_key\n|line 2: output HDMI-A-1 is on line 1 too, with a device of another panel
HDMI"1${tab}/dev/input/event4${tab}$left_key\n|line 1: "HDMI"1" is not an output name
HDMI-A-1${tab}/dev/input/event9${tab}-\n|line 1: /dev/input/event9 had no stable key
# nothing here\n|holds no mapping
HDMI-A-1${tab}/dev/input/event4${tab}$left_key${tab}$long_number 0 0 0 1 0\n|line 1: "$(printf '%.120s' "$long_number")..." is not a calibration matrix
HDMI-A-1${tab}/dev/input/event4${tab}$left_key${tab}1 0 0 0 1 nan\n|line 1: "1 0 0 0 1 nan" is not a calibration matrix
$long_output${tab}/dev/input/event4${tab}$left_key\n|line 1: "$(printf '%.120s' "$long_output")..." is not an output name (up to 128
HDMI\\033[2J${tab}/dev/input/event4${tab}$left_key\n|line 1: "HDMI\\x1b[2J" is not an output name
HDMI-A-1\\r${tab}/dev/input/event4${tab}$left_key\n|line 1: "HDMI-A-1\\r" is not an output name
HDMI-A-1${tab}/dev/input/event4\\033]0;title\\007${tab}$left_key\n|line 1: "/dev/input/event4\\x1b]0;title\\x07" is not a device node
HDMI-A-1${tab}/dev/input/event4${tab}$tmp/dev/input/by-path/../../../../etc/passwd\n|line 1: "$tmp/dev/input/by-path/../../../../etc/passwd" is not a device key
HDMI-A-1${tab}/dev/input/event4${tab}/etc/passwd\n|line 1: "/etc/passwd" is not a device key
HDMI-A-1${tab}/dev/input/event4${tab}$tmp/dev/input/by-path/..\n|line 1: "$tmp/dev/input/by-path/.." is not a device key
HDMI-A-1${tab}/dev/input/event4${tab}$tmp/dev/input/by-path/platform-null-event\n|line 1: no attached touch device has the key $tmp/dev/input/by-path/platform-null-event
HDMI-A-1${tab}/dev/input/event4${tab}$left_key\r\nHDMI-A-2${tab}/dev/input/event5${tab}$left_key\r\n|line 2: the device $left_key is on line 1 too
EOF_CASES
refused_cases() {  # refused_cases MAP_ARGUMENT...
  while IFS='|' read -r text expected; do
    printf '%b' "$text" >"$tmp/refused.mapping"
    run_map "$@" --apply "$tmp/refused.mapping"
    expect_status 1 "$* applying '$text'"
    case $said in *"$tmp/refused.mapping, $expected"* | *"$tmp/refused.mapping $expected"*) ;; *) fail "$* applying '$text' said: $said" ;; esac
    [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "$* applying '$text' said more than a line: $said"
    case $said in *"$(printf '\033')"* | *"$(printf '\r')"*) fail "$* applying '$text': a raw control byte in: $said" ;; esac
  done <"$tmp/refused.cases"
}
refused_as_the_user() {
  in_home "$tmp/refused"
  refused_cases --desktop labwc
  [ -z "$(find "$tmp/refused" -type f)" ] || fail "refused runs wrote: $(find "$tmp/refused" -type f)"
}
run_case "files that cannot be applied, as the user" refused_as_the_user
refused_as_root_for_a_user() {
  add_user "trpapply$$"
  refused_cases --user "trpapply$$" --desktop labwc
  [ -z "$(find "$home" -type f)" ] || fail "refused runs for a user wrote: $(find "$home" -type f)"
}
[ "$(id -u)" -ne 0 ] || run_case "files that cannot be applied, as root for a user" refused_as_root_for_a_user

# Lines that end in CR LF are lines.
case_lines_that_end_in_cr_lf_are_lines() {
  in_home "$tmp/crlf"
  sed 's/$/\r/' "$tmp/labwc.mapping" >"$tmp/crlf.mapping"
  run_map --desktop labwc --apply "$tmp/crlf.mapping"
  expect_status 0 "CR LF lines"
  [ "$(files_of "$tmp/crlf")" = "$(files_of "$tmp/walked-labwc")" ] || fail "CR LF lines wrote: $(files_of "$tmp/crlf")"
}
run_case "Lines that end in CR LF are lines" case_lines_that_end_in_cr_lf_are_lines

run_map --desktop labwc --apply "$tmp/no-such-file"
expect_status 1 "a missing file"
case $said in *"cannot read $tmp/no-such-file"*) ;; *) fail "a missing file: $said" ;; esac
run_map --desktop labwc --apply "$tmp/labwc.mapping" HDMI-A-1
expect_status 2 "--apply with an output"
[ -z "$(find "$tmp/refused" -type f)" ] || fail "refused runs wrote: $(find "$tmp/refused" -type f)"
