# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# The seam between map-touchscreens and a desktop. A desktop is one file,
# desktops/NAME.sh, found by its name; map-touchscreens sources this file,
# then that one, which fills the hooks below. Hooks marked "required" have
# no default; every other one may be left as it is here.
#
# What the hooks get:
#   PLAN      a file of OUTPUT<tab>NODE lines, one per device to map; the
#             devices of one panel (its touch and its pen) share an OUTPUT,
#             and may share a port;
#   MATRICES  a file of OUTPUT<tab>NODE<tab>MATRIX lines, one per device to
#             calibrate: MATRIX is six plain decimals (is_matrix), or empty
#             to remove what is kept; OUTPUT is "-" where none is known
#             (--calibrate --reset).
# What they may read: $desktop, $work (the run's own folder), $config_home
# (the user's config folder, or empty), $dry_run, $calibrate and $reset;
# $changed becomes true once they changed (or, with --dry-run, would
# change) a file or a setting. Every change goes through files.sh, after
# every check has passed: a failed check changes nothing. A hook that fails
# says why in one line (warn) and returns non-zero.
#
# What map-touchscreens prints for each device mapped, and --apply takes:
# OUTPUT<tab>NODE<tab>KEY[<tab>MATRIX], KEY being stable_key's.

# Required. What makes two devices one to the desktop, for people
# ("vendor:product"): two attached touch devices with one desktop_key are
# refused.
desktop_key_kind=""
# Required, true or false: whether the desktop itself keys on a device's
# port, so that identical panels need no alias (--tell-apart).
desktop_tells_ports_apart=""
# The desktop takes a mapping only when it starts again, not while it runs.
desktop_applies_at_start=false
# The desktop keeps the mapping in the user's config folder.
desktop_needs_config_home=true
# The mapping is the machine's, for every user (rules only root writes):
# --user leaves it to root's own run.
desktop_machine_wide=false
# The mapping is written through the user's own D-Bus services (dconf):
# --user runs the user's run on a session bus of its own.
desktop_needs_user_bus=false
# Why the desktop keeps no calibration, where it keeps none.
desktop_refuses_calibration=""
# The desktop reads a calibration from udev alone (libinput's default,
# which root installs), not from a setting of its own; false where it
# defines desktop_write_calibration.
desktop_calibration_in_udev=true

# How a session of the desktop is recognised: lines of its file, each
# `NAME="VALUE"` on a line of its own, read without running the file
# (declared_awk):
#   desktop_session_names     names in XDG_CURRENT_DESKTOP that are it;
#   desktop_session_type      wayland, x11, or any: the sessions it runs in;
#                             one of type x11 that names none is every X11
#                             session that no other desktop claims;
#   desktop_session_variable  a variable its sessions alone set, for one
#                             that names itself otherwise.
desktop_session_names=""
desktop_session_type=wayland
desktop_session_variable=""

# The hooks without a default.
desktop_required_hooks="desktop_key desktop_check_tools desktop_outputs desktop_write desktop_kept"
# desktop_key NODE: prints what names the device to the desktop, with no
#   newline after it (it may hold blanks); fails where the desktop could not
#   be told it.
# desktop_check_tools: fails, saying so, when a tool the run needs is
#   missing, or the desktop's file cannot be read; may read the running
#   desktop's state into $work.
# desktop_outputs: prints the connected outputs, one per line, in the
#   desktop's own names and order: asked of the running desktop, else the
#   DRM connectors as that desktop names them.
# desktop_write PLAN: keeps each line's mapping where the desktop keeps it,
#   and applies it at once where the desktop allows.
# desktop_kept NODE: prints the output the desktop holds for the device
#   now, a tab, and where that is kept (file:PATH, setting:WHERE or
#   rule:PATH), for --status; nothing where it holds none. An output the
#   kept setting names but cannot be told (a monitor not connected) is "".

# The folder locked while a run writes (lock_user_files).
desktop_lock_folder() { printf '%s\n' "${config_home:-$(dirname "$calibration_rules")}"; }
# The files a run writes, one per line, checked before the walk.
desktop_files() { :; }
# Fails, saying why, when the desktop cannot map the device on NODE alone.
desktop_check_device() { :; }  # desktop_check_device NODE
# Fails, saying why, when the desktop cannot tell these outputs apart.
desktop_check_outputs() { :; }  # desktop_check_outputs OUTPUT...
# The name of the monitor on OUTPUT, for the prompt; from its EDID.
desktop_monitor_name() { monitor_name "$1"; }  # desktop_monitor_name OUTPUT
# The wl_output transform (0 to 7) that the desktop applies after the
# matrix of a device mapped to OUTPUT; 0 where it applies none.
desktop_output_transform() { echo 0; }  # desktop_output_transform OUTPUT
# The matrix the desktop keeps for the device on NODE (matrix_unspelled),
# a tab, and where it is kept, as desktop_kept says it; nothing where it
# keeps none.
desktop_kept_calibration() { udev_kept_calibration "$1"; }  # desktop_kept_calibration NODE
# Keeps each line's matrix where the desktop keeps it.
desktop_write_calibration() { udev_write_calibration "$1"; }  # desktop_write_calibration MATRICES
# After --revert has put the files and settings back: tells the running
# desktop what they keep now for each device on a line of DEVICES (their
# nodes), mapped or not, where it would not read them itself.
desktop_apply_restored() {  # desktop_apply_restored DEVICES
  [ ! -s "$1" ] || say "$desktop takes the mapping put back when it starts again."
}
# --reapply: applies the kept mapping again, at login.
desktop_reapply() {
  warn "--reapply is for $(desktops_defining desktop_reapply) alone: $desktop applies the kept mapping itself"
  return 2
}
# --watch: maps each device as the desktop adds it, for the session.
desktop_watch() {
  warn "--watch is for $(desktops_defining desktop_watch) alone: $desktop maps each device it adds itself"
  return 2
}

