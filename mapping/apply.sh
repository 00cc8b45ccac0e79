# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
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
  if [ "$1" = - ]; then
    cat >"$work/applied"
  elif ! cat -- "$1" >"$work/applied" 2>/dev/null; then
    echo "map-touchscreens: cannot read $1." >&2
    return 1
  fi
  where=$1
  [ "$1" != - ] || where="standard input"
  # Blank lines and comments aside, each line is OUTPUT, NODE, KEY and
  # perhaps MATRIX: six plain decimals, as libinput reads them.
  awk -F '\t' -v where="$where" '
    /^[ \t]*(#|$)/ { next }
    (NF != 3 && NF != 4) || $1 == "" || $3 == "" {
      printf "map-touchscreens: %s, line %d: not OUTPUT<tab>NODE<tab>KEY[<tab>MATRIX], as map-touchscreens prints them.\n", where, NR
      exit 1 }
    function is_matrix(text,    n, i, number) {
      n = split(text, number, " ")
      if (n != 6 || text ~ /^ | $|  /) return 0
      for (i = 1; i <= 6; i++) if (number[i] !~ /^-?[0-9]+(\.[0-9]+)?$/) return 0
      return 1
    }
    NF == 4 && !is_matrix($4) {
      printf "map-touchscreens: %s, line %d: \"%s\" is not a calibration matrix (six plain decimals).\n", where, NR, $4; exit 1 }
    $1 !~ /^[A-Za-z0-9_.:+-]+$/ { printf "map-touchscreens: %s, line %d: \"%s\" is not an output name.\n", where, NR, $1; exit 1 }
    $3 == "-" { printf "map-touchscreens: %s, line %d: %s had no stable key to find it by; map it with a walk.\n", where, NR, $2; exit 1 }
    $1 in output_line { printf "map-touchscreens: %s, line %d: output %s is on line %d too.\n", where, NR, $1, output_line[$1]; exit 1 }
    $3 in key_line { printf "map-touchscreens: %s, line %d: the device %s is on line %d too.\n", where, NR, $3, key_line[$3]; exit 1 }
    { output_line[$1] = NR; key_line[$3] = NR; print NR "\t" $1 "\t" $3 "\t" $4 }
  ' "$work/applied" >"$work/lines" 2>&1 || { cat "$work/lines" >&2; return 1; }
  [ -s "$work/lines" ] || { echo "map-touchscreens: $where holds no mapping." >&2; return 1; }
  : >"$work/plan"
  devices=""
  while IFS="$(printf '\t')" read -r line output key matrix; do
    node=$(device_with_stable_key "$key")
    if [ -z "$node" ]; then
      echo "map-touchscreens: $where, line $line: no attached device has the key $key." >&2
      return 1
    fi
    case " $devices " in
      *" $node "*)
        echo "map-touchscreens: $where, line $line: $node is on an earlier line too, by another key." >&2
        return 1 ;;
    esac
    devices="$devices $node"
    printf '%s\t%s\t%s\n' "$line" "$output" "$node" >>"$work/plan"
    [ -z "$matrix" ] || printf '%s\t%s\t%s\n' "$output" "$node" "$matrix" >>"$work/matrices"
  done <"$work/lines"
}

# Fails, naming the line, when the desktop lacks an output of the plan.
check_applied_outputs() {  # check_applied_outputs AVAILABLE
  while IFS="$(printf '\t')" read -r line output node; do
    printf '%s\n' "$1" | grep -qxF "$output" && continue
    echo "map-touchscreens: $where, line $line: $desktop has no output $output; it has: $(printf '%s' "$1" | tr '\n' ' ')" >&2
    return 1
  done <"$work/plan"
  cut -f 2,3 "$work/plan" >"$work/plan.applied"
  mv "$work/plan.applied" "$work/plan"
}
