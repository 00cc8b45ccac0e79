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

# The upgrade from Debian 13 to unstable, and back (guest/common.sh,
# keep_for_other_debian): with TOUCH_RELEASE_PROBE_KEPT=FOLDER, a run
# leaves the files its mappings made in FOLDER/VM/DEBIAN; a run on unstable
# starts its desktops on Debian 13's, and a run on Debian 13 with
# TOUCH_RELEASE_PROBE_KEPT_FROM=sid on unstable's, and checks only that.
case $debian:${TOUCH_RELEASE_PROBE_KEPT_FROM:-} in
  sid: | sid:trixie) kept_from=trixie ;;
  trixie:) kept_from="" ;;
  trixie:sid) kept_from=sid ;;
  *) echo "TOUCH_RELEASE_PROBE_KEPT_FROM is '$TOUCH_RELEASE_PROBE_KEPT_FROM'; a run on $debian starts on the files of the other Debian." >&2; exit 2 ;;
esac
kept_files() {  # kept_files VM: the folder, or nothing
  [ -z "${TOUCH_RELEASE_PROBE_KEPT:-}" ] || printf '%s/%s\n' "$TOUCH_RELEASE_PROBE_KEPT" "$1"
}
# Before the image is made: the other Debian's files into the guest's /rig.
give_kept_files() {  # give_kept_files VM RIG
  local from
  from=$(kept_files "$1")
  [ -n "$kept_from" ] && [ -n "$from" ] || return 0
  mkdir "$2/kept"
  echo "$kept_from" >"$2/kept/from"
  cp "$from/$kept_from"/*.tar "$2/kept/" 2>/dev/null || :
}
# After the VM: the files it kept, from its image (none back on Debian 13,
# which only checks).
take_kept_files() {  # take_kept_files VM IMAGE WORK
  local to
  to=$(kept_files "$1")
  [ "$kept_from" != sid ] && [ -n "$to" ] || return 0
  to=$to/$debian
  rm -rf "$to" "$3/kept"
  mkdir -p "$to"
  debugfs -R "rdump /var/tmp/kept $3" "$2" >/dev/null 2>&1 || return 0
  cp "$3"/kept/*.tar "$to/" 2>/dev/null || :
}
