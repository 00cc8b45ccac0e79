# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Changing the user's files and settings, or, with --dry-run, saying what
# would change. Every change goes through here, after every check has
# passed, so that an error changes nothing.

dry_run=false
# Whether this run changed (or, with --dry-run, would change) a file or a
# setting; a file that already holds its new text is left alone.
changed=false

# Quotes a word for the shell, for showing commands.
shell_quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

# Runs a command, or shows it.
run_change() {
  local word
  if $dry_run; then
    printf 'would run:'
    for word; do printf ' %s' "$(shell_quote "$word")"; done
    printf '\n'
    return 0
  fi
  "$@"
}

# Copies a user's file aside before its first change by this command, so
# that the user's own version is kept; later runs keep that first copy. A
# link's copy holds its target's text.
back_up_once() {  # back_up_once FILE
  [ -e "$1" ] && [ ! -e "$1.before-map-touchscreens" ] || return 0
  keep_before "$1.before-map-touchscreens"
  run_change cp -p "$1" "$1.before-map-touchscreens"
}

# The file a change to FILE lands in: FILE itself, or, when FILE is a
# symbolic link (dotfiles kept in a repository with GNU Stow, say), its
# target, so that the link stays and the repository gets the change.
file_behind() {  # file_behind FILE
  if [ -L "$1" ]; then
    readlink -f "$1"
  else
    printf '%s\n' "$1"
  fi
}

# Fails, saying why, when FILE (or what it links to) could not be
# replaced: the file itself read-only, or its folder, or the nearest folder
# that exists when it does not.
check_writable() {  # check_writable FILE
  local target folder
  target=$(file_behind "$1")
  if [ -z "$target" ]; then
    warn "$1 is a link that leads nowhere; nothing was changed."
    return 1
  fi
  if [ -e "$target" ] && [ ! -w "$target" ]; then
    warn "$target is read-only; nothing was changed."
    return 1
  fi
  folder=$(dirname "$target")
  while [ ! -e "$folder" ]; do folder=$(dirname "$folder"); done
  if [ ! -d "$folder" ] || [ ! -w "$folder" ] || [ ! -x "$folder" ]; then
    warn "cannot write in $folder (for $target); nothing was changed."
    return 1
  fi
}

# True when FILE (the file behind it) holds the text of NEW already.
holds_already() {  # holds_already FILE NEW
  set -- "$(file_behind "$1")" "$2"
  [ -f "$1" ] && cmp -s "$2" "$1"
}

# Puts the text of NEW in FILE (in the file behind it), in one rename,
# keeping its mode; or shows it. A file that holds that text already is
# not touched: no new modification time, nothing for a caller to report.
replace_file() {  # replace_file FILE NEW
  local target
  ! holds_already "$1" "$2" || return 0
  changed=true
  target=$(file_behind "$1")
  if $dry_run; then
    printf 'would write %s:\n' "$1"
    sed 's/^/    /' "$2"
    return 0
  fi
  keep_before "$1"
  mkdir -p "$(dirname "$target")"
  cp "$2" "$target.new.$$"
  if [ -e "$target" ]; then
    chmod "$(stat -c %a "$target")" "$target.new.$$"
  else
    chmod 644 "$target.new.$$"
  fi
  mv -f "$target.new.$$" "$target"
}

# The command that an autostart entry runs at login: this one, where it
# lies, in $autostart_command; refused when the entry could not name it
# plainly.
autostart_command() {
  autostart_command=$(readlink -f "$0")
  case $autostart_command in
    *[!A-Za-z0-9/._+-]*)
      warn "cannot name $autostart_command in an autostart entry."
      return 1 ;;
  esac
}

# An XDG autostart entry that runs $autostart_command with ARGUMENTS at
# each login; in the desktop named ONLY_IN alone, if named.
write_autostart() {  # write_autostart FILE COMMENT ARGUMENTS [ONLY_IN]
  {
    printf '[Desktop Entry]\nType=Application\nName=Touchscreen outputs\nComment=%s\n' "$2"
    printf 'Exec=%s %s\nNoDisplay=true\n' "$autostart_command" "$3"
    [ -z "${4:-}" ] || printf 'OnlyShowIn=%s;\n' "$4"
  } >"$work/autostart"
  replace_file "$1" "$work/autostart"
}

# replace_file for a file of the user's own, copied aside before its first
# change.
replace_users_file() {  # replace_users_file FILE NEW
  ! holds_already "$1" "$2" || return 0
  back_up_once "$1"
  replace_file "$1" "$2"
}

# One run at a time for a user: a second, started while the first waits
# for touches, would interleave its writes with the first's. The lock is
# the user's config folder itself (no file of its own to leave behind),
# held on descriptor 6 until exit. A desktop whose files are the machine's
# locks their folder instead.
lock_user_files() {
  local lock_folder
  # flock is util-linux's, on every Debian system; a bare busybox one may
  # lack it, and goes on unguarded.
  command -v flock >/dev/null 2>&1 || return 0
  lock_folder=$(desktop_lock_folder)
  mkdir -p "$lock_folder"
  exec 6<"$lock_folder"
  # A run just ending may take a moment to let go.
  flock -w 5 6 && return 0
  warn "another map-touchscreens is running for this user; wait until it ends, then run this again."
  return 1
}

# Fails, naming them, when commands are not installed.
need_commands() {  # need_commands WHAT COMMAND...
  local what missing command
  what=$1
  shift
  missing=""
  for command; do
    command -v "$command" >/dev/null 2>&1 || missing="$missing $command"
  done
  [ -z "$missing" ] && return 0
  warn "$what needs$missing, which is not installed."
  return 1
}

# A file of ours that DESKTOP reads only through a LINE in the user's
# CONFIG: says which line to add, unless a line there matches PATTERN (an
# extended regular expression); without a config, says to copy DEFAULT.
tell_to_load() {  # tell_to_load DESKTOP CONFIG PATTERN FILE LINE DEFAULT
  if [ -r "$2" ] && grep -Eq "$3" "$2"; then
    return 0
  fi
  {
    if [ -r "$2" ]; then
      echo "Your $1 config, $2, does not read $4."
    else
      echo "You have no $1 config of your own: copy $6 to $2."
    fi
    echo "For the mapping to last, add this line to it: $5"
  } >&2
}

# The text of a file this command keeps for itself: a header (HEADER, or
# the mapping's, after COMMENT, "#" unless given), the earlier lines that
# start with none of the lines of PREFIXES (those of devices mapped
# elsewhere, or not now), then the new LINES.
merge_own_file() {  # merge_own_file FILE PREFIXES LINES OUT [HEADER [COMMENT]]
  local header comment
  header=${5:-Touchscreens and their outputs, written by map-touchscreens.}
  comment=${6:-#}
  {
    printf '%s %s\n' "$comment" "$header"
    if [ -r "$1" ]; then
      awk -v header="$comment $header" -v ours="$comment Touchscreens and their outputs, written by map-touchscreens" '
        FILENAME == ARGV[1] { prefix[n++] = $0; next }
        $0 == header || index($0, ours) == 1 { next }
        { for (i = 0; i < n; i++) if (index($0, prefix[i]) == 1) next; print }' "$2" "$1"
    fi
    # A line for two devices (the touch and the pen of one panel, on one
    # port) goes in once.
    awk '!seen[$0]++' "$3"
  } >"$4"
}
