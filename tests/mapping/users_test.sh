#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# map-touchscreens as a fleet's provisioning runs it:
# - in a bare environment (a system service's: no HOME, no XDG_*, no
#   terminal, no display), a table of cases: what needs no user's folder
#   works, the rest says in one line which variable it lacks;
# - as root with --user NAME, for a user who has never logged in: each
#   file lands in NAME's folder, owned by NAME, with a login's modes; a
#   second run says "unchanged" and touches nothing; a link in NAME's
#   folder cannot lead root's writes elsewhere; GNOME's setting lands in
#   NAME's own dconf database; and the refusals.
#   users_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"

add_left_and_right
lines=$tmp/outputs
# X and mutter say HDMI where the kernel says HDMI-A.
sed 's/^HDMI-A-/HDMI-/' "$lines" >"$lines.x"
lines_for() { if [ "$1" = x11 ] || [ "$1" = gnome ]; then echo "$lines.x"; else echo "$lines"; fi; }

# Nothing in the environment but a PATH and the devices' stand-ins, as
# systemd starts a service; then, from the table, EXTRA variables (or -),
# the arguments, the status, what standard error holds. (The stand-ins have
# no udev port: Weston's rules get as far as asking udev for it; the
# compositor VM applies them in a bare environment for real.)
case_nothing_in_the_environment_but_a_path_an() {
  while IFS='|' read -r extra arguments expected_status expected; do
    set -f
    # shellcheck disable=SC2086  # words of the table
    set -- $arguments
    set +f
    [ "$extra" = - ] && extra=""
    status=0
    # shellcheck disable=SC2086  # VARIABLE=VALUE words
    out=$(env -i PATH="$PATH" TOUCH_RELEASE_PROBE_SYSFS="$TOUCH_RELEASE_PROBE_SYSFS" \
      TOUCH_RELEASE_PROBE_DEV="$TOUCH_RELEASE_PROBE_DEV" $extra timeout --foreground 120 "$map" "$@" </dev/null 2>"$tmp/said") || status=$?
    said=$(cat "$tmp/said")
    expect_status "$expected_status" "bare: $arguments"
    case $said in *"$expected"*) ;; *) fail "bare: $arguments said: $said" ;; esac
    [ "$status" -eq 0 ] || [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "bare: $arguments said more than a line: $said"
    case $said in *"parameter not set"* | *"unbound"*) fail "bare: $arguments: the shell spoke: $said" ;; esac
  done <<EOF_CASES
-|--desktop weston --dry-run --apply $lines|1|has no ID_PATH: udev knows no port
-|--desktop labwc --apply $lines|1|labwc keeps the mapping in the user's config folder, but neither XDG_CONFIG_HOME nor HOME is set
-|--desktop sway --apply $lines|1|sway keeps the mapping in the user's config folder, but neither XDG_CONFIG_HOME nor HOME is set
-|--desktop kde --apply $lines|1|kde keeps the mapping in the user's config folder, but neither XDG_CONFIG_HOME nor HOME is set
-|--desktop x11 --apply $lines.x|1|x11 keeps the mapping in the user's config folder, but neither XDG_CONFIG_HOME nor HOME is set
-|--desktop gnome --apply $lines.x|1|gnome keeps the mapping in the user's config folder, but neither XDG_CONFIG_HOME nor HOME is set
-|--desktop wayfire --dry-run|1|wayfire keeps the mapping in the user's config folder, but neither XDG_CONFIG_HOME nor HOME is set
HOME=$tmp/bare/home|--desktop x11 --reapply|1|--reapply and --watch map in the X session, but DISPLAY is not set
HOME=$tmp/bare/home|--desktop x11 --watch|1|--reapply and --watch map in the X session, but DISPLAY is not set
-|--apply $lines|2|cannot tell which desktop this is
WAYFIRE_CONFIG_FILE=$tmp/bare/wayfire.ini XDG_STATE_HOME=$tmp/bare/state|--apply $lines|0|changed
XDG_CONFIG_HOME=$tmp/bare/config XDG_STATE_HOME=$tmp/bare/state|--desktop sway --apply $lines|0|changed
EOF_CASES
  grep -qx "output = HDMI-A-2" "$tmp/bare/wayfire.ini" || fail "bare: the named wayfire.ini holds: $(cat "$tmp/bare/wayfire.ini")"
  [ -s "$tmp/bare/config/sway/config.d/touchscreen-outputs" ] || fail "bare: sway wrote nothing under XDG_CONFIG_HOME"
  # What --revert would put back is kept in the state folder named (root's
  # own, /var/lib, where none is), never the shell's error.
  [ -s "$tmp/bare/state/touch-release-probe/last-change/desktop" ] || fail "bare: no change kept for --revert"
}
run_case "Nothing in the environment but a PATH and the devices' stand-ins" case_nothing_in_the_environment_but_a_path_an

