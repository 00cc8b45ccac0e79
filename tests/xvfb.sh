# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# An X server for the tests: started on a free display, waited for within
# a bound, and named. Needs $tmp (a folder of the test's own) and fail.

# Starts Xvfb with XVFB_ARGUMENTs; sets DISPLAY to its display and xvfb to
# its process, or fails, saying why, when it ends or names no display in
# 30 s.
start_xvfb() {  # start_xvfb [XVFB_ARGUMENT...]
  # shellcheck disable=SC2154  # the test's own folder
  rm -f "$tmp/display"
  Xvfb -displayfd 8 -nolisten tcp -noreset "$@" 8>"$tmp/display" 2>/dev/null &
  xvfb=$!
  i=0
  until [ -s "$tmp/display" ]; do
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended before it named its display"
    i=$((i + 1))
    [ "$i" -lt 300 ] || fail "Xvfb named no display within 30 s"
    sleep 0.1
  done
  DISPLAY=:$(cat "$tmp/display")
}
