# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# mutter on DRM in a login session, on the display's two heads (Virtual-1,
# Virtual-2: twin monitors, one EDID), with two virtual panels. mutter says
# where each device goes: org.gnome.Mutter.InputMapping's GetDeviceMapping
# gives the rectangle of the monitor a device is mapped to.

# mutter, started on the user's files from a mapping on Debian 13, maps
# each panel there.
expect_kept_from_other_debian gnome start_mutter mutter_output_of 0104 'Alpha Panel' 0105 'Beta Panel'

scenario=gnome_mutter_maps_each_panel_to_its_output_on_twin_monitors
make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
alpha=$(echo "$panel_nodes" | sed -n 1p)
beta=$(echo "$panel_nodes" | sed -n 2p)
start_mutter
map_in_session "Virtual-1=2 Virtual-2=1" Virtual-1 Virtual-2 -- "$alpha" "$beta"
expect_walk $scenario mutter_output_of "Virtual-1=$beta" "Virtual-2=$alpha" || :

scenario=gnome_mutter_keeps_the_mapping_after_a_restart
stop_session
start_mutter
expect_outputs $scenario mutter_output_of "Virtual-1=$beta" "Virtual-2=$alpha" &&
  keep_for_other_debian gnome "$user_home/.config"
# The walk's prompt fills the output it names: head 1 shows Virtual-2.
start_prompt Virtual-2 DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland
# mutter 51 was seen to show it between two and three minutes after it
# started, beside other VMs.
expect_prompt_on_display gnome_shows_the_prompt_on_its_output 1 0 300
stop_session
remove_panels

# A panel's pen goes with its touch, by its tablet settings.
expect_pen_goes_with_its_touch gnome_a_panel_s_pen_goes_with_its_touch start_mutter mutter_output_of

# --revert puts mutter's settings back, and mutter follows them at once.
expect_revert_puts_back gnome_mutter_puts_back_the_last_change_at_once start_mutter mutter_output_of -

# Both heads at 1280x800, scale 1, side by side, for this session
# (ApplyMonitorsConfig, temporary): mutter gives the forced-on head its
# largest mode, 5120x2160, which the software renderer under emulation
# draws, and qemu dumps, in seconds that a Keep's countdown does not have.
small_heads() {
  state=$(in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig GetCurrentState 2>/tmp/small-heads.log) || return 1
  small_mode() {  # small_mode CONNECTOR: 1280x800, or else the smallest at least 1024 wide
    printf '%s' "$state" | jq -r --arg c "$1" '[.data[1][] | select(.[0][0] == $c) | .[1][] | select(.[1] >= 1024)] |
      ((map(select(.[1] == 1280 and .[2] == 800)) + sort_by(.[1] * .[2]))[0][0]) // empty'
  }
  mode_1=$(small_mode Virtual-1)
  mode_2=$(small_mode Virtual-2)
  if [ -z "$mode_1" ] || [ -z "$mode_2" ]; then
    echo "no small mode: '$mode_1', '$mode_2' of $(printf '%s' "$state" | jq -c '[.data[1][] | [.[0][0], [.[1][][0]]]]')" \
      >/tmp/small-heads.log
    return 1
  fi
  in_session busctl --user call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig ApplyMonitorsConfig 'uua(iiduba(ssa{sv}))a{sv}' "$(printf '%s' "$state" | jq '.data[0]')" 1 2 \
    0 0 1 0 true 1 Virtual-1 "$mode_1" 0 \
    1280 0 1 0 false 1 Virtual-2 "$mode_2" 0 0 >>/tmp/small-heads.log 2>&1 || return 1
  for _ in $(seq 30); do
    case $(screen_box Virtual-2) in "1280 0 "*) return 0 ;; esac
    sleep 1
  done
  echo "Virtual-2 is at $(screen_box Virtual-2)" >>/tmp/small-heads.log
  return 1
}

# The settings app, from its desktop entry, operated by touches alone
# (settings-app.sh), in mutter's login session.
hide_twins
start_mutter
small_heads || note "mutter kept its heads as they were: $(tr '\n' '|' </tmp/small-heads.log)"
app_scenarios gnome "Virtual-1 Virtual-2" DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 \
  XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
# GNOME's calibration is root's udev rule: the app asks polkit, which a
# rule lets the test's user pass without a password, as an administrator
# who typed it would.
cat >/etc/polkit-1/rules.d/50-rig-tester.rules <<'EOF_RULE'
polkit.addRule(function (action, subject) {
  if (action.id == "io.github.touch_release_probe.map-touchscreens" && subject.user == "tester")
    return polkit.Result.YES;
});
EOF_RULE
# polkitd reads it as its own user.
chmod 644 /etc/polkit-1/rules.d/50-rig-tester.rules
app_calibration_scenarios gnome "Virtual-1 Virtual-2" "1.2 0 -0.2 0 1.5 -0.45" DBUS_SESSION_BUS_ADDRESS="$session_bus" \
  WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
rm -f /etc/polkit-1/rules.d/50-rig-tester.rules
stop_session
show_twins