if [ "$(id -u)" -ne 0 ]; then
  echo "--user needs root: its cases were not run"
  exit 0
fi

# A kiosk user who has never logged in: a home, and nothing in it.
kiosk=trpkiosk$$
add_user "$kiosk"
# Root's own, which the kiosk user may not read.
chmod 600 "$lines" "$lines.x"
root_home=$tmp/root-home
mkdir -p "$root_home"
HOME=$root_home
XDG_CONFIG_HOME=$root_home/.config

# Owner, mode and path of everything under the kiosk's home, and each
# file's modification time.
tree_of() { (cd "$home" && find . -mindepth 1 -printf '%u %m %p %T@\n' | sort); }

for desktop in labwc sway wayfire kde x11 gnome; do
  find "$home" -mindepth 1 -delete
  run_map --user "$kiosk" --desktop "$desktop" --apply "$(lines_for "$desktop")"
  expect_status 0 "--user, $desktop"
  [ "$(printf '%s\n' "$said" | tail -n 1)" = changed ] || fail "--user, $desktop said: $said"
  [ "$out" = "$(cat "$(lines_for "$desktop")")" ] || fail "--user, $desktop printed: $out"
  tree=$(tree_of)
  [ -n "$tree" ] || fail "--user, $desktop wrote nothing in $home"
  printf '%s\n' "$tree" | awk -v user="$kiosk" -v desktop="$desktop" '
    $1 != user { print "--user, " desktop ": " $3 " is owned by " $1; bad = 1 }
    # As the user would have them: KConfig and dconf keep theirs to the user.
    $2 != 644 && $2 != 755 && $2 != 600 && $2 != 700 { print "--user, " desktop ": " $3 " has mode " $2; bad = 1 }
    END { exit bad }' || exit 1
  [ -z "$(find "$root_home" -mindepth 1)" ] || fail "--user, $desktop wrote in root's home: $(find "$root_home")"

  # Again: nothing rewritten, no backup, and it says so.
  sleep 1
  run_map --user "$kiosk" --desktop "$desktop" --apply "$(lines_for "$desktop")"
  expect_status 0 "--user, $desktop, again"
  [ "$(printf '%s\n' "$said" | tail -n 1)" = unchanged ] || fail "--user, $desktop, again, said: $said"
  [ "$(tree_of)" = "$tree" ] || fail "--user, $desktop, again, changed: $(tree_of)"
done

# GNOME: the user's own setting, in the user's dconf database (written by
# their dconf service on a D-Bus session of the run's own: mutter reads a
# user's value alone, never a system default), read back as the user;
# the loop above left it there.
case_gnome() {
  for pair in "0001 DEL Left 0x00000001" "0002 DEL Right 0x00000002"; do
    # shellcheck disable=SC2086  # words of the pair
    set -- $pair
    value=$(setpriv --reuid="$uid" --regid="$(id -g "$kiosk")" --init-groups env -i HOME="$home" \
      GSETTINGS_BACKEND=dconf PATH="$PATH" \
      gsettings get "org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/0eef:$1/" output)
    printf '%s\n' "$value" | grep -q "^\['$2', '$3', '$4'" || fail "--user, gnome: the user reads $value for 0eef:$1"
  done
}
run_case "GNOME for a user who has never logged in" case_gnome

# A calibration that the desktop keeps in the user's own file goes on to
# the user's run with the mapping, from a file root alone may read.
case_a_calibration_that_the_desktop_keeps_in() {
  find "$home" -mindepth 1 -delete
  awk -F '\t' '{ print $0 "\t1 0 0.1 0 1 0" }' "$lines" >"$tmp/calibrated-sway"
  chmod 600 "$tmp/calibrated-sway"
  run_map --user "$kiosk" --desktop sway --apply "$tmp/calibrated-sway"
  expect_status 0 "--user, sway, with a calibration"
  [ "$(printf '%s\n' "$said" | tail -n 1)" = changed ] || fail "--user, sway, with a calibration, said: $said"
  [ "$out" = "$(cat "$tmp/calibrated-sway")" ] || fail "--user, sway, with a calibration, printed: $out"
  [ "$(grep -c ' calibration_matrix 1 0 0.1 0 1 0$' "$home/.config/sway/config.d/touchscreen-outputs")" -eq 2 ] ||
    fail "--user, sway: the calibration was lost: $(cat "$home/.config/sway/config.d/touchscreen-outputs")"
}
run_case "A calibration kept in the user's own file goes on to the user's run" case_a_calibration_that_the_desktop_keeps_in

