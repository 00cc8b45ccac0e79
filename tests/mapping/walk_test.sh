#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# The walk past a screen with no touch panel: three outputs, two panels.
# The middle output is skipped with Enter on the terminal (a
# pseudo-terminal made by script(1)), and with the prompt's Enter key on a
# real X server; the two others are mapped. Every output skipped writes
# nothing. With no display, the walk says once that it prompts on the
# terminal alone.
#   walk_test.sh BUILD_DIR
set -eu
build=$1
# shellcheck source=fixture.sh
. "$(dirname "$0")/fixture.sh"
mapping=$XDG_CONFIG_HOME/sway/config.d/touchscreen-outputs

add_device event4 screen 0eef 0001 'Left Panel'
add_device event5 screen 0eef 0002 'Right Panel'
# Xvfb names its one output "screen": the middle connector does too.
add_connector card0-DP-1 DEL 1 1 "Left" ""
add_connector card0-screen DEL 2 2 "Middle" ""
add_connector card1-DP-2 DEL 3 3 "Right" ""

# The walk under a pseudo-terminal, with OPTIONS (plain words); what it
# says lands in $tmp/walk.log, and what is written to $tmp/keys reaches it
# as typed.
start_walk() {  # start_walk [OPTION...]
  rm -f "$tmp/keys"
  : >"$tmp/walk.log"
  mkfifo "$tmp/keys"
  # script(1) ends when its input does: hold it open until the walk ends.
  sleep 600 >"$tmp/keys" &
  keys_holder=$!
  hold "$keys_holder"
  timeout 300 script -qefc "\"$map\" --desktop sway $*; echo \"status \$?\"" /dev/null <"$tmp/keys" >"$tmp/walk.log" 2>&1 &
  walk=$!
}
finish_walk() {
  local status
  status=0
  wait "$walk" || status=$?
  [ "$status" -ne 124 ] || fail "the walk did not end within 300 s: $(cat "$tmp/walk.log")"
  kill "$keys_holder" 2>/dev/null || :
  walk_said=$(tr -d '\r' <"$tmp/walk.log")
}
# What the walk was doing when it stopped short of saying TEXT: its
# processes (a step waiting on one of them shows which), then its words.
walk_stuck() {  # walk_stuck TEXT
  local doing
  doing=$(ps -e --forest -o pid,stat,etimes,wchan:16,args | awk '/script|map-touchscreens|touch_release_probe/')
  kill "$walk" 2>/dev/null
  fail "the walk never said '$1'; it ran:
$doing
and said: $(cat "$tmp/walk.log")"
}
# Waits for the walk to say TEXT, for up to two minutes: beside the VMs,
# which take both cores, a step was seen to take more than 30 s.
until_said() {  # until_said TEXT
  i=0
  until tr -d '\r' <"$tmp/walk.log" | grep -qF "$1"; do
    i=$((i + 1))
    [ "$i" -lt 1200 ] || walk_stuck "$1"
    sleep 0.1
  done
}
expect_mapping() {  # expect_mapping WHAT
  expected='input "3823:1:Left_Panel" map_to_output DP-1
input "3823:2:Right_Panel" map_to_output DP-2'
  [ "$(grep map_to_output "$mapping")" = "$expected" ] || fail "$1 wrote: $(cat "$mapping")"
}

# Enter on the terminal.
case_enter_on_the_terminal() {
  lift event4
  start_walk
  until_said "Touch the screen that shows screen (Middle). Press Enter if it has no touch screen."
  printf '\n' >"$tmp/keys"
  until_said "screen: skipped, no touch"
  lift event5
  finish_walk
  case $walk_said in *"status 0"*) ;; *) fail "Enter: $walk_said" ;; esac
  expect_mapping "Enter on the terminal"
  [ "$(printf '%s\n' "$walk_said" | grep -c 'No prompt on the screens: no display is reachable from here')" -eq 1 ] ||
    fail "without a display: $walk_said"
}
run_case "Enter on the terminal" case_enter_on_the_terminal

# Every output skipped: nothing written, and a failure.
case_every_output_skipped() {
  rm -rf "$XDG_CONFIG_HOME" "$HOME/.local"
  start_walk
  for output in DP-1 screen DP-2; do
    until_said "Touch the screen that shows $output"
    printf '\n' >"$tmp/keys"
    until_said "$output: skipped, no touch"
  done
  finish_walk
  case $walk_said in *"every screen was skipped: no mapping written."*"status 4"*) ;; *) fail "all skipped: $walk_said" ;; esac
  [ -z "$(find "$HOME" -type f)" ] || fail "all skipped wrote: $(find "$HOME" -type f)"
}
run_case "Every output skipped" case_every_output_skipped

# The prompt's own Enter key, on a real X server.
case_the_prompt_s_own_enter_key_on_a_real_x_s() {
  prompt=$tmp/root/usr/libexec/touch-release-probe/touchscreen-prompt
  if [ -x "$prompt" ]; then
    start_xvfb_held -screen 0 800x600x24
    export DISPLAY
    start_walk
    # A monitor the display lacks: no prompt there, and the walk goes on.
    until_said "No prompt on DP-1: no monitor on DP-1; the display has: screen."
    lift event4
    until_said "Touch the screen that shows screen"
    window=""
    i=0
    until window=$(xdotool search --onlyvisible --classname '^touchscreen-prompt$' 2>/dev/null); do
      i=$((i + 1))
      [ "$i" -lt 300 ] || fail "no prompt shown: $(cat "$tmp/walk.log")"
      sleep 0.1
    done
    xdotool windowfocus --sync "$window" key Return
    until_said "screen: skipped, no touch"
    lift event5
    finish_walk
    case $walk_said in *"status 0"*) ;; *) fail "the prompt's key: $walk_said" ;; esac
    expect_mapping "the prompt's key"
  fi
}
run_case "The prompt's own Enter key, on a real X server" case_the_prompt_s_own_enter_key_on_a_real_x_s

# Nobody at the terminal (a program runs the walk): where no prompt can be
# shown on a screen, the walk ends at once, writing nothing, rather than
# wait for a touch that nobody was asked for.
case_nobody_at_the_terminal() {
  rm -rf "$XDG_CONFIG_HOME" "$HOME/.local"
  start_walk --no-terminal
  finish_walk
  case $walk_said in
    *"no prompt on the screens: no display is reachable from here."*"status 5"*) ;;
    *) fail "no display: $walk_said" ;;
  esac
  case $walk_said in *"Press Enter"*) fail "it asked for a key: $walk_said" ;; esac
  prompt=$tmp/root/usr/libexec/touch-release-probe/touchscreen-prompt
  if [ -x "$prompt" ]; then
    start_xvfb_held -screen 0 800x600x24
    export DISPLAY
    start_walk --no-terminal
    finish_walk
    case $walk_said in
      *"no prompt on DP-1: no monitor on DP-1; the display has: screen."*"status 5"*) ;;
      *) fail "no monitor: $walk_said" ;;
    esac
  fi
  [ -z "$(find "$HOME" -type f)" ] || fail "it wrote: $(find "$HOME" -type f)"
}
run_case "Nobody at the terminal" case_nobody_at_the_terminal
