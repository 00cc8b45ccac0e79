# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# touchscreen-settings in a running wlroots compositor, started from its
# desktop entry (gtk4-launch) as a person starts it, and operated by
# touches alone on two virtual panels: Set Up maps both, each Keep touched
# through the mapping just made; Undo puts the state before it back; a
# Keep left untouched puts its screen back; the app ended (as at logout)
# mid-walk changes nothing. Buttons are found in grim's screenshots by
# their colour: Set Up is the window's one blue button (the accent,
# #3584e4), Undo the button below it; Keep is the confirmation's blue
# label (#1c71d8). Screenshots are kept as /var/tmp/screenshots/*.png.

# What a panel's touch at raw 0 to 4095 reaches: the whole layout while it
# is mapped to no output, its output's box once it is.
raw_of() {  # raw_of X Y "BOX_X BOX_Y BOX_WIDTH BOX_HEIGHT"
  echo "$1 $2 $3" | awk '{ printf "%d %d", ($1 - $3) * 4095 / $5 + 0.5, ($2 - $4) * 4095 / $6 + 0.5 }'
}
touch_at() {  # touch_at PANEL X Y BOX
  note "touch panel $1 at $2,$3 of the box $4"
  echo "at $1 $(raw_of "$2" "$3" "$4")" >&7
}

# OUTPUT's box in the layout, "X Y WIDTH HEIGHT", as wlr-randr tells it.
output_box() {  # output_box OUTPUT ENV=VALUE...
  local output
  output=$1
  shift
  as_user env "$@" wlr-randr 2>/dev/null | awk -v output="$output" '
    $1 == output { on = 1; next }
    /^[^ ]/ { on = 0 }
    on && /\(current\)/ { split($1, size, "x") }
    on && $1 == "Position:" { split($2, at, ",") }
    END { if (size[1] && at[1] != "") printf "%d %d %d %d\n", at[1], at[2], size[1], size[2] }'
}

# Looks on OUTPUT, for up to SECONDS (60), for pixels of colour R G B;
# their box lands in $found ("X Y WIDTH HEIGHT", in the layout), the
# screenshot in /var/tmp/screenshots/NAME.png.
find_on() {  # find_on OUTPUT "R G B" NAME [SECONDS]
  found=""
  for _ in $(seq "${4:-60}"); do
    if as_user env WAYLAND_DISPLAY="$app_display" grim -t ppm -o "$1" - >/tmp/app-shot.ppm 2>/dev/null; then
      # shellcheck disable=SC2086  # the three channels
      found=$(/rig/find-colour $2 </tmp/app-shot.ppm) || found=""
      [ -z "$found" ] || break
    fi
    sleep 1
  done
  pnmtopng </tmp/app-shot.ppm >"/var/tmp/screenshots/$3.png" 2>/dev/null || :
  [ -n "$found" ] || return 1
  # shellcheck disable=SC2086  # the box's four numbers
  set -- $found "$(output_box "$1" WAYLAND_DISPLAY="$app_display")"
  # shellcheck disable=SC2086  # the box's four numbers
  set -- "$1" "$2" "$3" "$4" $5
  found="$(($1 + $5)) $(($2 + $6)) $3 $4"
}
centre_of() {  # centre_of "X Y WIDTH HEIGHT"
  # shellcheck disable=SC2086
  set -- $1
  echo "$(($1 + $3 / 2)) $(($2 + $4 / 2))"
}

# Where --status says the device on NODE is mapped now; "-" for none.
status_now() {
  # shellcheck disable=SC2086  # the words of the environment
  as_user env $app_environment map-touchscreens --status 2>&1
}
status_output() {  # status_output NODE
  status_now | awk -F '\t' -v node="$1" '$4 == node { print $1 }'
}
mapped_as() {  # mapped_as "ALPHA_OUTPUT BETA_OUTPUT"
  [ "$(status_output "$alpha") $(status_output "$beta")" = "$1" ]
}
# Waits up to SECONDS until the device on NODE is mapped; its output lands
# in $mapped_to.
until_mapped_to() {  # until_mapped_to NODE SECONDS
  for _ in $(seq "$2"); do
    mapped_to=$(status_output "$1")
    [ -z "$mapped_to" ] || [ "$mapped_to" = - ] || return 0
    sleep 1
  done
  return 1
}
# Waits up to SECONDS for the mapping WANTED ("ALPHA_OUTPUT BETA_OUTPUT").
until_mapped_as() {  # until_mapped_as WANTED SECONDS
  for _ in $(seq "$2"); do
    mapped_as "$1" && return 0
    sleep 1
  done
  return 1
}

# Set Up touched through Alpha (mapped to nothing: over the whole layout),
# then Beta at the middle of the layout, where the walk's prompt lets no
# touch act; the walk goes through the outputs in the desktop's order, and
# the status tells which one Beta went to, awaiting its Keep: in
# $mapped_to. Fails, saying why in $why, when Beta is not mapped.
set_up_and_map_beta() {
  # shellcheck disable=SC2046  # X and Y
  touch_at 1 $(centre_of "$setup") "$layout"
  if ! waiting_probe "" >/dev/null; then
    why="the walk never waited for a touch"
    return 1
  fi
  # shellcheck disable=SC2046
  touch_at 2 $(centre_of "$layout") "$layout"
  until_mapped_to "$beta" 60 || { why="Beta was never mapped"; return 1; }
}

