#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# touchscreen-settings on a real X server, running the installed
# map-touchscreens (sway's file) and prompt on stand-in panels: its window
# in English and German, on a small and a large screen (screenshots kept);
# Set Up through a walk to the confirmation, which a click does not
# answer, and which Escape, the time running out, or the app ending puts
# back; Undo; one copy at a time; no CPU while it waits. In Weston, whose
# rules only root writes and which takes them at its next start: the walk
# a dry run, its lines applied through polkit (a stand-in pkexec), no
# countdown, and Undo through polkit too; polkit refused changes nothing.
# Windows are found by their class, and steps started by their actions,
# never by words.
#   touchscreen_settings_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=../mapping/fixture.sh
. "$(dirname "$0")/../mapping/fixture.sh"
app=$tmp/root/usr/bin/touchscreen-settings
screenshots=$build/screenshots
mkdir -p "$screenshots"
mapping=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs

# Two panels, the first with a pen; the first connector is the one Xvfb
# names "screen", so that the prompt and the confirmation show there; the
# second comes after it (its prompt, which Xvfb cannot show, falls back
# to the terminal).
add_device event4 screen 0eef 0001 'Left Panel' pci-0000:00:14.0-usb-0:1:1.0-event
add_device event5 pen 0eef 0001 'Left Panel Pen'
same_panel event4 event5
add_device event6 screen 0eef 0002 'Right Panel' pci-0000:00:14.0-usb-0:2:1.0-event
add_connector card0-screen DEL 1 1 "DELL P2418HT" ""
add_connector card1-HDMI-A-2 DEL 2 2 "DELL P2418HT" ""

# sway's session as map-touchscreens sees it (its file, no running sway);
# GTK on the X server. A session bus of the test's own, for one copy at a
# time.
XDG_CURRENT_DESKTOP=sway
WAYLAND_DISPLAY=none
GDK_BACKEND=x11
export XDG_CURRENT_DESKTOP WAYLAND_DISPLAY GDK_BACKEND
dbus-daemon --session --fork --print-address=8 --print-pid=9 8>"$tmp/bus" 9>"$tmp/bus.pid"
hold "$(cat "$tmp/bus.pid")"
DBUS_SESSION_BUS_ADDRESS=$(cat "$tmp/bus")
export DBUS_SESSION_BUS_ADDRESS

# German, from a locale of the test's own.
mkdir -p "$tmp/locale"
localedef -i de_DE -f UTF-8 "$tmp/locale/de_DE.UTF-8" 2>/dev/null || :
LOCPATH=$tmp/locale
export LOCPATH

# Waits, up to SECONDS (60), until a visible window of CLASS (and named
# NAME, exactly, if given) is there; prints its id.
window_of() {  # window_of CLASS [NAME [SECONDS]]
  local i found candidate
  i=0
  while :; do
    found=""
    for candidate in $(xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null); do
      if [ -z "${2:-}" ] || [ "$(xdotool getwindowname "$candidate" 2>/dev/null)" = "$2" ]; then
        found=$candidate
        break
      fi
    done
    [ -z "$found" ] || break
    i=$((i + 1))
    [ "$i" -lt "$((${3:-60} * 10))" ] || fail "no window of $1${2:+ named \"$2\"} after ${3:-60} s: $(cat "$tmp/app.log")" >&2
    sleep 0.1
  done
  printf '%s\n' "$found"
}

# Starts the app in LANG, as a person would, and waits for its window. One
# that a failed case left is ended first.
start_app() {  # start_app LANG
  if [ -s "$tmp/app.pid" ]; then
    kill "$(cat "$tmp/app.pid")" 2>/dev/null || :
    while kill -0 "$(cat "$tmp/app.pid")" 2>/dev/null; do sleep 0.1; done
  fi
  LANG=$1 "$app" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  echo "$app_pid" >"$tmp/app.pid"
  hold "$app_pid"
  window_of touchscreen-settings >/dev/null
}

stop_app() {
  kill "$app_pid" 2>/dev/null || :
  wait "$app_pid" 2>/dev/null || :
}

# Waits, up to 30 s, until COMMAND succeeds; fails saying WHAT otherwise.
until_true() {  # until_true WHAT COMMAND...
  local what i
  what=$1
  shift
  i=0
  until "$@"; do
    i=$((i + 1))
    [ "$i" -lt 300 ] || fail "after 30 s, still not: $what"
    sleep 0.1
  done
}

