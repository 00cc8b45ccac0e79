# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The desktop VM's hands on the hardware: two identical touch panels
# (qemu's virtio-multitouch-pci), one on each head of the display, touched,
# unplugged and plugged again through QMP; and the two USB pens, touched
# through the human monitor (qemu-pens.sh). The guest asks on its console:
#   host: touch panel N | host: unplug panel N | host: plug panel N
#   host: touch port N  (a pen)
#   host: screenshot SCENARIO SHOWN_HEAD OTHER_HEAD SECONDS  (qemu-pens.sh's
#     answer_screenshot)
#   host: find HEAD R G B NAME  (answer_find)
# Sourced by desktops/run.

# The panels' qemu options: panel N sits on head N of gpu0, in PCI slot
# 0x1N, so that the guest knows it by its port.
panel_device() {  # panel_device N
  printf 'virtio-multitouch-pci,id=panel%s,display=gpu0,head=%s,addr=0x1%s' "$1" "$1" "$1"
}

qmp() {  # qmp JSON
  printf '%s\n' "$1" >&6
  sleep 0.3
}

touch_panel() {  # touch_panel N
  local begin end
  begin='{"type":"mtt","data":{"type":"begin","slot":0,"tracking-id":1,"axis":"x","value":16000}},
    {"type":"mtt","data":{"type":"begin","slot":0,"tracking-id":1,"axis":"y","value":16000}},
    {"type":"btn","data":{"down":true,"button":"touch"}}'
  end='{"type":"mtt","data":{"type":"end","slot":0,"tracking-id":1,"axis":"x","value":16000}},
    {"type":"btn","data":{"down":false,"button":"touch"}}'
  qmp "{\"execute\":\"input-send-event\",\"arguments\":{\"device\":\"gpu0\",\"head\":$1,\"events\":[$begin]}}"
  qmp "{\"execute\":\"input-send-event\",\"arguments\":{\"device\":\"gpu0\",\"head\":$1,\"events\":[$end]}}"
}

# A screenshot of head HEAD of the display, as PPM.
qmp_screendump() {  # qmp_screendump FILE HEAD
  qmp "{\"execute\":\"screendump\",\"arguments\":{\"filename\":\"$1\",\"device\":\"gpu0\",\"head\":$2,\"format\":\"ppm\"}}"
}

# The guest's "host: find HEAD R G B NAME": where on head HEAD the pixels
# of that colour lie ($find_colour, which the caller sets), answered on the
# reply port as "found X Y WIDTH HEIGHT", or "found none"; the screenshot
# is kept as NAME.ppm (desktops/run makes it a PNG at the end: making one
# of a 5120x2160 head takes seconds that a countdown does not have).
# shellcheck disable=SC2154  # find_colour and screenshots: desktops/run's
answer_find() {  # answer_find DIR REQUEST
  local head red green blue name box
  read -r head red green blue name <<<"${2#find }"
  dump_screen "$1/find.ppm" qmp_screendump "$head"
  box=$("$find_colour" "$red" "$green" "$blue" <"$1/find.ppm" 2>/dev/null) || box=none
  echo "found $box" >&5
  mkdir -p "$screenshots"
  mv -f "$1/find.ppm" "$screenshots/$name.ppm"
}

# Runs a qemu command line with the panels and pens, its human monitor and
# QMP in DIR; its console goes to stdout, and the guest's requests are done.
boot_desktop_vm() {  # boot_desktop_vm DIR SECONDS QEMU...
  local dir=$1 limit=$2 readers line request
  shift 2
  mkfifo "$dir/monitor.in" "$dir/monitor.out" "$dir/qmp.in" "$dir/qmp.out"
  exec 7<>"$dir/monitor.in" 6<>"$dir/qmp.in"
  : >"$dir/monitor.log"
  : >"$dir/qmp.log"
  cat <>"$dir/monitor.out" >>"$dir/monitor.log" &
  readers=$!
  cat <>"$dir/qmp.out" >>"$dir/qmp.log" &
  readers="$readers $!"
  qmp '{"execute":"qmp_capabilities"}'
  open_reply_port "$dir"
  timeout "$limit" "$@" -serial pipe:"$dir/reply" -usb -device usb-wacom-tablet,port=1 -device usb-wacom-tablet,port=2 \
    -device "$(panel_device 0)" -device "$(panel_device 1)" \
    -monitor pipe:"$dir/monitor" -chardev pipe,id=qmp,path="$dir/qmp" -mon chardev=qmp,mode=control </dev/null |
    while IFS= read -r line; do
      line=${line%$'\r'}
      printf '%s\n' "$line"
      request=${line#host: }
      case $request in
        "touch port "[12]) touch_pen "$dir/monitor.log" "${request##* }" ;;
        "touch panel "[01]) touch_panel "${request##* }" ;;
        "screenshot "*) answer_screenshot "$dir" qmp_screendump "$request" ;;
        "find "*) answer_find "$dir" "$request" ;;
        "unplug panel "[01]) qmp "{\"execute\":\"device_del\",\"arguments\":{\"id\":\"panel${request##* }\"}}" ;;
        "plug panel "[01])
          qmp "{\"execute\":\"device_add\",\"arguments\":{\"driver\":\"virtio-multitouch-pci\",\"id\":\"panel${request##* }\",\"display\":\"gpu0\",\"head\":${request##* },\"addr\":\"0x1${request##* }\"}}" ;;
      esac
    done
  # shellcheck disable=SC2086  # two pids
  kill $readers
  close_reply_port
  exec 7>&- 6>&-
}