# --describe: what a program running a walk must know of the desktop
# before it starts one, a NAME<tab>VALUE line per fact, a path escaped:
#   desktop                  its name, for --desktop;
#   applies                  at-once, or at-next-start where it takes a
#                            mapping only when it starts again;
#   root-writes-mapping      a file only root may write that a walk writes
#                            (one line per file; none where the user's own
#                            run writes it all): the user's run is a dry
#                            run, whose lines root applies (--apply);
#   root-writes-calibration  the same, for a calibration's matrices.
describe_desktop() {
  local file when
  when=at-once
  ! $desktop_applies_at_start || when=at-next-start
  printf 'desktop\t%s\napplies\t%s\n' "$desktop" "$when"
  if $desktop_machine_wide; then
    desktop_files | while IFS= read -r file; do
      printf 'root-writes-mapping\t%s\n' "$(escaped "$file")"
    done
  fi
  if [ -z "$desktop_refuses_calibration" ] && $desktop_calibration_in_udev; then
    printf 'root-writes-calibration\t%s\n' "$(escaped "$calibration_rules")"
  fi
}

# The desktops, one name per line: the files under desktops/.
desktop_names() {
  local file
  for file in "$lib"/desktops/*.sh; do
    [ -e "$file" ] || continue
    file=${file##*/}
    printf '%s\n' "${file%.sh}"
  done
}

# An awk function, declared(NAME): the value of the line NAME="VALUE", or
# "-" for any other line.
# shellcheck disable=SC2016  # awk's own $0
declared_awk='
function declared(name,    v) {
  if (index($0, name "=\"") != 1 || $0 !~ /"$/) return "-"
  v = substr($0, length(name) + 3)
  v = substr(v, 1, length(v) - 1)
  return v ~ /"/ ? "-" : v
}'

# How DESKTOP's file declares its session, as read without running it:
# the names, the type (wayland where it declares none) and the variable,
# tab-separated.
desktop_session_declared() {  # desktop_session_declared DESKTOP
  awk "$declared_awk"'
    BEGIN { type = "wayland" }
    { if ((v = declared("desktop_session_names")) != "-") names = v
      if ((v = declared("desktop_session_type")) != "-" && v != "") type = v
      if ((v = declared("desktop_session_variable")) != "-") variable = v }
    END { printf "%s\t%s\t%s\n", names, type, variable }' "$lib/desktops/$1.sh"
}

# The desktops whose own file defines HOOK, as "a, b and c".
desktops_defining() {  # desktops_defining HOOK
  local name
  for name in $(desktop_names); do
    ! grep -q "^$1()" "$lib/desktops/$name.sh" || printf '%s\n' "$name"
  done | awk '{ name[NR] = $0 }
    END { for (i = 1; i <= NR; i++) printf "%s%s", name[i], (i == NR ? "\n" : i == NR - 1 ? " and " : ", ") }'
}

# The desktop the session runs, from what its compositor sets and what
# each desktop's file declares; nothing when no desktop claims it. The
# session's own names count first, the most particular first
# ("Phosh:GNOME"); then a desktop of type x11 that names none, for any
# X11 session; then a variable of the environment that a desktop's
# sessions alone set.
detect_desktop() {
  local type
  type=wayland
  if [ "${XDG_SESSION_TYPE:-}" = x11 ] || { [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    type=x11
  fi
  session=${XDG_CURRENT_DESKTOP:-} type=$type awk "$declared_awk"'
    FNR == 1 { file[++n] = FILENAME; sub(/.*\//, "", file[n]); sub(/\.sh$/, "", file[n]); kind[n] = "wayland" }
    { if ((v = declared("desktop_session_names")) != "-") names[n] = v
      if ((v = declared("desktop_session_type")) != "-" && v != "") kind[n] = v
      if ((v = declared("desktop_session_variable")) != "-") variable[n] = v }
    function fits(i) { return kind[i] == "any" || kind[i] == ENVIRON["type"] }
    END {
      count = split(ENVIRON["session"], entry, ":")
      for (e = 1; e <= count; e++)
        for (i = 1; i <= n; i++)
          if (fits(i) && index(" " names[i] " ", " " entry[e] " ") && entry[e] != "") { print file[i]; exit }
      if (ENVIRON["type"] == "x11")
        for (i = 1; i <= n; i++)
          if (kind[i] == "x11" && names[i] == "") { print file[i]; exit }
      for (i = 1; i <= n; i++)
        if (fits(i) && variable[i] != "" && ENVIRON[variable[i]] != "") { print file[i]; exit }
    }' "$lib"/desktops/*.sh
}

# Fails, naming them, when the desktop's file left a required hook out,
# or declared how its session is recognised otherwise than on a line of
# its own.
check_desktop_hooks() {
  local hook missing
  missing=""
  for hook in $desktop_required_hooks; do
    command -v "$hook" >/dev/null 2>&1 || missing="$missing $hook"
  done
  case $desktop_tells_ports_apart in true | false) ;; *) missing="$missing desktop_tells_ports_apart" ;; esac
  [ -n "$desktop_key_kind" ] || missing="$missing desktop_key_kind"
  [ -z "$missing" ] || die 2 "desktops/$desktop.sh does not define$missing."
  if [ "$(printf '%s\t%s\t%s' "$desktop_session_names" "$desktop_session_type" "$desktop_session_variable")" != \
    "$(desktop_session_declared "$desktop")" ]; then
    die 2 "desktops/$desktop.sh declares its session otherwise than on lines of their own (NAME=\"VALUE\")."
  fi
}
