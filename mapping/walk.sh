# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# One step of map-touchscreens' walk: "touch this screen", said on the
# terminal and, where a display is reachable, shown full screen on the
# output itself (touchscreen-prompt), until one of the devices is touched
# or the user says the screen has no touch panel (Enter on the terminal;
# the prompt's button, Enter or Escape on the screen).

prompt_program=$here/../libexec/touch-release-probe/touchscreen-prompt
# "off" once the walk has said why no prompt can be shown; it says so once.
screen_prompt=""
# What runs in the background for the step under way, for the exit trap.
step_jobs=""

# Whether the prompt can be shown on the screens; says once why not.
screen_prompt_possible() {
  [ "$screen_prompt" != off ] || return 1
  if [ -z "${WAYLAND_DISPLAY:-}${DISPLAY:-}" ]; then
    screen_prompt_off "no display is reachable from here"
  elif [ ! -x "$prompt_program" ]; then
    screen_prompt_off "touchscreen-prompt is not installed (package touch-release-probe-prompt)"
  else
    return 0
  fi
  return 1
}

screen_prompt_off() {  # screen_prompt_off REASON
  ! $no_terminal || die "$status_no_prompt" "no prompt on the screens: $1."
  say "No prompt on the screens: $1. Follow the prompts here."
  screen_prompt=off
}

# touchscreen-prompt's exit statuses (src/touchscreen-prompt/exit_status.h).
prompt_skipped=3
prompt_no_display=4

# Without a display no output can have the prompt; without its monitor
# (the desktop names it otherwise), or on another failure, this one alone
# has none. REASON is the prompt's own last line.
prompt_failed() {  # prompt_failed OUTPUT STATUS REASON
  if [ "$2" -eq "$prompt_no_display" ]; then
    screen_prompt_off "$3"
  elif $no_terminal; then
    die "$status_no_prompt" "no prompt on $1: $3."
  else
    say "No prompt on $1: $3."
  fi
}

# Runs COMMAND in the background and, when it ends, writes "WHAT STATUS"
# to descriptor 4. Ending the job with SIGUSR1 ends COMMAND too, however
# soon it comes: before the shell knows COMMAND's process id, the trap
# only takes note, and the note is looked at once it is known. Not
# SIGTERM: the walk traps that, and a job started just before gets it
# still caught by the walk's handler, which its shell then drops, so
# the job would live on; the walk leaves SIGUSR1 as it is, which ends a
# job at once until its own trap is set.
report_end() {  # report_end WHAT COMMAND...
  local what stop child status
  what=$1
  shift
  (
    stop=""
    child=""
    trap 'stop=1; [ -z "$child" ] || kill "$child" 2>/dev/null' USR1
    # Neither the events nor the run's lock go with it: a prompt still
    # closing must not hold up the next run.
    "$@" 4>&- 6<&- &
    child=$!
    [ -z "$stop" ] || kill "$child" 2>/dev/null || :
    status=0
    wait "$child" || status=$?
    [ -z "$stop" ] || exit 0
    echo "$what $status" >&4
  ) &
  step_jobs="$step_jobs $!"
}

# Waits for a touch on one of NODES or a skip; prints the touched node,
# or nothing when the user skipped OUTPUT. Standard input is the terminal
# when it is one (kept on descriptor 5: a background job's own standard
# input is /dev/null), unless --no-terminal says nobody is there.
touch_or_skip() {  # touch_or_skip OUTPUT MONITOR NODE...
  local output monitor touched what status
  output=$1
  monitor=$2
  shift 2
  rm -f "$work/events" "$work/touched"
  mkfifo "$work/events"
  exec 4<>"$work/events"
  step_jobs=""
  report_end touch touch_release_probe "$@" >"$work/touched"
  if screen_prompt_possible; then
    report_end prompt "$prompt_program" "$output" "$monitor" >/dev/null 2>"$work/prompt.said"
  fi
  if [ -t 5 ] && ! $no_terminal; then
    # End of input is no answer: only a line skips.
    (read -r _ <&5 && echo "enter 0" >&4) &
    step_jobs="$step_jobs $!"
  fi
  touched=""
  while read -r what status <&4; do
    case $what in
      touch)
        [ "$status" -eq 0 ] || { end_step; say_probe_failed; return 1; }
        touched=$(cat "$work/touched")
        break ;;
      enter) break ;;
      prompt)
        # Ended otherwise, the terminal still asks.
        [ "$status" -ne "$prompt_skipped" ] || break
        [ "$status" -eq 0 ] ||
          prompt_failed "$output" "$status" "$(tail -n 1 "$work/prompt.said" | sed 's/^touchscreen-prompt: //')" ;;
    esac
  done
  end_step
  printf '%s\n' "$touched"
}

# Ends what the step started; the walk's exit does it too, on Ctrl-C
# among others (a background job ignores the terminal's SIGINT).
end_step() {
  [ -n "$step_jobs" ] || return 0
  # shellcheck disable=SC2086  # process ids
  kill -USR1 $step_jobs 2>/dev/null || :
  # shellcheck disable=SC2086
  wait $step_jobs 2>/dev/null || :
  step_jobs=""
  exec 4>&-
}
