# shellcheck shell=sh disable=SC2034,SC2154,SC2086  # variables shared by the guest's scripts; the environment's words
# SPDX-License-Identifier: MIT
# touchscreen-offer in sway, started as its autostart entry says, with mako
# as the session's notification service on a session bus of the test's
# own; what it shows is read back from mako (fr.emersion.Mako's
# ListNotifications), and answered there as a person would. HID panels made
# through /dev/uhid, a touch and a pen each, are keyed by the path that a
# udev rule of the test gives each (platform-rig-i2c-00N-event, as an
# i2c-HID panel's). A notification that must not come is shown not to by
# one that must, from the same look: a witness panel plugged in with it.

offer_entry=/etc/xdg/autostart/touch-release-probe-offer.desktop
offer_memory=$user_home/.local/state/touch-release-probe/dismissed-touchscreens
printf 'SUBSYSTEM=="input", KERNEL=="event*", ATTRS{phys}=="rig-hid-%s", ENV{ID_INPUT_TOUCHSCREEN}=="1", SYMLINK+="input/by-path/platform-rig-i2c-00%s-event"\n' \
  1 1 2 2 3 3 >/etc/udev/rules.d/60-rig-offer-links.rules
udevadm control --reload
start_sway /tmp/sway-offer.log
offer_bus=$(as_user dbus-daemon --session --fork --print-address=1 --print-pid=2 2>/tmp/offer-bus.pid)
offer_environment="WAYLAND_DISPLAY=$sway_display SWAYSOCK=$sway_socket XDG_CURRENT_DESKTOP=sway DBUS_SESSION_BUS_ADDRESS=$offer_bus"
# A colour of its own, to be found by; and a touch runs the default action
# (Set Up), as a person at a touchscreen would have it, not mako's dismiss.
as_user mkdir -p "$user_home/.config/mako"
printf 'background-color=#6a1b9a\non-touch=invoke-default-action\n' | as_user tee "$user_home/.config/mako/config" >/dev/null
as_user env $offer_environment mako >/tmp/mako.log 2>&1 &

# The watcher, as the session's autostart starts it, with ENV=VALUE... too;
# its own pid in $offer_pid, once it runs (for up to 30 s).
offer_program=$(sed -n 's/^Exec=//p' "$offer_entry")
start_offer() {  # start_offer [ENV=VALUE...]
  as_user env $offer_environment "$@" "$offer_program" >>/tmp/offer.log 2>&1 &
  for _ in $(seq 300); do
    offer_pid=$(pgrep -n -u tester -xf "$offer_program") && return 0
    sleep 0.1
  done
  note "$offer_program did not start: $(tr '\n' '|' </tmp/offer.log)"
}
# Ends it, and waits for up to 30 s until it has.
stop_offer() {
  kill "$offer_pid" 2>/dev/null || :
  for _ in $(seq 300); do
    kill -0 "$offer_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  note "$offer_program did not end"
}
# What mako shows now, one "ID<tab>SUMMARY<tab>BODY<tab>ACTIONS" line per
# notification, read from its own list.
shown_notifications() {
  as_user env $offer_environment gdbus call --session --dest org.freedesktop.Notifications \
    --object-path /fr/emersion/Mako --method fr.emersion.Mako.ListNotifications 2>/dev/null |
    sed 's/}, {/}\n{/g' |
    sed -n "s/.*'summary': <'\([^']*\)'>, 'body': <'\([^']*\)'>, 'id': <uint32 \([0-9]*\)>.*'actions': <\(.*\)>.*/\3\t\1\t\2\t\4/p"
}
# Waits up to 180 s for a notification whose body holds TEXT; its line in
# $notification.
wait_for_notification() {  # wait_for_notification TEXT
  for _ in $(seq 180); do
    notification=$(shown_notifications | grep -F -- "$1" | head -n 1)
    [ -z "$notification" ] || return 0
    sleep 1
  done
  return 1
}
notification_id() { printf '%s\n' "$notification" | cut -f 1; }
notifications_naming() { shown_notifications | grep -cF -- "$1"; }
settings_running() { pgrep -u tester -f '^/usr/bin/touchscreen-settings' >/dev/null; }
# Passes when a notification naming SHOWN comes, and none naming any of
# NOT_SHOWN is there with it.
expect_offered_alone() {  # expect_offered_alone SCENARIO SHOWN NOT_SHOWN...
  local scenario_name="$1" shown="$2" other
  shift 2
  if ! wait_for_notification "$shown"; then
    fail "$scenario_name" "no offer for $shown: $(shown_notifications | tr '\n' '|'); it said $(tr '\n' '|' </tmp/offer.log)"
    return
  fi
  for other; do
    if [ "$(notifications_naming "$other")" -ne 0 ]; then
      fail "$scenario_name" "$other offered too: $(shown_notifications | tr '\n' '|')"
      return
    fi
  done
  pass "$scenario_name"
}

