#!/bin/sh
# SPDX-License-Identifier: MIT
# Every map-touchscreens, name-touchscreens and touch_release_probe command
# shown in the README, docs/ and the manual pages (their examples, code
# lines and code spans) is one the program takes: map-touchscreens and
# name-touchscreens check it with their own argument parsing and stop
# there (TOUCH_RELEASE_PROBE_ARGUMENTS_ONLY); touch_release_probe, which
# has no options, gets device paths alone. So a renamed option cannot leave
# a stale example behind. Synopses (with [ ], | or ...) are not commands.
#   documented_commands_test.sh SOURCE_DIR
set -eu
top=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One candidate text per line: a markdown code line or code span, or a
# manual page's example line or quoted bold text, with groff's \- undone.
{
  for document in "$top/README.md" "$top"/docs/*.md; do
    awk -v doc="${document#"$top"/}" '
      /^    / { print doc "\t" substr($0, 5); next }
      { line = $0
        while (match(line, /`[^`]+`/)) {
          print doc "\t" substr(line, RSTART + 1, RLENGTH - 2)
          line = substr(line, RSTART + RLENGTH)
        } }' "$document"
  done
  for page in "$top"/man/*.1.in; do
    awk -v doc="${page#"$top"/}" '
      /^\.EX/ { example = 1; next }
      /^\.EE/ { example = 0; next }
      example { print doc "\t" $0; next }
      /^\.BR? "/ { split($0, part, "\""); print doc "\t" part[2] }' "$page" | sed 's/\\-/-/g'
  done
} >"$tmp/candidates"

checked=0
problems=""
while IFS="$(printf '\t')" read -r document text; do
  case $text in *"["* | *"..."* | *" | "*) continue ;; esac
  # A command line may hold several commands.
  printf '%s\n' "$text" | sed 's/&&/\n/g; s/;/\n/g; s/|/\n/g' >"$tmp/commands"
  while IFS= read -r command; do
    set -f
    # shellcheck disable=SC2086  # the words of the command
    set -- $command
    set +f
    # Prompts (first$, kiosk7#), sudo, timeout N, env and its variables.
    while [ $# -gt 0 ]; do
      case $1 in
        *'$' | *'#' | sudo | env | -i | *=*) shift ;;
        timeout) shift 2 ;;
        *) break ;;
      esac
    done
    [ $# -gt 0 ] || continue
    program=${1##*/}
    case $program in map-touchscreens | name-touchscreens | touch_release_probe) ;; *) continue ;; esac
    shift
    # Redirections are the shell's.
    for word; do
      shift
      case $word in '>'* | '<'* | 2'>'*) continue ;; esac
      set -- "$@" "$word"
    done
    checked=$((checked + 1))
    case $program in
      touch_release_probe)
        for word; do
          case $word in /* | */*) ;; *) problems="$problems
$document: '$command': $word is not a device path" ;; esac
        done ;;
      *)
        if ! said=$(TOUCH_RELEASE_PROBE_ARGUMENTS_ONLY=1 "$top/mapping/$program" "$@" 2>&1 </dev/null); then
          problems="$problems
$document: '$command': $said"
        fi ;;
    esac
  done <"$tmp/commands"
done <"$tmp/candidates"

echo "$checked documented commands checked"
[ "$checked" -ge 20 ] || { echo "too few commands found: the extraction is broken"; exit 1; }
if [ -n "$problems" ]; then
  printf 'Stale examples:%s\n' "$problems"
  exit 1
fi
