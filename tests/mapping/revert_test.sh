#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# --revert: the files and settings of the last change put back as they
# were (a file it made removed, a setting of no value of its own reset),
# in each desktop; what it put back named; each --revert one run further
# back; then nothing left to revert.
#   revert_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
keyfile_gsettings
add_left_and_right
left=$tmp/dev/input/event4
right=$tmp/dev/input/event5
state=$HOME/.local/state/touch-release-probe/last-change
mkdir -p "$XDG_CONFIG_HOME"

# What the user's config holds: each file's path, kind and text, and the
# GNOME settings of both panels.
config_now() {
  (cd "$XDG_CONFIG_HOME" && find . ! -path './glib-2.0*' \( -type f -o -type l \) | LC_ALL=C sort |
    while IFS= read -r file; do
      if [ -L "$file" ]; then printf '%s -> %s\n' "$file" "$(readlink "$file")"; else printf '%s\n' "$file"; fi
      cat "$file"
    done)
  gsettings get "$touchscreens/0eef:0001/" output
  gsettings get "$touchscreens/0eef:0002/" output
}

# A walk in DESKTOP that maps NODE to its first output.
walk() {  # walk DESKTOP NODE
  local first
  first=HDMI-A-1
  case $1 in gnome | x11) first=HDMI-1 ;; esac
  lift "${2##*/}"
  run_map --desktop "$1" "$first" -- "$2"
  expect_status 0 "$1: the walk"
}

# In each desktop: two walks; --revert puts back what the first left and
# names it, a second --revert what was there before it; then nothing is
# left to revert. A walk that changes nothing is a change of its own, one
# --revert that puts nothing back: a program that ran two walks reverts
# two.
case_each_desktop_gets_back_what_it_had() {
  local desktop before first_walk
  for desktop in sway hyprland labwc wayfire x11 kde gnome; do
    rm -rf "$state" "$state".*
    before=$(config_now)
    walk "$desktop" "$left"
    first_walk=$(config_now)
    walk "$desktop" "$right"
    run_map --revert
    expect_status 0 "$desktop: the first --revert"
    [ "$(config_now)" = "$first_walk" ] || fail "$desktop: after --revert:$newline$(config_now)${newline}not:$newline$first_walk"
    [ -n "$out" ] || fail "$desktop: nothing named as put back"
    printf '%s\n' "$out" | awk -F '\t' 'NF != 2 || $1 !~ /^(file|setting|rule):/ || $2 !~ /^(restored|removed)$/ { exit 1 }' ||
      fail "$desktop: --revert printed: $out"
    run_map --revert
    expect_status 0 "$desktop: the second --revert"
    [ "$(config_now)" = "$before" ] || fail "$desktop: after two reverts:$newline$(config_now)${newline}not:$newline$before"
    run_map --revert
    expect_status 0 "$desktop: --revert past the first change"
    [ -z "$out" ] || fail "$desktop: a third --revert put back: $out"
    case $said in "Nothing to revert"*) ;; *) fail "$desktop: a third --revert said: $said" ;; esac
    [ "$(config_now)" = "$before" ] || fail "$desktop: a third --revert changed: $(config_now)"
    walk "$desktop" "$right"
    first_walk=$(config_now)
    walk "$desktop" "$right"
    run_map --revert
    expect_status 0 "$desktop: --revert of a walk that changed nothing"
    [ -z "$out" ] || fail "$desktop: a walk that changed nothing, put back: $out"
    case $said in "The last run changed nothing"*) ;; *) fail "$desktop: a walk that changed nothing: $said" ;; esac
    [ "$(config_now)" = "$first_walk" ] || fail "$desktop: not as the walk before left it: $(config_now)"
    run_map --revert
    [ "$(config_now)" = "$before" ] || fail "$desktop: the walk before it was not put back: $(config_now)"
  done
}
run_case "Each desktop gets back what it had" case_each_desktop_gets_back_what_it_had

