#!/bin/sh
# SPDX-License-Identifier: MIT
# The mapping commands under shellcheck as they run: each command with the
# files it sources, and map-touchscreens once with each desktop's file, so
# that a variable shared across files is checked where it is set and read;
# and the shell tests, each with its fixture.
#   tests/mapping/shellcheck_test.sh SOURCE_DIR
set -eu
cd "$1"
status=0
shellcheck -x -a mapping/name-touchscreens || status=1
for file in mapping/desktops/*.sh; do
  name=${file##*/}
  echo "map-touchscreens with $name:"
  sed "s|source=desktops/x11.sh|source=desktops/$name|" mapping/map-touchscreens |
    shellcheck -x -a -s sh -P mapping - || status=1
done
shellcheck -x -a tests/mapping/*_test.sh tests/settings/*_test.sh tests/touchscreen_prompt_test.sh tests/xvfb.sh \
  tests/examples/ansible_playbook_test.sh || status=1
exit $status
