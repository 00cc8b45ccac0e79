# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# labwc: one <touch><deviceName>NAME</deviceName><mapToOutput>OUTPUT
# </mapToOutput></touch> per device in ~/.config/labwc/rc.xml, edited with
# xmlstarlet so that the rest of the user's file stays as it is; applied at
# once with `labwc --reconfigure`. labwc matches deviceName to the device's
# name, ignoring case. Names are written as elements: labwc 0.20 turns
# attributes into elements by handing their text to libxml2 as markup
# again, so that a name with "&" in an attribute comes out mangled
# (src/common/xml.c, create_attribute_tree); 0.8 reads elements as it
# reads attributes.

desktop_session_names="labwc"
desktop_key_kind="name"
desktop_tells_ports_apart=false
desktop_calibration_in_udev=false
labwc_rc=$config_home/labwc/rc.xml

desktop_key() {
  local device_vendor device_product device_name
  read_device_info "$1" || return 1
  # XML 1.0 has no way to write most control bytes at all, nor anything
  # but Unicode; and labwc takes a touch entry whose name is blank for the
  # default of every touch device (src/config/rcxml.c skips a blank text).
  check_name_writable_in "$1" "$device_name" rc.xml || return 1
  if ! is_utf8 "$device_name"; then
    warn "$1 has a name that is not UTF-8 ('$(shown "$device_name")'), which rc.xml cannot hold."
    return 1
  fi
  case $device_name in
    *"$(printf '\357\277\276')"* | *"$(printf '\357\277\277')"*)
      warn "$1 has a name that rc.xml cannot hold ('$(shown "$device_name")')."
      return 1 ;;
  esac
  case $device_name in
    *[![:space:]]*) ;;
    *) warn "$1 has a blank name, which labwc takes for every touch device."; return 1 ;;
  esac
  printf '%s' "$device_name" | LC_ALL=C tr '[:upper:]' '[:lower:]'
}

# labwc maps pens all together, by <tablet mapToOutput>, not one by one.
desktop_check_device() {
  is_pen "$1" || return 0
  warn "$1 is a pen; labwc maps every pen to the one output of <tablet mapToOutput=\"...\"/> in rc.xml, not each to its own."
  return 1
}

labwc_running() { [ -n "${LABWC_PID:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; }

desktop_check_tools() {
  need_commands labwc xmlstarlet || return 1
  ! labwc_running || need_commands "labwc's running session" wlr-randr || return 1
  [ -e "$labwc_rc" ] || return 0
  if [ ! -r "$labwc_rc" ] || ! xmlstarlet val -q -w "$labwc_rc"; then
    warn "cannot read $labwc_rc as XML; fix it, or move it aside."
    return 1
  fi
}

desktop_outputs() {
  if labwc_running; then
    wlr_randr_outputs enabled
  else
    drm_connected_connectors
  fi
}


# An XPath literal for any text: concat() around the single quotes.
xpath_literal() {
  case $1 in
    *"'"*) printf 'concat(%s)' "$(printf '%s' "$1" | sed "s/'/', \"'\", '/g; s/^/'/; s/\$/'/")" ;;
    *) printf "'%s'" "$1" ;;
  esac
}

# An XPath test: labwc's setting NAME of the node, as an attribute or as an
# element, is VALUE, ignoring case as labwc does.
labwc_setting_is() {  # labwc_setting_is NAME VALUE
  local case_free literal
  case_free="'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'"
  literal=$(xpath_literal "$2")
  printf "translate(@%s, %s) = %s or translate(*[local-name()='%s'], %s) = %s" \
    "$1" "$case_free" "$literal" "$1" "$case_free" "$literal"
}

# The files a run writes.
desktop_files() { printf '%s\n' "$labwc_rc"; }

# The user's rc.xml, or an empty one, as COPY to edit.
labwc_copy_rc() {  # labwc_copy_rc COPY
  if [ -e "$labwc_rc" ]; then
    cp "$labwc_rc" "$1"
  else
    printf '<?xml version="1.0"?>\n<labwc_config>\n</labwc_config>\n' >"$1"
  fi
}

desktop_write() {  # desktop_write PLAN
  local new output node match device_vendor device_product device_name
  new=$work/rc.xml
  labwc_copy_rc "$new"
  while IFS="$(printf '\t')" read -r output node; do
    read_device_info "$node"
    # Every entry for the device goes, in either form: labwc 0.8.3 takes
    # the first that matches, 0.20.2 the last.
    match="/*/*[local-name()='touch'][$(labwc_setting_is deviceName "$(desktop_key "$node")")]"
    xmlstarlet ed -P \
      -d "$match/preceding-sibling::node()[1][self::text()]" -d "$match" \
      -s '/*' -t text -n indent -v '  ' \
      -s '/*' -t elem -n map-touchscreens-new \
      -s '//map-touchscreens-new' -t elem -n deviceName \
      -s '//map-touchscreens-new/deviceName' -t text -n name -v "$device_name" \
      -s '//map-touchscreens-new' -t elem -n mapToOutput \
      -s '//map-touchscreens-new/mapToOutput' -t text -n name -v "$output" \
      -r '//map-touchscreens-new' -v touch \
      -s '/*' -t text -n newline -v "$newline" "$new" >"$new.next"
    mv "$new.next" "$new"
  done <"$1"
  replace_users_file "$labwc_rc" "$new"
  ! labwc_running || run_change labwc --reconfigure
}