# From a fresh home: everything the walk made goes (its files, its copies
# of the user's, GNOME's key back to its default).
case_what_a_walk_made_goes() {
  local desktop before
  for desktop in sway kde gnome x11; do
    rm -rf "$XDG_CONFIG_HOME" "$state"
    mkdir -p "$XDG_CONFIG_HOME"
    [ "$desktop" != kde ] || printf '[Mouse]\ncursorTheme=breeze\n' >"$XDG_CONFIG_HOME/kcminputrc"
    before=$(config_now)
    walk "$desktop" "$left"
    [ "$(config_now)" != "$before" ] || fail "$desktop: the walk changed nothing"
    run_map --revert
    expect_status 0 "$desktop: --revert"
    [ "$(config_now)" = "$before" ] || fail "$desktop: after --revert:$newline$(config_now)${newline}not:$newline$before"
  done
  grep -q output "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" 2>/dev/null && fail "GNOME's key is still set"
  [ ! -e "$XDG_CONFIG_HOME/kcminputrc.before-map-touchscreens" ] || fail "the copy of kcminputrc is left"
}
run_case "What a walk made goes" case_what_a_walk_made_goes

# A stowed file stays a link; its target gets its text back. A
# calibration goes with the mapping.
case_a_link_and_a_calibration() {
  local mapping dotfiles
  mapping=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs
  dotfiles=$tmp/dotfiles
  mkdir -p "$dotfiles" "$(dirname "$mapping")"
  printf '# mine\n' >"$dotfiles/touchscreen-outputs"
  ln -sfn "$dotfiles/touchscreen-outputs" "$mapping"
  printf 'HDMI-A-2\t%s\t%s\t1 0 0.05 0 1 0\n' "$left" "$left_key" >"$tmp/apply"
  run_map --desktop sway --apply "$tmp/apply"
  expect_status 0 "--apply"
  grep -q calibration_matrix "$dotfiles/touchscreen-outputs" || fail "no calibration: $(cat "$mapping")"
  run_map --revert
  expect_status 0 "--revert"
  [ -L "$mapping" ] || fail "no longer a link"
  [ "$(cat "$dotfiles/touchscreen-outputs")" = "# mine" ] || fail "the target holds: $(cat "$mapping")"
}
run_case "A link and a calibration" case_a_link_and_a_calibration

# --dry-run shows what it would put back and keeps the snapshot; a file
# that cannot be written is refused in one line, and nothing changes.
case_dry_run_and_a_file_that_cannot_be_written() {
  local mapping after
  mapping=$XDG_CONFIG_HOME/hypr/touchscreen-outputs.lua
  rm -rf "$state"
  walk hyprland "$right"
  after=$(cat "$mapping")
  run_map --dry-run --revert
  expect_status 0 "--dry-run --revert"
  case $out in *"would write $mapping:"* | *"would run: 'rm'"*) ;; *) fail "--dry-run showed: $out" ;; esac
  [ "$(cat "$mapping")" = "$after" ] || fail "--dry-run changed the file"
  [ -d "$state" ] || fail "--dry-run forgot the change"
  # A link that leads nowhere cannot be written, by root either.
  mv "$mapping" "$tmp/kept.lua"
  ln -s "$tmp/nowhere/touchscreen-outputs.lua" "$mapping"
  run_map --revert
  expect_status 1 "--revert of a file that cannot be written"
  [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "said: $said"
  [ -d "$state" ] || fail "a refused --revert forgot the change"
  mv -f "$tmp/kept.lua" "$mapping"
  run_map --revert
  expect_status 0 "--revert"
}
run_case "--dry-run, and a file that cannot be written" case_dry_run_and_a_file_that_cannot_be_written

# --revert puts back the desktop's own change, and goes with --dry-run
# alone.
case_revert_goes_with_dry_run_alone() {
  local arguments
  walk sway "$left"
  run_map --desktop labwc --revert
  expect_status 2 "--revert in another desktop"
  case $said in *"made in sway, not labwc"*) ;; *) fail "said: $said" ;; esac
  for arguments in "--status" "HDMI-A-1" "--calibrate" "-- $left" "--apply $tmp/apply"; do
    # shellcheck disable=SC2086  # the words
    run_map --revert $arguments
    expect_status 2 "--revert $arguments"
  done
  run_map --revert
  expect_status 0 "--revert"
}
run_case "--revert goes with --dry-run alone" case_revert_goes_with_dry_run_alone
