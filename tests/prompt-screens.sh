# shellcheck shell=sh disable=SC2154  # $screenshots is the harness's
# SPDX-License-Identifier: MIT
# What the walk's prompt looks like on the screens: of two screenshots
# (PPM), the one of the output it was shown on is nearly all the prompt's
# background, the other has none of it. Sourced by the VM harnesses (the
# host, for screens qemu shows) and by the compositor VM's guest (for
# wlroots' headless outputs, taken with grim).

# The percentage of a screenshot's pixels that are the prompt's
# background, #fff3c4.
prompt_share() {  # prompt_share PPM
  pnmdepth 255 "$1" 2>/dev/null | ppmhist -noheader | awk '
    { total += $5 } $1 == 255 && $2 == 243 && $3 == 196 { mine = $5 }
    END { print total ? int(100 * mine / total) : 0 }'
}

# Whether the prompt covers the shown output and not the other; says why
# not. Keeps the shown output's screenshot as PNG, for a person to look at.
prompt_on_one_screen() {  # prompt_on_one_screen SHOWN_PPM OTHER_PPM PNG
  shown_share=$(prompt_share "$1")
  other_share=$(prompt_share "$2")
  pnmtopng "$1" >"$3" 2>/dev/null || :
  [ "$shown_share" -ge 85 ] && [ "$other_share" -le 2 ] && return 0
  echo "the prompt covers $shown_share% of its output and $other_share% of the other"
  return 1
}

# The host's side, for the guest's "host: screenshot SCENARIO SHOWN OTHER
# SECONDS": DUMP FILE WHICH has qemu write a display's screenshot as PPM;
# the pair is judged, again every few seconds until it passes or SECONDS
# are gone (the prompt's first frame takes its time under emulation), and
# the last shown one kept as $screenshots/SCENARIO.png. Prints "PASS
# SCENARIO" or "FAIL SCENARIO: why" into the console's tally.
judge_screens() {  # judge_screens DIR SCENARIO DUMP SHOWN OTHER [SECONDS]
  mkdir -p "$screenshots"
  deadline=$(($(date +%s) + ${6:-0}))
  while :; do
    dump_screen "$1/shown.ppm" "$3" "$4"
    dump_screen "$1/other.ppm" "$3" "$5"
    why=$(prompt_on_one_screen "$1/shown.ppm" "$1/other.ppm" "$screenshots/$2.png") && break
    [ "$(date +%s)" -lt "$deadline" ] || break
    sleep 5
  done
  if [ -z "$why" ]; then
    echo "PASS $2"
  else
    echo "FAIL $2: $why"
  fi
}

# qemu writes a screendump after it answers: waits until the file stops
# growing.
dump_screen() {  # dump_screen FILE DUMP WHICH
  rm -f "$1"
  "$2" "$1" "$3"
  size=-1
  for _ in $(seq 100); do
    [ -s "$1" ] && [ "$(wc -c <"$1")" -eq "$size" ] && break
    size=$(wc -c <"$1" 2>/dev/null || echo -1)
    sleep 0.2
  done
}
