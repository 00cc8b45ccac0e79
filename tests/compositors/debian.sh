# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Which Debian the VMs run: Debian 13 (trixie), or, with
# TOUCH_RELEASE_PROBE_DEBIAN=sid, Debian unstable, whose scenarios' lines
# say so.
debian=${TOUCH_RELEASE_PROBE_DEBIAN:-trixie}
case $debian in
  trixie) label="" ;;
  sid) label="unstable: " ;;
  *) echo "TOUCH_RELEASE_PROBE_DEBIAN is '$debian'; the VMs run trixie or sid." >&2; exit 2 ;;
esac

# Standard input's PASS and FAIL lines, their scenarios named with the
# Debian they ran on.
labelled() { sed -E "s/^(PASS|FAIL) /\1 $label/"; }
