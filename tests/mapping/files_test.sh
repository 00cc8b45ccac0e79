#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# Files as users keep them: a config file that is a symbolic link into a
# dotfiles folder (GNU Stow's way) is changed through the link, which
# stays, and its backup holds the target's text (labwc's rc.xml, and KDE's
# kcminputrc through the real kwriteconfig5); a read-only file or folder is
# refused before anything changes; two runs at once for one user make one
# mapping, the second refused with a reason.
#   files_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"

add_device event4 screen 0eef 0001 'Stowed Panel'
add_connector card0-HDMI-A-1 DEL 1 1 "Left" ""
node=$tmp/dev/input/event4
user_rc='<?xml version="1.0"?>
<labwc_config>
  <theme><cornerRadius>8</cornerRadius></theme>
</labwc_config>'

# A stowed rc.xml and kcminputrc: relative links into ~/dotfiles.
case_a_stowed_rc_xml_and_kcminputrc() {
  mkdir -p "$HOME/dotfiles/labwc" "$XDG_CONFIG_HOME/labwc"
  printf '%s\n' "$user_rc" >"$HOME/dotfiles/labwc/rc.xml"
  printf '[Mouse]\ncursorTheme=breeze_cursors\n' >"$HOME/dotfiles/kcminputrc"
  ln -s ../../dotfiles/labwc/rc.xml "$XDG_CONFIG_HOME/labwc/rc.xml"
  ln -s ../dotfiles/kcminputrc "$XDG_CONFIG_HOME/kcminputrc"
  for desktop in labwc kde; do
    lift event4
    run_map --desktop "$desktop" HDMI-A-1 -- "$node"
    expect_status 0 "$desktop through a link"
  done
  for link in labwc/rc.xml kcminputrc; do
    [ -L "$XDG_CONFIG_HOME/$link" ] || fail "$link is no longer a link"
    if [ ! -f "$XDG_CONFIG_HOME/$link.before-map-touchscreens" ] || [ -L "$XDG_CONFIG_HOME/$link.before-map-touchscreens" ]; then
      fail "no backup of $link"
    fi
  done
  grep -q '<touch><deviceName>Stowed Panel</deviceName><mapToOutput>HDMI-A-1</mapToOutput></touch>' "$HOME/dotfiles/labwc/rc.xml" ||
    fail "rc.xml's target: $(cat "$HOME/dotfiles/labwc/rc.xml")"
  grep -q '<cornerRadius>8</cornerRadius>' "$HOME/dotfiles/labwc/rc.xml" || fail "the user's settings are gone"
  [ "$(cat "$XDG_CONFIG_HOME/labwc/rc.xml.before-map-touchscreens")" = "$user_rc" ] ||
    fail "the backup: $(cat "$XDG_CONFIG_HOME/labwc/rc.xml.before-map-touchscreens")"
  [ "$(kreadconfig5 --file kcminputrc --group Libinput --group 3823 --group 1 --group 'Stowed Panel' --key OutputName)" = HDMI-A-1 ] ||
    fail "kcminputrc's target: $(cat "$HOME/dotfiles/kcminputrc")"
  grep -q '^cursorTheme=breeze_cursors$' "$HOME/dotfiles/kcminputrc" || fail "kcminputrc lost the user's settings"
}
run_case "A stowed rc.xml and kcminputrc" case_a_stowed_rc_xml_and_kcminputrc

# Two runs at once: the first waits for a touch, the second is refused at
# once; the touch then makes one mapping.
case_two_runs_at_once() {
  timeout 60 "$map" --desktop labwc HDMI-A-1 -- "$node" >/dev/null 2>"$tmp/first.said" &
  first=$!
  i=0
  until pgrep -f "touch_release_probe $node" >/dev/null; do
    i=$((i + 1))
    [ "$i" -lt 300 ] || fail "the first run never waited: $(cat "$tmp/first.said")"
    sleep 0.1
  done
  status=0
  said=$(timeout 30 "$map" --desktop labwc HDMI-A-1 -- "$node" 2>&1 >/dev/null) || status=$?
  expect_status 1 "a second run at once"
  case $said in *"another map-touchscreens is running for this user"*) ;; *) fail "a second run said: $said" ;; esac
  lift event4
  status=0
  wait "$first" || status=$?
  [ "$status" -ne 124 ] || fail "the first run did not end within 60 s of its touch: $(cat "$tmp/first.said")"
  [ "$status" -eq 0 ] || fail "the first run: status $status, said $(cat "$tmp/first.said")"
  [ "$(grep -c '<touch>' "$HOME/dotfiles/labwc/rc.xml")" -eq 1 ] || fail "two runs wrote: $(cat "$HOME/dotfiles/labwc/rc.xml")"
}
run_case "Two runs at once" case_two_runs_at_once

# Read-only: refused before the walk, nothing changed. Root may write
# anything, so this part runs as nobody.
case_read_only() {
  as_user=""
  if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$tmp"
    chmod -R a+rwX "$tmp/dev" "$tmp/sys" "$tmp/root"
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  fi
  readonly_home=$tmp/readonly-home
  mkdir -p "$readonly_home/.config/labwc" "$readonly_home/.config/sway"
  printf '%s\n' "$user_rc" >"$readonly_home/.config/labwc/rc.xml"
  [ -z "$as_user" ] || chown -R 65534:65534 "$readonly_home"
  chmod 444 "$readonly_home/.config/labwc/rc.xml"
  chmod 555 "$readonly_home/.config/sway"
  while IFS='|' read -r desktop expected; do
    before=$(find "$readonly_home" -exec stat -c '%n %s %Y' {} + | sort)
    status=0
    # shellcheck disable=SC2086  # the words of the command
    said=$($as_user env HOME="$readonly_home" XDG_CONFIG_HOME="$readonly_home/.config" \
      timeout --foreground 120 "$map" --desktop "$desktop" HDMI-A-1 -- "$node" 2>&1 >/dev/null) || status=$?
    expect_status 1 "$desktop, read-only"
    case $said in *"$expected"*"nothing was changed."*) ;; *) fail "$desktop, read-only, said: $said" ;; esac
    [ "$(find "$readonly_home" -exec stat -c '%n %s %Y' {} + | sort)" = "$before" ] || fail "$desktop, read-only: something changed"
  done <<EOF_CASES
labwc|$readonly_home/.config/labwc/rc.xml is read-only
sway|cannot write in $readonly_home/.config/sway
EOF_CASES
}
run_case "A read-only file or folder is named before anything is watched" case_read_only