scenario=offer_waits_without_cpu
start_offer
# Its first look, with no touchscreen, is over within seconds; then it
# sleeps on udev's events.
sleep 20
before=$(awk '{ print $14 + $15 }' "/proc/$offer_pid/stat" 2>/dev/null)
sleep 10
after=$(awk '{ print $14 + $15 }' "/proc/$offer_pid/stat" 2>/dev/null)
if [ -z "$before" ] || [ -z "$after" ]; then
  fail $scenario "it is not running: $(tr '\n' '|' </tmp/offer.log)"
elif [ $((after - before)) -gt 5 ]; then
  fail $scenario "$((after - before)) ticks of CPU in 10 s of waiting"
else
  pass $scenario
fi

scenario=offer_shows_a_new_panel_once_for_its_touch_and_pen
make_panels 010ah 'Offer <i>Pen</i> Panel'
escaped_name='Offer &lt;i&gt;Pen&lt;/i&gt; Panel'
if ! wait_for_notification "$escaped_name"; then
  fail $scenario "none shown: $(shown_notifications | tr '\n' '|'); it said $(tr '\n' '|' </tmp/offer.log)"
else
  sleep 5  # a second one, for the pen, would be there by now
  note "shown: $notification"
  # mako shows it on the focused output: the whole layout is taken.
  as_user env $offer_environment grim - >/var/tmp/screenshots/offer-notification.png 2>/dev/null || :
  summary=$(printf '%s\n' "$notification" | cut -f 2)
  actions=$(printf '%s\n' "$notification" | cut -f 4)
  if [ "$(shown_notifications | wc -l)" -ne 1 ]; then
    fail $scenario "not one: $(shown_notifications | tr '\n' '|')"
  elif [ "$summary" != "New touchscreen" ]; then
    fail $scenario "its summary is '$summary'"
  else
    case $actions in
      *"'set-up': 'Set Up'"*"'dismiss': 'Dismiss'"* | *"'dismiss': 'Dismiss'"*"'set-up': 'Set Up'"*) pass $scenario ;;
      *) fail $scenario "its actions are $actions" ;;
    esac
  fi
fi

scenario=offer_dismissed_is_not_made_again_when_plugged_again
as_user env $offer_environment makoctl dismiss -n "$(notification_id)" 2>>/tmp/offer.log
for _ in $(seq 30); do
  grep -qx /dev/input/by-path/platform-rig-i2c-001-event "$offer_memory" 2>/dev/null && break
  sleep 1
done
remove_panels
make_panels 010ah 'Offer <i>Pen</i> Panel' 010bh 'Offer Witness Panel' 0120p 'Offer Touchpad'
if ! grep -qx /dev/input/by-path/platform-rig-i2c-001-event "$offer_memory" 2>/dev/null; then
  fail $scenario "the dismissed panel was not kept: $(cat "$offer_memory" 2>&1)"
else
  expect_offered_alone $scenario 'Offer Witness Panel' "$escaped_name"
fi

scenario=offer_is_never_made_for_a_touchpad
if [ "$(notifications_naming 'Touchpad')" -ne 0 ]; then
  fail $scenario "offered: $(shown_notifications | tr '\n' '|')"
else
  pass $scenario
fi

# Touched where mako shows it, with the witness panel's finger (panel 2),
# which maps to the whole layout while it is mapped to no output.
scenario=offer_set_up_by_a_touch_opens_the_settings_app
layout=$(as_user swaymsg -s "$sway_socket" -t get_outputs --raw |
  jq -r '"\(map(.rect.x + .rect.width) | max) \(map(.rect.y + .rect.height) | max)"')