# Runs the app's action NAME, as its button does, over the session bus.
act() {  # act NAME
  gdbus call --session --dest io.github.touch_release_probe.Settings --object-path /io/github/touch_release_probe/Settings \
    --method org.gtk.Actions.Activate "$1" '[]' '{}' >/dev/null
}

mapped_now() { grep -q 'map_to_output screen' "$mapping" 2>/dev/null; }
not_mapped() { ! mapped_now; }

# Set Up, as its button does; the walk's prompt
# on "screen", touched on the left panel; then the confirmation there,
# with the mapping written and waiting for its Keep. NAME is the
# confirmation's title in the app's language.
set_up_to_the_confirmation() {  # set_up_to_the_confirmation NAME
  act set-up
  window_of touchscreen-prompt >/dev/null
  lift event4
  confirmation=$(window_of touchscreen-prompt "$1")
  until_true "the mapping written while it awaits its Keep" mapped_now
}

# With the left panel and its pen mapped to "screen", the right panel on
# none, and HDMI-A-2 without a touchscreen.
case_the_window_in_english_and_german_small_and_large() {
  local language size shot
  lift event4
  run_map screen -- "$tmp/dev/input/event4"
  expect_status 0 "the walk"
  for language in C.UTF-8 de_DE.UTF-8; do
    for size in 800x480 1920x1080; do
      start_xvfb_held -screen 0 "${size}x24"
      export DISPLAY
      start_app "$language"
      # The status is read once the window is up.
      sleep 2
      shot=$screenshots/touchscreen-settings-${language%%_*}-$size.png
      xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shot"
      [ "$(pngtopnm "$shot" | ppmhist -noheader | wc -l)" -gt 20 ] || fail "$language, $size: the window looks empty"
      stop_app
      kill "$xvfb"
    done
  done
  run_map --revert
  expect_status 0 "--revert"
}
run_case "The window, in English and German, small and large" case_the_window_in_english_and_german_small_and_large

start_xvfb_held -screen 0 1280x800x24
export DISPLAY

# A click on Keep does not keep; Escape puts the mapping back; in German
# the confirmation says so in German.
case_a_click_does_not_keep_and_escape_puts_back() {
  start_app de_DE.UTF-8
  set_up_to_the_confirmation "Diese Touchscreen-Einstellung behalten?"
  xdotool mousemove --window "$confirmation" 640 400 click 1
  sleep 1
  mapped_now || fail "a click on the confirmation ended it"
  xdotool windowfocus --sync "$confirmation" key Escape
  until_true "the mapping put back after Escape" not_mapped
  [ ! -d "$HOME/.local/state/touch-release-probe/last-change" ] || fail "the put-back change is still kept"
  stop_app
}
run_case "A click does not keep; Escape puts it back" case_a_click_does_not_keep_and_escape_puts_back

# Left alone, the confirmation runs out in 15 s, and the mapping goes back.
case_a_keep_left_untouched_puts_it_back() {
  start_app C.UTF-8
  set_up_to_the_confirmation "Keep this touchscreen's setting?"
  sleep 10
  mapped_now || fail "put back before its 15 s"
  until_true "the mapping put back once the time ran out" not_mapped
  stop_app
}
run_case "A Keep left untouched puts it back" case_a_keep_left_untouched_puts_it_back

# The app ended (a logout's SIGTERM) while a change awaits its Keep: the
# change goes back, and the confirmation with it.
case_the_app_ending_puts_back_what_awaits_its_keep() {
  start_app C.UTF-8
  set_up_to_the_confirmation "Keep this touchscreen's setting?"
  kill "$app_pid"
  wait "$app_pid" || :
  not_mapped || fail "the change stayed after the app ended: $(cat "$mapping")"
}
run_case "The app ending puts back what awaits its Keep" case_the_app_ending_puts_back_what_awaits_its_keep

