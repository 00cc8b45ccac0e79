# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Booting qemu with two USB pen tablets that the guest can ask to have
# touched: qemu's monitor on two FIFOs, and the guest's console watched
# for "host: touch port N". Sourced by the VM harnesses.

# Sends one command to qemu's monitor, and gives it time to act (the guest
# polls the tablets over USB).
monitor() {
  printf '%s\n' "$*" >&7
  sleep 0.3
}

# Touches and lifts the pen on USB port 1 or 2. qemu numbers a tablet
# anew when the guest's driver has put it in the pen's mode ("(absolute)"
# in `info mice`), port 1 first; until the other has been, under load, the
# old number of one can sort before the new of the other. So the host
# asks again (for up to 10 s) until two tablets are in that mode, and
# reads only the answers given since it first asked.
touch_pen() {  # touch_pen MONITOR_LOG PORT
  local tablets seen _
  seen=$(wc -l <"$1")
  for _ in $(seq 20); do
    monitor info mice
    mapfile -t tablets < <(tail -n +"$((seen + 1))" "$1" |
      sed -n 's/^[ *]*Mouse #\([0-9]*\):.*[Tt]ablet (absolute).*/\1/p' | sort -n -u | tail -n 2)
    [ ${#tablets[@]} -eq 2 ] && break
    sleep 0.2
  done
  if [ ${#tablets[@]} -ne 2 ]; then
    echo "host: qemu lists ${#tablets[@]} tablets in the pens' mode, not 2"
    return
  fi
  monitor mouse_set "${tablets[$2 - 1]}"
  monitor mouse_move 200 200
  monitor mouse_button 1
  monitor mouse_button 0
}

# The guest's second serial port, ttyS1, carries the host's answers: a
# line once a screenshot the guest asked for is judged, so that it keeps
# the prompt up just as long as the judging takes. Its qemu option is
# "-serial pipe:DIR/reply"; answer with `echo ... >&5`.
open_reply_port() {  # open_reply_port DIR
  mkfifo "$1/reply.in" "$1/reply.out"
  exec 5<>"$1/reply.in"
  cat <>"$1/reply.out" >/dev/null &
  reply_reader=$!
}
close_reply_port() {
  kill "$reply_reader"
  exec 5>&-
}

# The guest's "host: screenshot SCENARIO SHOWN OTHER SECONDS" (REQUEST is
# what follows "host: "): the displays judged with DUMP
# (prompt-screens.sh, sourced by the caller), then the guest told.
answer_screenshot() {  # answer_screenshot DIR DUMP REQUEST
  local scenario shown other seconds
  read -r scenario shown other seconds <<<"${3#screenshot }"
  judge_screens "$1" "$scenario" "$2" "$shown" "$other" "$seconds"
  echo "judged $scenario" >&5
}

# A screenshot of display device DEVICE (its id), as PPM.
monitor_screendump() {  # monitor_screendump FILE DEVICE
  monitor screendump "$1" -f ppm "$2"
}

# Runs a qemu command line, given the two pens, with its monitor in DIR.
# Its console goes to stdout; when the guest asks for a touch ("host:
# touch port N"), the pen is touched through the monitor; when it asks for
# "host: screenshot SCENARIO SHOWN_DEVICE OTHER_DEVICE SECONDS", the two
# displays are judged and the guest told (answer_screenshot).
boot_touching_pens() {  # boot_touching_pens DIR SECONDS QEMU...
  local dir=$1 limit=$2 reader line
  shift 2
  mkfifo "$dir/monitor.in" "$dir/monitor.out"
  exec 7<>"$dir/monitor.in"
  : >"$dir/monitor.log"
  cat <>"$dir/monitor.out" >>"$dir/monitor.log" &
  reader=$!
  open_reply_port "$dir"
  timeout "$limit" "$@" -serial pipe:"$dir/reply" -usb -device usb-wacom-tablet,port=1 -device usb-wacom-tablet,port=2 \
    -monitor pipe:"$dir/monitor" </dev/null |
    while IFS= read -r line; do
      line=${line%$'\r'}
      printf '%s\n' "$line"
      case $line in
        "host: touch port "[12]) touch_pen "$dir/monitor.log" "${line##* }" ;;
        "host: screenshot "*) answer_screenshot "$dir" monitor_screendump "${line#host: }" ;;
      esac
    done
  kill "$reader"
  close_reply_port
  exec 7>&-
}
