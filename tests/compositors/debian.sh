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

# The upgrade from Debian 13 to unstable (guest/common.sh,
# keep_for_upgrade): with TOUCH_RELEASE_PROBE_KEPT=FOLDER, a run on Debian
# 13 leaves the files its mappings made in FOLDER/VM, and a run on unstable
# starts its desktops on them.
kept_files() {  # kept_files VM: the folder, or nothing
  [ -z "${TOUCH_RELEASE_PROBE_KEPT:-}" ] || printf '%s/%s\n' "$TOUCH_RELEASE_PROBE_KEPT" "$1"
}
# Before the image is made, on unstable: the files into the guest's /rig.
give_kept_files() {  # give_kept_files VM RIG
  local from
  from=$(kept_files "$1")
  [ "$debian" != trixie ] && [ -n "$from" ] || return 0
  mkdir "$2/kept"
  cp "$from"/*.tar "$2/kept/" 2>/dev/null || :
}
# After the VM, on Debian 13: the files it kept, from its image.
take_kept_files() {  # take_kept_files VM IMAGE WORK
  local to
  to=$(kept_files "$1")
  [ "$debian" = trixie ] && [ -n "$to" ] || return 0
  rm -rf "$to" "$3/kept"
  mkdir -p "$to"
  debugfs -R "rdump /var/tmp/kept $3" "$2" >/dev/null 2>&1 || return 0
  cp "$3"/kept/*.tar "$to/" 2>/dev/null || :
}
