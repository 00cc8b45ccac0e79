# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# map-touchscreens --apply: a mapping that an earlier run printed (output,
# device node, stable key, and after --calibrate the matrix; tab-separated),
# made again without a walk, on
# this machine or on one built alike: each device is found by its stable
# key (its port), the node is only a hint. Every line is checked before
# anything is written.

# Reads FILE ("-": standard input) into $work/plan (output, node) and sets
# $devices; fails, naming the line, on the first line that cannot be made.
read_applied_plan() {  # read_applied_plan FILE
  local line output key matrix node hardware first
  if [ "$1" = - ]; then
    cat >"$work/applied"
  elif ! cat -- "$1" >"$work/applied" 2>/dev/null; then
    warn "cannot read $(shown "$1")."
    return 1
  fi
  applied_where=$(shown "$1")
  # Run for another user by root, the lines of root's file come on
  # standard input, named here.
  [ "$1" != - ] || applied_where=$(shown "${TOUCH_RELEASE_PROBE_APPLIED_FILE:-standard input}")
  # Blank lines and comments aside, each line is OUTPUT, NODE, KEY and
  # perhaps MATRIX, each checked before anything is written; a line may
  # end in CR LF. What an error shows of a line is made safe to show.
  : >"$work/lines"
  program=$program where=$applied_where by_path=$dev_root/input/by-path/ plain=$plain_name_characters most=$plain_name_most \
    lines=$work/lines LC_ALL=C awk -F '\t' "$text_awk$matrix_awk"'
    BEGIN { where = ENVIRON["where"]; by_path = ENVIRON["by_path"]; plain = ENVIRON["plain"]; most = ENVIRON["most"] }
    function refuse(why) {
      printf "%s: %s, line %d: %s\n", ENVIRON["program"], where, NR, why
      exit 1
    }
    function is_plain(text) { return text ~ ("^[" plain "]+$") && length(text) <= most }
    # A udev ID_PATH, or a link right under /dev/input/by-path/.
    function is_key(text,    link) {
      if (is_plain(text)) return 1
      link = substr(text, length(by_path) + 1)
      return index(text, by_path) == 1 && link != "." && link != ".." && is_plain(link)
    }
    { sub(/\r$/, "") }
    /^[ \t]*(#|$)/ { next }
    (NF != 3 && NF != 4) || $1 == "" || $3 == "" {
      refuse("not OUTPUT<tab>NODE<tab>KEY[<tab>MATRIX], as map-touchscreens prints them.") }
    !is_plain($1) { refuse("\"" shown($1) "\" is not an output name (up to " most " letters, digits, _ . : + -).") }
    $2 == "" || $2 ~ /[[:cntrl:]]/ || length($2) > 4096 { refuse("\"" shown($2) "\" is not a device node.") }
    $3 == "-" { refuse(shown($2) " had no stable key to find it by; map it with a walk.") }
    !is_key($3) { refuse("\"" shown($3) "\" is not a device key (a link in " by_path " or a udev ID_PATH).") }
    NF == 4 && !is_matrix($4) {
      refuse("\"" shown($4) "\" is not a calibration matrix (six plain decimals, each between -1000 and 1000).") }
    $3 in key_line { refuse("the device " $3 " is on line " key_line[$3] " too.") }
    { key_line[$3] = NR; print NR "\t" $1 "\t" $3 "\t" $4 >ENVIRON["lines"] }
  ' "$work/applied" >&2 || return 1
  [ -s "$work/lines" ] || { warn "$applied_where holds no mapping."; return 1; }
  : >"$work/plan"
  devices=""
  while IFS="$(printf '\t')" read -r line output key matrix; do
    node=$(device_with_stable_key "$key")
    if [ -z "$node" ]; then
      warn "$applied_where, line $line: no attached touch device has the key $key."
      return 1
    fi
    case " $devices " in
      *" $node "*)
        warn "$applied_where, line $line: $node is on an earlier line too, by another key."
        return 1 ;;
    esac
    # An output takes the devices of one panel (its touch and its pen).
    hardware=$(panel_hardware "$node")
    first=$(awk -F '\t' -v output="$output" -v hardware="$hardware" '
      $2 == output { if (first == "") first = $1; if (hardware == "" || $4 != hardware) clash = 1 }
      END { if (clash) print first }' "$work/plan")
    if [ -n "$first" ]; then
      warn "$applied_where, line $line: output $output is on line $first too, with a device of another panel."
      return 1
    fi
    devices="$devices $node"
    printf '%s\t%s\t%s\t%s\n' "$line" "$output" "$node" "$hardware" >>"$work/plan"
    [ -z "$matrix" ] || printf '%s\t%s\t%s\n' "$output" "$node" "$matrix" >>"$work/matrices"
  done <"$work/lines"
}

# Fails, naming the line, when the desktop lacks an output of the plan.
check_applied_outputs() {  # check_applied_outputs AVAILABLE
  local line output node hardware
  while IFS="$(printf '\t')" read -r line output node hardware; do
    printf '%s\n' "$1" | grep -qxF "$output" && continue
    warn "$applied_where, line $line: $desktop has no output $output; it has: $(shown "$(printf '%s' "$1" | tr '\n' ' ')")"
    return 1
  done <"$work/plan"
  cut -f 2,3 "$work/plan" >"$work/plan.applied"
  mv "$work/plan.applied" "$work/plan"
}