# labwc applies an output's transform after the matrix of a device mapped
# to it (wlroots); wlr-randr names it as wl_output does.
desktop_output_transform() {  # desktop_output_transform OUTPUT
  labwc_running || { echo 0; return; }
  wlr_randr_transform "$1"
}

# The matrix goes into the device's own libinput category,
# <libinput><device><category>NAME</category><calibrationMatrix>, the last one of
# that name (labwc takes the last; names ignore case). A device's own
# category replaces the touch one for it, so a new one starts as a copy of
# the user's <device category="touch"> (or "default") settings, and is
# marked as ours, to be removed whole with its matrix.
desktop_write_calibration() {  # desktop_write_calibration MATRICES
  local new devices_at point output node matrix key named value last device_vendor device_product device_name
  new=$work/rc.xml
  labwc_copy_rc "$new"
  devices_at="/*/*[local-name()='libinput']/*[local-name()='device']"
  # labwc reads the numbers with strtof in the session's locale.
  point=$(locale decimal_point 2>/dev/null) || point=.
  [ -n "$point" ] || point=.
  while IFS="$(printf '\t')" read -r output node matrix; do
    key=$(desktop_key "$node") || return 1
    case $key in
      default | touch | touchpad | non-touch)
        warn "$node is named '$(shown "$key")', which labwc takes for a kind of device, not a name; no calibration kept."
        return 1 ;;
    esac
    read_device_info "$node"
    named="${devices_at}[$(labwc_setting_is category "$key")]"
    if [ -z "$matrix" ] || is_identity "$matrix"; then
      xmlstarlet ed -P \
        -d "${named}[@writtenBy = 'map-touchscreens']/preceding-sibling::node()[1][self::text()]" \
        -d "${named}[@writtenBy = 'map-touchscreens']" \
        -d "$named/*[local-name()='calibrationMatrix']/preceding-sibling::node()[1][self::text()]" \
        -d "$named/*[local-name()='calibrationMatrix']" "$new" >"$new.next"
      mv "$new.next" "$new"
      continue
    fi
    value=$(matrix_spelled "$matrix" ' ' "$point")
    if [ "$(xmlstarlet sel -t -v "count($named)" "$new")" -gt 0 ]; then
      last="($named)[last()]"
      xmlstarlet ed -P -d "$last/*[local-name()='calibrationMatrix']/preceding-sibling::node()[1][self::text()]" \
        -d "$last/*[local-name()='calibrationMatrix']" "$new" >"$new.next"
      mv "$new.next" "$new"
      # After its last setting, or in it when it has none.
      if [ "$(xmlstarlet sel -t -v "count($last/*)" "$new")" -gt 0 ]; then
        set -- -a "($last/*)[last()]"
      else
        set -- -s "$last"
      fi
      xmlstarlet ed -P "$@" -t elem -n map-touchscreens-new -v "$value" \
        -i '//map-touchscreens-new' -t text -n indent -v "$newline      " \
        -r '//map-touchscreens-new' -v calibrationMatrix "$new" >"$new.next"
      mv "$new.next" "$new"
      continue
    fi
    labwc_new_category "$new" "$device_name" "$value"
  done <"$1"
  ! holds_already "$labwc_rc" "$new" || return 0
  replace_users_file "$labwc_rc" "$new"
  ! labwc_running || run_change labwc --reconfigure
}

# Adds <device writtenBy="map-touchscreens"><category>NAME</category> at the end of
# <libinput> (made if missing), holding copies of the settings of the last
# touch category, else of the last default one, and the matrix.
labwc_new_category() {  # labwc_new_category FILE NAME MATRIX
  local touch_kind default_kind settings libinput setting text file value
  touch_kind="${devices_at}[$(labwc_setting_is category touch)]"
  default_kind="${devices_at}[not(@category | *[local-name()='category']) or @category = '' or *[local-name()='category'] = '' or $(labwc_setting_is category default)]"
  # xmlstarlet fails where nothing matches: a file with no such settings.
  settings=$(xmlstarlet sel -t -m "($touch_kind)[last()]/*" -v 'local-name()' -o '	' -v . -n "$1") || settings=""
  [ -n "$settings" ] ||
    settings=$(xmlstarlet sel -t -m "($default_kind)[last()]/*" -v 'local-name()' -o '	' -v . -n "$1") || settings=""
  if [ "$(xmlstarlet sel -t -v "count(/*/*[local-name()='libinput'])" "$1")" -eq 0 ]; then
    xmlstarlet ed -P -s '/*' -t text -n indent -v '  ' -s '/*' -t elem -n libinput -v '' \
      -s '/*' -t text -n newline -v "$newline" "$1" >"$1.next"
    mv "$1.next" "$1"
  fi
  libinput="(/*/*[local-name()='libinput'])[last()]"
  set -- "$1" "$2" "$3" -d "$libinput/node()[last()][self::text()]" \
    -s "$libinput" -t text -n indent -v "$newline    " \
    -s "$libinput" -t elem -n map-touchscreens-new \
    -i '//map-touchscreens-new' -t attr -n writtenBy -v map-touchscreens \
    -s '//map-touchscreens-new' -t text -n indent -v "$newline      " \
    -s '//map-touchscreens-new' -t elem -n category \
    -s '//map-touchscreens-new/category' -t text -n name -v "$2"
  while IFS="$(printf '\t')" read -r setting text; do
    case $setting in "" | category | calibrationMatrix) continue ;; esac
    set -- "$@" -s '//map-touchscreens-new' -t text -n indent -v "$newline      " \
      -s '//map-touchscreens-new' -t elem -n "$setting" \
      -s "//map-touchscreens-new/*[last()]" -t text -n value -v "$text"
  done <<EOF_SETTINGS
