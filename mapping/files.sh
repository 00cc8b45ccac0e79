# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# Changing the user's files and settings, or, with --dry-run, saying what
# would change. Every change goes through here, after every check has
# passed, so that an error changes nothing.

dry_run=false

# Quotes a word for the shell, for showing commands.
shell_quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

# Runs a command, or shows it.
run_change() {
  if $dry_run; then
    printf 'would run:'
    for word; do printf ' %s' "$(shell_quote "$word")"; done
    printf '\n'
    return 0
  fi
  "$@"
}

# Copies a user's file aside before its first change by this command, so
# that the user's own version is kept; later runs keep that first copy.
back_up_once() {  # back_up_once FILE
  [ -e "$1" ] && [ ! -e "$1.before-map-touchscreens" ] || return 0
  run_change cp -p "$1" "$1.before-map-touchscreens"
}

# Puts the text of NEW in FILE, in one rename, keeping FILE's mode; or
# shows it.
replace_file() {  # replace_file FILE NEW
  if $dry_run; then
    printf 'would write %s:\n' "$1"
    sed 's/^/    /' "$2"
    return 0
  fi
  mkdir -p "$(dirname "$1")"
  cp "$2" "$1.new.$$"
  if [ -e "$1" ]; then
    chmod "$(stat -c %a "$1")" "$1.new.$$"
  else
    chmod 644 "$1.new.$$"
  fi
  mv -f "$1.new.$$" "$1"
}

# Fails, naming them, when commands are not installed.
need_commands() {  # need_commands WHAT COMMAND...
  what=$1
  shift
  missing=""
  for command; do
    command -v "$command" >/dev/null 2>&1 || missing="$missing $command"
  done
  [ -z "$missing" ] && return 0
  echo "map-touchscreens: $what needs$missing, which is not installed." >&2
  return 1
}

# The text of a file this command keeps for itself: a header, the earlier
# lines that start with none of the lines of PREFIXES (those of devices
# mapped elsewhere, or not now), then the new LINES.
merge_own_file() {  # merge_own_file FILE PREFIXES LINES OUT
  {
    echo "# Touchscreens and their outputs, written by map-touchscreens."
    if [ -r "$1" ]; then
      awk 'FILENAME == ARGV[1] { prefix[n++] = $0; next }
        /^# Touchscreens and their outputs, written by map-touchscreens/ { next }
        { for (i = 0; i < n; i++) if (index($0, prefix[i]) == 1) next; print }' "$2" "$1"
    fi
    cat "$3"
  } >"$4"
}
