# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# sway on its DRM backend, on the first virtio-gpu display alone, whose
# connector the kernel gives a panel orientation (this boot's
# video=Virtual-1:panel_orientation=left_side_up), as a tablet's built-in
# panel mounted turned has: sway turns the output by it, and
# map-touchscreens --calibrate there keeps a matrix that puts each touch
# under the finger in touch-where, full screen on that output.

calibration_output=Virtual-1
printf 'include ~/.config/sway/config.d/*\n' | as_user tee "$user_home/.config/sway/config" >/dev/null
make_panels 0106r 'Resistive Panel'
panel=$(echo "$panel_nodes" | sed -n 1p)
start_sway /tmp/sway-turned.log WLR_BACKENDS=drm,libinput WLR_DRM_DEVICES=/dev/dri/card0 WLR_RENDERER=pixman \
  WLR_NO_HARDWARE_CURSORS=1

scenario=sway_turns_an_output_by_its_connector_s_panel_orientation
transform=$(as_user swaymsg -s "$sway_socket" -t get_outputs --raw 2>/dev/null |
  jq -r '.[] | select(.name == "Virtual-1") | "\(.transform) \(.rect.width)x\(.rect.height)"')
# Left side up is wlroots' WL_OUTPUT_TRANSFORM_90, which sway's IPC says
# clockwise: "270".
case $transform in
  "270 "*) pass $scenario ;;
  *) fail $scenario "Virtual-1 is '$transform'; sway said $(grep -i 'orientation\|Virtual-1' /tmp/sway-turned.log | tail -n 5 | tr '\n' '|')" ;;
esac

scenario=calibrated_touches_land_under_the_finger_in_sway_on_a_panel_mounted_turned
distortion="0 1.05 -0.02 0.96 0 0.03"
measure_output WAYLAND_DISPLAY="$sway_display"
calibrate_as_user "$distortion" SWAYSOCK="$sway_socket" WAYLAND_DISPLAY="$sway_display" XDG_CURRENT_DESKTOP=sway
if [ "$map_status" -ne 0 ]; then
  fail $scenario "status $map_status, said $(tr '\n' '|' </tmp/map.err)"
else
  expect_touches_land_where $scenario "$distortion" WAYLAND_DISPLAY="$sway_display"
fi

remove_panels
as_user env SWAYSOCK="$sway_socket" XDG_CURRENT_DESKTOP=sway timeout 60 map-touchscreens --revert >/dev/null 2>&1 || :
stop_sway