# The user's own file is kept aside, by the user, before its first change.
case_the_user_s_own_file_is_kept_aside_by_the() {
  find "$home" -mindepth 1 -delete
  setpriv --reuid="$uid" --regid="$(id -g "$kiosk")" --init-groups mkdir -p "$home/.config/labwc"
  printf '<?xml version="1.0"?>\n<labwc_config>\n  <core><gap>4</gap></core>\n</labwc_config>\n' >"$home/.config/labwc/rc.xml"
  chown "$kiosk:" "$home/.config/labwc/rc.xml"
  run_map --user "$kiosk" --desktop labwc --apply "$lines"
  expect_status 0 "--user, labwc, over the user's rc.xml"
  [ "$(stat -c %U "$home/.config/labwc/rc.xml.before-map-touchscreens")" = "$kiosk" ] ||
    fail "--user: the backup is not the user's: $(tree_of)"
  grep -q '<gap>4</gap>' "$home/.config/labwc/rc.xml" || fail "--user: the user's settings were lost"
}
run_case "The user's own file is kept aside, by the user, before its first change" case_the_user_s_own_file_is_kept_aside_by_the

# A link in the user's folder to a file of root's: root's file is neither
# read into the user's nor changed.
case_a_link_in_the_user_s_folder_to_a_file_of() {
  find "$home" -mindepth 1 -delete
  printf 'root only\n' >"$tmp/secret"
  chmod 600 "$tmp/secret"
  # shellcheck disable=SC2016  # the inner shell's words
  setpriv --reuid="$uid" --regid="$(id -g "$kiosk")" --init-groups sh -c \
    'mkdir -p "$1/.config" && ln -s "$2" "$1/.config/wayfire.ini"' - "$home" "$tmp/secret"
  run_map --user "$kiosk" --desktop wayfire --apply "$lines"
  expect_status 1 "--user, wayfire, through a link to root's file"
  [ "$(cat "$tmp/secret")" = "root only" ] || fail "--user: root's file was changed: $(cat "$tmp/secret")"
  ! grep -rq "root only" "$home" 2>/dev/null || fail "--user: root's file was read into the user's"
}
run_case "A link in the user's folder to a file of root's" case_a_link_in_the_user_s_folder_to_a_file_of

# The refusals: one line each, nothing written.
case_the_refusals() {
  find "$home" -mindepth 1 -delete
  run_map --user "no-such-user-$$" --desktop labwc --apply "$lines"
  expect_status 1 "--user for no such user"
  case $said in "map-touchscreens: there is no user 'no-such-user-$$'; nothing was changed.") ;; *) fail "--user for no such user said: $said" ;; esac
  run_map --user "$kiosk" --apply "$lines"
  expect_status 2 "--user without --desktop"
  case $said in *"--user needs --desktop NAME"*) ;; *) fail "--user without --desktop said: $said" ;; esac
  run_map --user "$kiosk" --tell-apart
  expect_status 2 "--user with --tell-apart"
  status=0
  setpriv --reuid="$uid" --regid="$(id -g "$kiosk")" --init-groups env HOME="$home" \
    "$map" --user root --desktop labwc --apply - <"$lines" >/dev/null 2>"$tmp/said" || status=$?
  said=$(cat "$tmp/said")
  expect_status 2 "--user, not as root"
  case $said in *"--user NAME is for root"*) ;; *) fail "--user, not as root, said: $said" ;; esac
  # A calibration for GNOME is a udev rule, which root installs before the
  # user's run: a device with no port to key it on stops both.
  awk -F '\t' '{ print $0 "\t1 0 0.1 0 1 0" }' "$(lines_for gnome)" >"$tmp/calibrated-gnome"
  run_map --user "$kiosk" --desktop gnome --apply "$tmp/calibrated-gnome"
  expect_status 1 "--user, gnome, with a calibration"
  case $said in *"has no ID_PATH: udev knows no port to key a rule on."*) ;; *) fail "--user, gnome, with a calibration, said: $said" ;; esac
  [ -z "$(find "$home" -mindepth 1)" ] || fail "refused runs wrote: $(tree_of)"
}
run_case "The refusals of --user" case_the_refusals

echo "users: all passed"
