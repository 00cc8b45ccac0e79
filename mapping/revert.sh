# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# What the last changes were made over, and map-touchscreens --revert,
# which puts back the last. Before a run changes a file or a setting, the
# file's text (or that there was none) and the setting's value (or that it
# had none of its own) go into a snapshot; each walk that came to write
# (and --calibrate --reset) ends by laying its snapshot over the earlier
# ones, an empty one where it changed nothing, so that each --revert
# undoes one run, the last first (a program that ran three reverts three
# times); --apply, which configuration tools run again and again, lays
# one only where it changed something. The last is last-change, the one before it
# last-change.1, and so on; the oldest beyond $snapshots_kept go. Each
# thing kept is a file of its own, its text as it was, so that nothing
# read back is parsed:
#   desktop          the desktop the change was made in;
#   devices          NODE<tab>KEY of each device the change mapped;
#   files/N.path     a file changed, and files/N.before its text, if any;
#   settings/N.where a setting's SCHEMA:PATH, N.key its key, and N.value
#                    its value, if it had one of its own.

snapshots_kept=10

# Where the snapshot of the last change lies: the user's state folder, or
# root's own where there is no home.
snapshot_folder() {
  local state
  state=${XDG_STATE_HOME:-${HOME:+$HOME/.local/state}}
  if [ -z "$state" ]; then
    [ "$(id -u)" -eq 0 ] || return 1
    state=/var/lib
  fi
  printf '%s/touch-release-probe/last-change\n' "$state"
}

# This run's snapshot, made next to the last one, and taken in its place at
# the end (take_snapshot); empty with --dry-run, or where none can be kept.
snapshot=""
begin_snapshot() {
  local folder
  $dry_run && return 0
  folder=$(snapshot_folder) || return 0
  snapshot=$folder.new.$$
  rm -rf "$snapshot"
}

# The text of FILE (FILE.n.path, with nothing after it) as it was read.
snapshot_text() {  # snapshot_text FILE
  local text
  text=$(cat "$1" && printf .)
  printf '%s' "${text%.}"
}