$settings
EOF_SETTINGS
  file=$1
  value=$3
  shift 3
  xmlstarlet ed -P "$@" \
    -s '//map-touchscreens-new' -t text -n indent -v "$newline      " \
    -s '//map-touchscreens-new' -t elem -n calibrationMatrix -v "$value" \
    -s '//map-touchscreens-new' -t text -n indent -v "$newline    " \
    -r '//map-touchscreens-new' -v device \
    -s "$libinput" -t text -n newline -v "$newline  " "$file" >"$file.next"
  mv "$file.next" "$file"
}

# labwc 0.8.3 takes the first <touch> of the device's name, without regard
# to case, else the first without a name (src/config/touch.c).
desktop_kept() {  # desktop_kept NODE
  local key touches output
  [ -r "$labwc_rc" ] || return 0
  key=$(desktop_key "$1" 2>/dev/null) || return 0
  touches="/*/*[local-name()='touch']"
  output=$(xmlstarlet sel -t -m "(${touches}[$(labwc_setting_is deviceName "$key")])[1]" \
    -v "@mapToOutput" -v "*[local-name()='mapToOutput']" "$labwc_rc" 2>/dev/null) || output=""
  [ -n "$output" ] || output=$(xmlstarlet sel -t -m "(${touches}[not(@deviceName | *[local-name()='deviceName'])])[1]" \
    -v "@mapToOutput" -v "*[local-name()='mapToOutput']" "$labwc_rc" 2>/dev/null) || output=""
  [ -z "$output" ] || printf '%s\tfile:%s\n' "$output" "$labwc_rc"
}

# The last <libinput><device> of the device's name, else the last one of
# the kind touch, sets its matrix (src/seat.c, get_category); without one
# there, libinput's default (udev's) holds.
desktop_kept_calibration() {  # desktop_kept_calibration NODE
  local key devices_at named matrix point
  key=$(desktop_key "$1" 2>/dev/null) || return 0
  if [ -r "$labwc_rc" ]; then
    devices_at="/*/*[local-name()='libinput']/*[local-name()='device']"
    named="${devices_at}[$(labwc_setting_is category "$key")]"
    [ "$(xmlstarlet sel -t -v "count($named)" "$labwc_rc" 2>/dev/null)" != 0 ] ||
      named="${devices_at}[$(labwc_setting_is category touch)]"
    if [ "$(xmlstarlet sel -t -v "count(($named)[last()]/*[local-name()='calibrationMatrix'])" "$labwc_rc" 2>/dev/null)" != 0 ]; then
      matrix=$(xmlstarlet sel -t -v "(($named)[last()]/*[local-name()='calibrationMatrix'])[last()]" "$labwc_rc" 2>/dev/null) ||
        matrix=""
      # Spelled in the session's locale, as labwc reads it.
      point=$(locale decimal_point 2>/dev/null) || point=.
      printf '%s\tfile:%s\n' "$(matrix_unspelled "$matrix" "${point:-.}")" "$labwc_rc"
      return 0
    fi
  fi
  udev_kept_calibration "$1"
}

# labwc reads rc.xml again, whole.
desktop_apply_restored() {  # desktop_apply_restored DEVICES
  ! labwc_running || run_change labwc --reconfigure
}