as_user env $offer_environment grim -t ppm - >/tmp/offer-shot.ppm 2>/dev/null || :
box=$(/rig/find-colour 106 27 154 </tmp/offer-shot.ppm) || box=""
if [ -z "$box" ] || [ -z "$layout" ]; then
  fail $scenario "the notification is not on the screen ('$box'), or the layout not known ('$layout')"
else
  echo "$box $layout" | awk '{ printf "at 2 %d %d\n", ($1 + $3 / 2) * 4096 / $5, ($2 + $4 / 2) * 4096 / $6 }' >&7
  for _ in $(seq 60); do
    settings_running && break
    sleep 1
  done
  if ! settings_running; then
    fail $scenario "no touchscreen-settings running after a touch at $box of $layout; the offer said $(tr '\n' '|' </tmp/offer.log)"
  else
    pass $scenario
  fi
fi

# mako asks the compositor for an activation token for the touch (XDG
# activation), and the app gets it, so that the desktop raises its window.
scenario=offer_set_up_passes_the_desktop_s_activation_token
settings=$(pgrep -n -u tester -f '^/usr/bin/touchscreen-settings')
if [ -n "$settings" ] && tr '\0' '\n' <"/proc/$settings/environ" | grep -q '^XDG_ACTIVATION_TOKEN=.'; then
  pass $scenario
else
  fail $scenario "the app's environment has no XDG_ACTIVATION_TOKEN"
fi
pkill -u tester -f '^/usr/bin/touchscreen-settings' || :

scenario=offer_dismissed_is_not_made_again_after_a_restart
stop_offer
start_offer
# The witness was set up but not mapped: offered again, from the same look.
expect_offered_alone $scenario 'Offer Witness Panel' "$escaped_name"

scenario=offer_is_not_made_at_login_for_a_panel_already_mapped
stop_offer
witness=$(named_node 'Offer Witness Panel' rig-hid-2)
printf 'HEADLESS-2\t%s\t/dev/input/by-path/platform-rig-i2c-002-event\n' "$witness" >/tmp/offer-plan
chmod 644 /tmp/offer-plan
as_user env $offer_environment timeout 120 map-touchscreens --apply /tmp/offer-plan >/tmp/offer-apply.out 2>&1 ||
  note "map-touchscreens --apply: $(tr '\n' '|' </tmp/offer-apply.out)"
as_user env $offer_environment makoctl dismiss --all 2>>/tmp/offer.log
remove_panels
make_panels 010ah 'Offer <i>Pen</i> Panel' 010bh 'Offer Witness Panel' 010ch 'Offer Third Panel'
start_offer
expect_offered_alone $scenario 'Offer Third Panel' 'Offer Witness Panel' "$escaped_name"

# In German, from the catalogue installed beside it: the third panel, never
# answered, is offered again at this login.
scenario=offer_speaks_the_session_s_language
stop_offer
as_user env $offer_environment makoctl dismiss --all 2>>/tmp/offer.log
mkdir -p /tmp/locales
localedef -i de_DE -f UTF-8 /tmp/locales/de_DE.UTF-8 2>>/tmp/offer.log || note "localedef: status $?"
start_offer LOCPATH=/tmp/locales LANG=de_DE.UTF-8
if ! wait_for_notification 'Offer Third Panel kann so eingerichtet werden'; then
  fail $scenario "not in German: $(shown_notifications | tr '\n' '|'); it said $(tr '\n' '|' </tmp/offer.log)"
elif [ "$(printf '%s\n' "$notification" | cut -f 2)" != "Neuer Touchscreen" ]; then
  fail $scenario "its summary is '$(printf '%s\n' "$notification" | cut -f 2)'"
else
  pass $scenario
fi
as_user env $offer_environment grim - >/var/tmp/screenshots/offer-notification-de.png 2>/dev/null || :

stop_offer
pkill -u tester -x mako || :
kill "$(cat /tmp/offer-bus.pid)" 2>/dev/null || :
remove_panels
as_user env $offer_environment timeout 60 map-touchscreens --revert >/dev/null 2>&1 || :
rm -f /etc/udev/rules.d/60-rig-offer-links.rules
udevadm control --reload
stop_sway
