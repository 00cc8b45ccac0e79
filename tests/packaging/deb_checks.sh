# shellcheck shell=sh disable=SC2034  # tool_dependencies is read by the tests
# SPDX-License-Identifier: MIT
# What the package tests ask of a .deb, on any architecture.

# The names in touch-release-probe's Depends: map-touchscreens' parsers,
# and the libraries that its helpers link (the C library among them, even
# when the tool itself is static).
tool_dependencies="jq libc6 libevdev2 libgcc-s1 libstdc++6 libx11-6 libxi6 xmlstarlet "

# Prints the names in a package's Depends, sorted, on one line.
dependency_names() {  # dependency_names DEB
  dpkg-deb -f "$1" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//' | sort | tr '\n' ' '
}

# Fails, saying so, when lintian fails or gives the package a tag at error
# or warning level; its other chatter (a notice about running as root) is
# not a tag.
lintian_clean() {  # lintian_clean DEB
  report=$(lintian --fail-on none "$1" 2>&1) || { echo "lintian failed on ${1##*/}: $report"; return 1; }
  tags=$(printf '%s\n' "$report" | grep -E '^[EW]: ' || true)
  [ -z "$tags" ] || { echo "lintian on ${1##*/}:"; echo "$tags"; return 1; }
}
