# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# The image holds the tools that map-touchscreens asks the desktops with
# (those the desktops do not bring themselves) only because the project's
# package brought them: apt-get marks them installed automatically.

scenario=the_package_brings_the_desktop_tools
why=""
for tool in wlr-randr xinput xrandr gsettings; do
  path=$(command -v "$tool") || { why="$why $tool is not installed;"; continue; }
  package=$(dpkg -S "$(readlink -f "$path")" | sed -n '1s/:.*//p')
  ! apt-mark showmanual | grep -qxF "$package" || why="$why $tool ($package) was installed by hand;"
done
if [ -n "$why" ]; then fail $scenario "$why"; else pass $scenario; fi
