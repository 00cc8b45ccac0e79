#!/bin/sh
# SPDX-License-Identifier: MIT
# udev-map-touchscreen puts the output name inside a quoted rule value: a
# name that could end the value or the line is refused before anything is
# watched or printed.
#   udev_map_touchscreen_test.sh EXAMPLES_DIR
set -eu
recipe=$1/udev-map-touchscreen
newline='
'
for output in 'HDMI"1' 'HDMI-1", ENV{SYSTEMD_WANTS}="x' 'HDMI\1' "HDMI-1${newline}RUN+=\"/bin/true\"" 'HDMI 1' ''; do
  status=0
  printed=$("$recipe" "$output" 2>"${TMPDIR:-/tmp}/udev-map-stderr.$$") || status=$?
  said=$(cat "${TMPDIR:-/tmp}/udev-map-stderr.$$")
  rm -f "${TMPDIR:-/tmp}/udev-map-stderr.$$"
  case "$status $said" in
    "2 udev-map-touchscreen: '"*"' is not an output name"*) ;;
    *) echo "output '$output': status $status, said: $said"; exit 1 ;;
  esac
  [ -z "$printed" ] || { echo "output '$output': printed $printed"; exit 1; }
done
