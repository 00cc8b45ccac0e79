# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# labwc: one <touch deviceName="NAME" mapToOutput="OUTPUT"/> per device in
# ~/.config/labwc/rc.xml, edited with xmlstarlet so that the rest of the
# user's file stays as it is; applied at once with `labwc --reconfigure`.
# labwc matches deviceName to the device's name, ignoring case.

desktop_key_kind="name"
labwc_rc=$config_home/labwc/rc.xml

desktop_key() {
  read_device_info "$1" || return 1
  # XML 1.0 has no way to write these at all.
  check_name_writable_in "$1" rc.xml || return 1
  printf '%s' "$device_name" | LC_ALL=C tr '[:upper:]' '[:lower:]'
}

# labwc maps pens all together, by <tablet mapToOutput>, not one by one.
desktop_check_device() {
  is_pen "$1" || return 0
  echo "map-touchscreens: $1 is a pen; labwc maps every pen to the one output of <tablet mapToOutput=\"...\"/> in rc.xml, not each to its own." >&2
  return 1
}

labwc_running() { [ -n "${LABWC_PID:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; }

desktop_check_tools() {
  need_commands labwc xmlstarlet || return 1
  ! labwc_running || need_commands "labwc's running session" wlr-randr || return 1
  [ -e "$labwc_rc" ] || return 0
  if [ ! -r "$labwc_rc" ] || ! xmlstarlet val -q -w "$labwc_rc"; then
    echo "map-touchscreens: cannot read $labwc_rc as XML; fix it, or move it aside." >&2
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

# The files a run writes.
desktop_files() { printf '%s\n' "$labwc_rc"; }

desktop_write() {  # desktop_write PLAN
  new=$work/rc.xml
  if [ -e "$labwc_rc" ]; then
    cp "$labwc_rc" "$new"
  else
    printf '<?xml version="1.0"?>\n<labwc_config>\n</labwc_config>\n' >"$new"
  fi
  lower=ABCDEFGHIJKLMNOPQRSTUVWXYZ
  newline='
'
  while IFS="$(printf '\t')" read -r output node; do
    read_device_info "$node"
    match="/*/*[local-name()='touch'][translate(@deviceName, '$lower', 'abcdefghijklmnopqrstuvwxyz') = $(xpath_literal "$(desktop_key "$node")")]"
    xmlstarlet ed -P \
      -d "$match/preceding-sibling::node()[1][self::text()]" -d "$match" \
      -s '/*' -t text -n indent -v '  ' \
      -s '/*' -t elem -n map-touchscreens-new \
      -i '//map-touchscreens-new' -t attr -n deviceName -v "$device_name" \
      -i '//map-touchscreens-new' -t attr -n mapToOutput -v "$output" \
      -r '//map-touchscreens-new' -v touch \
      -s '/*' -t text -n newline -v "$newline" "$new" >"$new.next"
    mv "$new.next" "$new"
  done <"$1"
  replace_users_file "$labwc_rc" "$new"
  ! labwc_running || run_change labwc --reconfigure
}