start_app() {
  # shellcheck disable=SC2086  # the words of the environment
  as_user env $app_environment GDK_BACKEND=wayland GTK_A11Y=none DBUS_SESSION_BUS_ADDRESS="$app_bus" \
    gtk4-launch touchscreen-settings >>/tmp/app.log 2>&1 || note "gtk4-launch: status $?"
}
app_pid() { pgrep -u tester -x touchscreen-set | head -n 1; }

# The scenarios, in the compositor that ENV=VALUE... reach (its display
# among them); DESKTOP names them.
app_scenarios() {  # app_scenarios DESKTOP ENV=VALUE...
  app_desktop=$1
  shift
  app_environment="$*"
  app_display=$(printf '%s\n' "$@" | sed -n 's/^WAYLAND_DISPLAY=//p')
  layout=$(as_user env "$@" wlr-randr 2>/dev/null | awk '
    /\(current\)/ { split($1, size, "x") }
    $1 == "Position:" { split($2, at, ","); if (at[1] + size[1] > w) w = at[1] + size[1]; if (at[2] + size[2] > h) h = at[2] + size[2] }
    END { printf "0 0 %d %d", w, h }')
  note "layout $layout, HEADLESS-1 $(output_box HEADLESS-1 "$@"), HEADLESS-2 $(output_box HEADLESS-2 "$@")"
  app_bus=$(as_user dbus-daemon --session --fork --print-address=1 --print-pid=2 2>/tmp/app-bus.pid)
  : >/tmp/app.log
  alpha=$(echo "$panel_nodes" | sed -n 1p)
  beta=$(echo "$panel_nodes" | sed -n 2p)

  scenario=${app_desktop}_app_sets_up_both_panels_by_touch
  start_app
  why=""
  # The compositor puts the window on one output or the other.
  setup=""
  for app_output in HEADLESS-1 HEADLESS-2; do
    if find_on "$app_output" "53 132 228" "${app_desktop}-app" 60; then
      setup=$found
      break
    fi
  done
  if [ -z "$setup" ]; then
    why="no Set Up on either output"
  elif ! set_up_and_map_beta; then
    :
  elif ! find_on "$mapped_to" "28 113 216" "${app_desktop}-app-keep-1"; then
    why="no Keep on $mapped_to"
  else
    first=$mapped_to
    second=HEADLESS-1
    [ "$first" != HEADLESS-1 ] || second=HEADLESS-2
    second_box=$(output_box "$second" WAYLAND_DISPLAY="$app_display")
    # Through Beta's new mapping: over the whole layout it would land
    # elsewhere.
    # shellcheck disable=SC2046
    touch_at 2 $(centre_of "$found") "$(output_box "$first" WAYLAND_DISPLAY="$app_display")"
    previous=$(pgrep -x touch_release_p || :)
    if ! waiting_probe "$previous" >/dev/null; then
      why="the walk never waited for a touch on $second"
    else
      # shellcheck disable=SC2046
      touch_at 1 $(centre_of "$second_box") "$layout"
      if ! find_on "$second" "28 113 216" "${app_desktop}-app-keep-2"; then
        why="no Keep on $second"
      else
        # shellcheck disable=SC2046
        touch_at 1 $(centre_of "$found") "$second_box"
        # Well past Keep's 15 s: nothing is put back.
        sleep 20
        mapped_as "$second $first" || why="the status holds: $(status_now | tr '\t\n' ' |')"
      fi
    fi
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi

  # Undo, the button below Set Up, touched through the panel now mapped to
  # the window's output.
  scenario=${app_desktop}_app_undo_puts_back_the_setup
  why=""
  if [ -z "$setup" ]; then
    why="no Set Up was found"
  else
    # The panel that the setup mapped to the window's output.
    app_panel=2
    [ "$app_output" = "${first:-}" ] || app_panel=1
    # shellcheck disable=SC2086
    set -- $setup
    touch_at "$app_panel" "$(($1 + $3 / 2))" "$(($2 + $4 + 12 + 24))" "$(output_box "$app_output" WAYLAND_DISPLAY="$app_display")"
    until_mapped_as "- -" 60 || why="after Undo, the status holds: $(status_now | tr '\t\n' ' |')"
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi

  # Set Up again; Beta touched for the first output, and its Keep left
  # alone: Beta goes back to what it had (nothing). Then, on the second
  # output's walk, the app is ended as a logout ends it: nothing is
  # written.
  scenario=${app_desktop}_app_puts_back_a_keep_left_untouched
  why=""
  if [ -z "$setup" ]; then
    why="no Set Up was found"
  elif ! set_up_and_map_beta; then
    :
  elif ! until_mapped_as "- -" 60; then
    why="the untouched Keep left: $(status_now | tr '\t\n' ' |')"
  else
    previous=$(pgrep -x touch_release_p || :)
    waiting_probe "$previous" >/dev/null || :
    kill "$(app_pid)" 2>/dev/null || :
    sleep 3
    mapped_as "- -" || why="after the app ended: $(status_now | tr '\t\n' ' |')"
  fi
  if [ -n "$why" ]; then fail "$scenario" "$why; the app said: $(tr '\n' '|' </tmp/app.log)"; else pass "$scenario"; fi
  pkill -u tester -x touchscreen-set 2>/dev/null || :
  kill "$(cat /tmp/app-bus.pid)" 2>/dev/null || :
}