# Undo puts back the last change, here a walk's from the terminal.
case_undo_puts_back_the_last_change() {
  lift event6
  run_map screen -- "$tmp/dev/input/event6"
  expect_status 0 "the walk"
  grep -q 'Right_Panel" map_to_output screen' "$mapping" || fail "the walk wrote: $(cat "$mapping")"
  start_app C.UTF-8
  sleep 1
  act undo
  until_true "the walk's change put back" sh -c "! grep -q Right_Panel '$mapping' 2>/dev/null"
  stop_app
}
run_case "Undo puts back the last change" case_undo_puts_back_the_last_change

# Export… saves, in the file chosen, what --apply takes: the engine's
# --export, the left panel's matrix with it.
case_export_saves_what_apply_takes() {
  local chooser
  printf 'screen\t%s\t%s\t1.08 0 -0.04 0 0.93 0.05\n' "$tmp/dev/input/event4" "$tmp/dev/input/by-path/pci-0000:00:14.0-usb-0:1:1.0-event" \
    >"$tmp/applied"
  run_map --apply "$tmp/applied"
  expect_status 0 "--apply"
  run_map --export
  expect_status 0 "--export"
  exported=$out
  case $exported in *"1.08 0 -0.04 0 0.93 0.05"*) ;; *) fail "--export printed no matrix: $exported" ;; esac
  start_app C.UTF-8
  main_window=$(window_of touchscreen-settings)
  act export
  # The file chooser, a second window of the app's.
  i=0
  chooser=""
  while [ -z "$chooser" ]; do
    for window in $(xdotool search --onlyvisible --classname '^touchscreen-settings$'); do
      [ "$window" = "$main_window" ] || chooser=$window
    done
    i=$((i + 1))
    [ "$i" -lt 300 ] || fail "no file chooser within 30 s"
    sleep 0.1
  done
  # Its name, selected, typed over with a whole path.
  xdotool windowfocus --sync "$chooser" key ctrl+a type "$tmp/exported.txt"
  xdotool key Return
  until_true "the file saved" test -s "$tmp/exported.txt"
  [ "$(cat "$tmp/exported.txt")" = "$exported" ] || fail "saved: $(cat "$tmp/exported.txt"), not: $exported"
  stop_app
}
run_case "Export saves what --apply takes" case_export_saves_what_apply_takes

# A second copy raises the first and ends; the first, waiting, uses no CPU.
case_one_copy_and_no_cpu_while_it_waits() {
  local before after
  start_app C.UTF-8
  sleep 2
  before=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
  sleep 5
  after=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
  [ "$((after - before))" -le 5 ] || fail "the app used $((after - before)) ticks of CPU in 5 s, waiting"
  timeout 30 "$app" >/dev/null 2>&1 || fail "a second copy did not end: status $?"
  [ "$(xdotool search --onlyvisible --classname '^touchscreen-settings$' | wc -l)" -eq 1 ] ||
    fail "two windows: $(xdotool search --onlyvisible --classname '^touchscreen-settings$' | wc -l)"
  kill -0 "$app_pid" || fail "the first copy ended"
  stop_app
}
run_case "One copy, and no CPU while it waits" case_one_copy_and_no_cpu_while_it_waits

