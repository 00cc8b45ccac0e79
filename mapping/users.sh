# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# map-touchscreens --user NAME, as root: the mapping written for another
# user, such as a kiosk's, who may never have logged in (an image being
# built, a first-boot service). It is made by this command run again as
# that user, with a login's environment and nothing of root's, so that
# every file is the user's and no link in the user's folder can lead
# root's writes elsewhere. A desktop's settings kept by the user's own
# D-Bus services (dconf) are written by them, on a D-Bus session of the
# run's own.

# The user's password entry, as getent prints it; fails, saying so.
user_entry() {  # user_entry NAME
  case $1 in
    "" | -* | *[!A-Za-z0-9._-]*)
      warn "'$1' is not a user name."
      return 1 ;;
  esac
  getent passwd "$1" || {
    warn "there is no user '$1'; nothing was changed."
    return 1
  }
}

# The lines applied, checked by root as the user's run checks them, so
# that an error names the file and its line, become standard input. Lines
# with a matrix, for a desktop that reads calibrations from udev alone:
# root installs their rules (a run of this command as root with no --user
# does just that), and the user's run gets the lines without the matrix.
# Any other desktop gets every line as it is.
check_and_pass_applied_lines() {
  work=$(mktemp -d)
  read_applied_plan "$apply" || { rm -rf "$work"; exit 1; }
  # The user's run finds the devices again, from the lines.
  devices=""
  if $desktop_calibration_in_udev && [ -s "$work/matrices" ]; then
    set -- --desktop "$desktop" --apply "$work/applied"
    ! $dry_run || set -- "$@" --dry-run
    "$(readlink -f "$0")" "$@" >/dev/null || { rm -rf "$work"; exit 1; }
    cut -f 1-3 "$work/applied" >"$work/applied.mapping"
    mv "$work/applied.mapping" "$work/applied"
  fi
  exec <"$work/applied"
  rm -rf "$work"
}

# Runs this command again as $user; returns where the mapping is the
# machine's, for root to make.
map_for_user() {
  local entry uid gid user_home variable value runtime status
  [ "$(id -u)" -eq 0 ] || die 2 "--user NAME is for root, mapping another user's desktop; as yourself, leave it out."
  entry=$(user_entry "$user") || exit 1
  uid=$(printf '%s' "$entry" | cut -d: -f3)
  gid=$(printf '%s' "$entry" | cut -d: -f4)
  user_home=$(printf '%s' "$entry" | cut -d: -f6)
  ! $desktop_machine_wide || return 0
  if [ -z "$user_home" ] || [ ! -d "$user_home" ]; then
    die 1 "$user has no home folder ($user_home); nothing was changed."
  fi
  # The file applied may be root's alone: root reads it.
  [ -z "$apply" ] || check_and_pass_applied_lines
  # The environment of a login with no session, and the devices' stand-ins
  # where tests give them.
  set -- HOME="$user_home" USER="$user" LOGNAME="$user" PATH="$PATH"
  # The user's run reads the lines on standard input; its errors name the
  # file that root read.
  [ -z "$apply" ] || [ "$apply" = - ] || set -- "$@" TOUCH_RELEASE_PROBE_APPLIED_FILE="$apply"
  for variable in LANG TOUCH_RELEASE_PROBE_SYSFS TOUCH_RELEASE_PROBE_DEV; do
    eval "value=\${$variable:-}"
    [ -z "$value" ] || set -- "$@" "$variable=$value"
  done
  runtime=""
  if $desktop_needs_user_bus; then
    need_commands "$desktop for another user" dbus-run-session || exit 1
    # dconf keeps run-time files where a login's would be, gone after the
    # run; without, it would leave them in the user's cache.
    runtime=$(mktemp -d)
    chown "$uid:$gid" "$runtime"
    set -- "$@" XDG_RUNTIME_DIR="$runtime" dbus-run-session --
  fi
  set -- setpriv --reuid="$uid" --regid="$gid" --init-groups env -i "$@" "$(readlink -f "$0")" --desktop "$desktop"
  ! $dry_run || set -- "$@" --dry-run
  [ -z "$apply" ] || set -- "$@" --apply -
  # shellcheck disable=SC2086  # output names and device nodes have no blanks
  set -- "$@" $outputs
  # shellcheck disable=SC2086
  [ -z "$devices" ] || set -- "$@" -- $devices
  # New files and folders get the modes of a Debian login's default umask.
  umask 022
  [ -n "$runtime" ] || exec "$@"
  status=0
  "$@" || status=$?
  rm -rf "$runtime"
  exit "$status"
}
