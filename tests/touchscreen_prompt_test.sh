#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# touchscreen-prompt on a real X server (Xvfb, whose one output is called
# "screen", with no window manager): it fills the output, with the
# prompt's light background over nearly all of it (the screenshot is kept
# as BUILD_DIR/screenshots/prompt-xvfb.png); Enter, keypad Enter and Escape
# skip (3), and so does Space on the focused button, other keys do not,
# SIGTERM ends it (0); and it refuses a missing display, an unknown output
# and bad arguments (2).
#   touchscreen_prompt_test.sh BUILD_DIR
set -eu
build=$1
prompt=$build/touchscreen-prompt
tmp=$(mktemp -d)
xvfb=""
trap 'kill $xvfb 2>/dev/null || :; rm -rf "$tmp"' EXIT
fail() {
  echo "$*"
  exit 1
}

# Runs the prompt; its status and what it said land in $status and $said.
run_prompt() {
  status=0
  said=$("$prompt" "$@" 2>&1) || status=$?
}
expect() {  # expect STATUS TEXT WHAT
  [ "$status" -eq "$1" ] || fail "$3: status $status, said: $said"
  case $said in *"$2"*) ;; *) fail "$3 said: $said" ;; esac
}

unset WAYLAND_DISPLAY DISPLAY
run_prompt screen
expect 4 "touchscreen-prompt: cannot open a display" "no display"
run_prompt
expect 2 "usage: touchscreen-prompt OUTPUT [MONITOR]" "no output"
run_prompt --help
expect 2 "usage:" "an option"

# shellcheck source=xvfb.sh
. "$(dirname "$0")/xvfb.sh"
start_xvfb -screen 0 1024x768x24
export DISPLAY
# GTK asks for a session bus it does not need.
export NO_AT_BRIDGE=1

run_prompt HDMI-A-9
expect 5 "touchscreen-prompt: no monitor on HDMI-A-9; the display has: screen" "an unknown output"

# Calibration's refusals, before any window: what cannot be read as a
# panel, a transform out of wl_output's eight, a missing device.
while IFS='|' read -r arguments status_wanted expected what; do
  set -f
  # shellcheck disable=SC2086  # the words of the table
  run_prompt --calibrate $arguments
  set +f
  expect "$status_wanted" "$expected" "calibration: $what"
done <<EOF_CASES
screen /nonexistent/event9|2|touchscreen-prompt: cannot read /nonexistent/event9: No such file or directory|a missing device
screen /dev/null|2|touchscreen-prompt: /dev/null is not an input event device|not an event device
screen /dev/null 8|2|usage:|a ninth transform
screen|2|usage:|no device
HDMI-A-9 /dev/null|5|touchscreen-prompt: no monitor on HDMI-A-9|an unknown output
EOF_CASES

# Starts the prompt on "screen" and waits for its window.
start_prompt() {
  timeout 60 "$prompt" screen "DELL P2418HT" 2>"$tmp/said" &
  shown=$!
  i=0
  until window=$(xdotool search --onlyvisible --classname '^touchscreen-prompt$' 2>/dev/null); do
    i=$((i + 1))
    [ "$i" -lt 300 ] || fail "no window: $(cat "$tmp/said")"
    sleep 0.1
  done
}
finish_prompt() {
  status=0
  wait "$shown" || status=$?
  said=$(cat "$tmp/said")
  [ "$status" -ne 124 ] || fail "the prompt did not end within 60 s: $said"
}

# What a person sees: the prompt over the whole output.
# GTK may draw well after the window shows on a loaded machine (seen
# with VMs beside it): look again every second, for up to 30 s.
start_prompt
mkdir -p "$build/screenshots"
for _ in $(seq 30); do
  sleep 1
  xwd -root -silent | xwdtopnm 2>/dev/null >"$tmp/screen.ppm"
  # The background's share of the pixels, in percent.
  share=$(ppmhist -noheader "$tmp/screen.ppm" | awk '
    { total += $5 } $1 == 255 && $2 == 243 && $3 == 196 { mine = $5 }
    END { print int(100 * mine / total) }')
  [ "$share" -lt 85 ] || break
done
pnmtopng "$tmp/screen.ppm" >"$build/screenshots/prompt-xvfb.png"
[ "$share" -ge 85 ] || fail "the prompt covers $share% of the screen"
kill -TERM "$shown"
finish_prompt
[ "$status" -eq 0 ] || fail "SIGTERM: status $status, said: $said"

while read -r key expected; do
  start_prompt
  xdotool windowfocus --sync "$window" key "$key"
  if [ "$expected" = running ]; then
    sleep 0.5
    kill -0 "$shown" 2>/dev/null || fail "$key ended the prompt"
    kill -TERM "$shown"
    expected=0
  fi
  finish_prompt
  [ "$status" -eq "$expected" ] || fail "$key: status $status, said: $said"
done <<'EOF_KEYS'
Return 3
KP_Enter 3
Escape 3
a running
space 3
EOF_KEYS