# A stand-in for pkexec: it keeps each command it is given, and each file
# that command is to apply, in $tmp/pkexec.log, and answers as polkit
# would have: with $tmp/pkexec.answer's status (126, the dialog
# dismissed), or else as root's run of an --apply, after
# $tmp/pkexec.delay seconds, whose last line is $tmp/pkexec.said
# (changed, by default).
stand_in_pkexec() {
  cat >"$tmp/bin/pkexec" <<EOF_PKEXEC
#!/bin/sh
printf '%s\n' "\$*" >>"$tmp/pkexec.log"
applied=false
while [ \$# -gt 0 ]; do
  [ "\$1" != --apply ] || { cat "\$2" >>"$tmp/pkexec.log"; applied=true; }
  shift
done
[ ! -s "$tmp/pkexec.answer" ] || exit "\$(cat "$tmp/pkexec.answer")"
! \$applied || [ ! -s "$tmp/pkexec.delay" ] || sleep "\$(cat "$tmp/pkexec.delay")"
if [ -s "$tmp/pkexec.said" ]; then cat "$tmp/pkexec.said" >&2; else echo changed >&2; fi
EOF_PKEXEC
  chmod +x "$tmp/bin/pkexec"
  # What a case before this one told it goes.
  rm -f "$tmp/pkexec.log" "$tmp/pkexec.answer" "$tmp/pkexec.delay" "$tmp/pkexec.said"
}
pkexec_asked() { grep -q -- "$1" "$tmp/pkexec.log" 2>/dev/null; }

# udev's ports and pkexec stood in for, for a case in Weston.
weston_stand_ins() {
  stand_in_udevadm
  stand_in_pkexec
  echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event4"
  echo pci-0000:00:14.0-usb-0:1:1.0 >"$tmp/ports/event5"
  echo pci-0000:00:14.0-usb-0:2:1.0 >"$tmp/ports/event6"
  PATH=$tmp/bin:$PATH
  export PATH
}

case_weston_through_polkit_and_undo_instead_of_a_countdown() {
  local before
  weston_stand_ins
  # The user's own last change, in sway, which nothing here may put back.
  lift event6
  run_map screen -- "$tmp/dev/input/event6"
  expect_status 0 "sway's walk"
  before=$(cat "$mapping")
  XDG_CURRENT_DESKTOP=weston
  export PATH XDG_CURRENT_DESKTOP
  # In German: the window's new words are seen in their other language.
  start_app de_DE.UTF-8
  act set-up
  window_of touchscreen-prompt >/dev/null
  lift event4
  until_true "the walk's line applied as root" pkexec_asked "--desktop weston --apply"
  # The walk's result lines alone, the panel's pen with its touch, and
  # none of what its dry run would have written.
  if [ "$(grep -c "^screen	$tmp/dev/input/event[45]	" "$tmp/pkexec.log")" -ne 2 ] || grep -q "would" "$tmp/pkexec.log"; then
    fail "root was given: $(cat "$tmp/pkexec.log")"
  fi
  # No countdown: the change is kept, and Undo offered; the window says so
  # (kept as a screenshot for a person to read).
  sleep 2
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$screenshots/touchscreen-settings-weston-de.png"
  [ -z "$(xdotool search --onlyvisible --classname '^touchscreen-prompt$' 2>/dev/null)" ] || fail "a prompt is still shown"
  [ "$(cat "$mapping")" = "$before" ] || fail "the dry run wrote the user's file: $(cat "$mapping")"
  act undo
  until_true "root's change put back through polkit" pkexec_asked "--revert"
  sleep 1
  [ "$(cat "$mapping")" = "$before" ] || fail "Undo put back the user's change in sway: $(cat "$mapping")"
  # Polkit refused: nothing changed, and the window goes on.
  echo 126 >"$tmp/pkexec.answer"
  : >"$tmp/pkexec.log"
  act set-up
  window_of touchscreen-prompt >/dev/null
  lift event4
  until_true "the walk's line offered to root" pkexec_asked "--apply"
  sleep 1
  act undo
  sleep 1
  ! pkexec_asked "--revert" || fail "Undo after polkit refused asked root to revert: $(cat "$tmp/pkexec.log")"
  kill -0 "$app_pid" || fail "the app ended"
  stop_app
}
run_case "Weston: through polkit, and Undo instead of a countdown" case_weston_through_polkit_and_undo_instead_of_a_countdown

# The app ended (a logout's SIGTERM) while root applies a screen's lines:
# root's run is waited for, and put back where it changed something, and
# only there (an --apply that changed nothing keeps no change to revert).
case_ending_while_root_applies_puts_back_only_what_root_changed() {
  local said
  weston_stand_ins
  XDG_CURRENT_DESKTOP=weston
  export XDG_CURRENT_DESKTOP
  echo 3 >"$tmp/pkexec.delay"
  for said in changed unchanged; do
    echo "$said" >"$tmp/pkexec.said"
    : >"$tmp/pkexec.log"
    start_app C.UTF-8
    act set-up
    window_of touchscreen-prompt >/dev/null
    lift event4
    until_true "the walk's lines offered to root" pkexec_asked "--apply"
    kill "$app_pid"
    wait "$app_pid" || :
    case $said in
      changed) pkexec_asked "--revert" || fail "root's change stayed after the app ended: $(cat "$tmp/pkexec.log")" ;;
      unchanged) ! pkexec_asked "--revert" || fail "root was asked to revert a run that changed nothing" ;;
    esac
  done
}
run_case "Weston: the app ended while root applies puts back only what root changed" \
  case_ending_while_root_applies_puts_back_only_what_root_changed