# Keeps FILE as it is now, once a run: before its first change.
keep_before() {  # keep_before FILE
  local number path
  [ -n "$snapshot" ] || return 0
  mkdir -p "$snapshot/files"
  number=0
  for path in "$snapshot"/files/*.path; do
    [ -e "$path" ] || break
    [ "$(snapshot_text "$path")" != "$1" ] || return 0
    number=$((number + 1))
  done
  [ ! -e "$1" ] || cp -p "$(file_behind "$1")" "$snapshot/files/$number.before"
  printf '%s' "$1" >"$snapshot/files/$number.path"
}

# Keeps a gsettings key's value as it is now, once a run; none where it is
# the schema's default.
keep_setting() {  # keep_setting SCHEMA:PATH KEY
  local number where value
  [ -n "$snapshot" ] || return 0
  mkdir -p "$snapshot/settings"
  number=0
  for where in "$snapshot"/settings/*.where; do
    [ -e "$where" ] || break
    if [ "$(snapshot_text "$where")" = "$1" ] && [ "$(snapshot_text "${where%.where}.key")" = "$2" ]; then
      return 0
    fi
    number=$((number + 1))
  done
  printf '%s' "$1" >"$snapshot/settings/$number.where"
  printf '%s' "$2" >"$snapshot/settings/$number.key"
  value=$(gsettings get "$1" "$2")
  [ "$value" = "$(GSETTINGS_BACKEND=memory gsettings get "$1" "$2")" ] ||
    printf '%s' "$value" >"$snapshot/settings/$number.value"
}

# At the end of a run that came to write: its snapshot becomes the last
# change's, with the devices of the PLAN and MATRICES files it wrote, and
# the earlier ones move down one.
take_snapshot() {  # take_snapshot PLAN MATRICES
  local folder node
  [ -n "$snapshot" ] || return 0
  [ -d "$snapshot" ] || [ -z "$apply" ] || return 0
  folder=${snapshot%.new.*}
  mkdir -p "$snapshot"
  printf '%s\n' "$desktop" >"$snapshot/desktop"
  cat "$1" "$2" 2>/dev/null | cut -f 2 | while IFS= read -r node; do
    printf '%s\t%s\n' "$node" "$(stable_key "$node")"
  done >"$snapshot/devices"
  shift_snapshots "$folder" down
  mv "$snapshot" "$folder"
  snapshot=""
}

# Moves the snapshots below FOLDER (FOLDER, FOLDER.1, ...) one down, the
# oldest kept dropped, to make room for a new last one; or one up, the
# last dropped, once it is put back.
shift_snapshots() {  # shift_snapshots FOLDER down|up
  local n
  if [ "$2" = down ]; then
    rm -rf "$1.$snapshots_kept"
    n=$snapshots_kept
    while [ "$n" -gt 1 ]; do
      [ ! -d "$1.$((n - 1))" ] || mv "$1.$((n - 1))" "$1.$n"
      n=$((n - 1))
    done
    [ ! -d "$1" ] || mv "$1" "$1.1"
  else
    rm -rf "$1"
    [ ! -d "$1.1" ] || mv "$1.1" "$1"
    n=1
    while [ "$n" -lt "$snapshots_kept" ]; do
      [ ! -d "$1.$((n + 1))" ] || mv "$1.$((n + 1))" "$1.$n"
      n=$((n + 1))
    done
  fi
}

# The desktop of the last change; nothing where none is kept.
reverted_desktop() {
  local folder
  folder=$(snapshot_folder) || return 0
  [ ! -r "$folder/desktop" ] || cat "$folder/desktop"
}

# Fails, saying why, when a file the last change made cannot be put back.
check_revert_writable() {  # check_revert_writable FOLDER
  local path
  for path in "$1"/files/*.path; do
    [ -e "$path" ] || break
    check_writable "$(snapshot_text "$path")" || return 1
  done
}

# Puts back each file the last change changed (each file kept in FOLDER):
# its old text, or none; the udev rules among them are read again. With
# TELL, prints what it put back, a line each: PLACE, a tab, and restored
# or removed, PLACE spelled as --status spells it.
restore_files() {  # restore_files FOLDER [TELL]
  local path file rules what
  rules=false
  for path in "$1"/files/*.path; do
    [ -e "$path" ] || break
    file=$(snapshot_text "$path")
    what=restored
    if [ -e "${path%.path}.before" ]; then
      ! holds_already "$file" "${path%.path}.before" || continue
      replace_file "$file" "${path%.path}.before"
    elif [ -e "$file" ] || [ -L "$file" ]; then
      changed=true
      what=removed
      run_change rm -f "$(file_behind "$file")"
    else
      continue
    fi
    case $file in /etc/udev/rules.d/*) rules=true ;; esac
    [ -z "${2:-}" ] || printf '%s:%s\t%s\n' "$(place_kind "$file")" "$(escaped "$file")" "$what"
  done
  if $rules; then
    run_change udevadm control --reload
    run_change udevadm trigger --action=change --subsystem-match=input
    run_change udevadm settle
  fi
}

# How --status names a kept FILE's kind: a rule of udev's, or a file.
place_kind() {  # place_kind FILE
  case $1 in /etc/udev/rules.d/*) echo rule ;; *) echo file ;; esac
}

# Puts back each setting the last change changed: its old value, or the
# schema's default; prints a line for each, as restore_files does.
restore_settings() {  # restore_settings FOLDER
  local where settings key
  for where in "$1"/settings/*.where; do
    [ -e "$where" ] || break
    settings=$(snapshot_text "$where")
    key=$(snapshot_text "${where%.where}.key")
    changed=true
    if [ -e "${where%.where}.value" ]; then
      run_change gsettings set "$settings" "$key" "$(snapshot_text "${where%.where}.value")"
    else
      run_change gsettings reset "$settings" "$key"
    fi
    printf 'setting:%s\trestored\n' "$(escaped "$settings $key")"
  done
}

# The nodes of the devices that the last change mapped, found again by
# their keys where they moved, one per line.
reverted_devices() {  # reverted_devices FOLDER
  local node key found
  [ -r "$1/devices" ] || return 0
  while IFS="$(printf '\t')" read -r node key; do
    found=$node
    if [ "$key" != - ] && [ "$(stable_key "$node" 2>/dev/null)" != "$key" ]; then
      found=$(device_with_stable_key "$key")
    fi
    [ -z "$found" ] || printf '%s\n' "$found"
  done <"$1/devices" | awk '!seen[$0]++'
}

# --revert: puts back what the last change changed, tells the running
# desktop, and forgets it; prints what it put back.
revert_last_change() {
  local folder
  folder=$(snapshot_folder)
  check_revert_writable "$folder" || return 1
  $dry_run || lock_user_files || return 1
  if [ ! -d "$folder/files" ] && [ ! -d "$folder/settings" ]; then
    say "The last run changed nothing; nothing to put back."
    $dry_run || shift_snapshots "$folder" up
    return 0
  fi
  restore_files "$folder" tell
  restore_settings "$folder"
  reverted_devices "$folder" >"$work/reverted"
  desktop_apply_restored "$work/reverted" || return 1
  # The desktop may have written its own files as it was told (KWin).
  restore_files "$folder"
  $dry_run || shift_snapshots "$folder" up
}
