# shellcheck shell=sh disable=SC2034,SC2154  # variables shared with map-touchscreens
# SPDX-License-Identifier: MIT
# Aliases: for panels that look the same to a desktop (one name, or one
# vendor:product), a clone per port with a name and product id of its own
# (touchscreen-alias, run by systemd as touchscreen-alias@N, started by a
# udev rule on the port). The rule hides the physical panel from libinput
# (LIBINPUT_IGNORE_DEVICE, read by libinput's evdev_device_create) and
# gives the clone the panel's ID_PATH, so that rules by port reach it.

alias_rules=/etc/udev/rules.d/61-touchscreen-aliases.rules
alias_configs=/etc/touch-release-probe/aliases
alias_program=$here/../libexec/touch-release-probe/touchscreen-alias

# A short, readable form of a port for people: its last two parts, e.g.
# "usb 0:2:1.0" for pci-0000:00:14.0-usb-0:2:1.0.
short_port() {
  printf '%s\n' "$1" | awk -F - '{ print (NF >= 2 ? $(NF - 1) " " $NF : $NF) }'
}

# The alias's name: the panel's, without what a service's environment file
# could read otherwise, with the short port after it, within the kernel's
# 79 bytes.
alias_name() {  # alias_name NAME PORT
  local suffix clean
  suffix=" ($(short_port "$2"))"
  clean=$(printf '%s' "$1" | tr -c '[:alnum:] _.,:()+/-' _)
  printf '%s%s\n' "$(printf '%s' "$clean" | cut -b "1-$((79 - ${#suffix}))")" "$suffix"
}

# A product id for the alias on PORT, stable per port: the port's CRC
# (cksum), to 16 bits, moved on while it is taken by a device attached or
# an alias already chosen (listed in TAKEN).
alias_product() {  # alias_product PORT TAKEN
  local product
  product=$(printf '%s' "$1" | cksum | awk '{ printf "%04x", $1 % 65536 }')
  while printf '%s\n' "$2" | grep -qx "$product"; do
    product=$(printf '%04x' $(((0x$product + 1) % 65536)))
  done
  printf '%s\n' "$product"
}

aliases_remove() {
  command -v systemctl >/dev/null 2>&1 && systemctl stop 'touchscreen-alias@*.service' 2>/dev/null
  rm -f "$alias_rules"
  rm -rf "$alias_configs"
  udevadm control --reload
  udevadm trigger --action=change --subsystem-match=input
  udevadm settle
}

# Sets up an alias for every device of a panel (its touch screen, its pen),
# or every named device, that another one looks the same as, to some
# desktop; prints a line per alias: port key, alias node, alias name.
tell_apart() {  # tell_apart UNDO DEVICE...
  local undo nodes node twins taken number port kind panel link product name i device_vendor device_product device_name
  undo=$1
  shift
  [ "$(id -u)" -eq 0 ] || die 1 "--tell-apart writes udev rules and starts services: run it as root."
  need_commands --tell-apart udevadm systemctl || exit 1
  [ -x "$alias_program" ] || die 1 "$alias_program is missing."
  aliases_remove
  $undo && return 0

  nodes=$*
  if [ -z "$nodes" ]; then
    for node in "$dev_root"/input/event*; do
      if [ -e "$node" ] && is_panel_device "$node" && [ -z "$(alias_port "$node")" ]; then
        nodes="$nodes $node"
      fi
    done
  fi
  : >"$work/panels"
  # Names in hex: one may hold a tab or a newline.
  for node in $nodes; do
    read_device_info "$node" || exit 1
    printf '%s\t%s:%s\t%s\n' "$node" "$device_vendor" "$device_product" \
      "$(printf '%s' "$device_name" | in_hex)" >>"$work/panels"
  done
  # Those that share a name or a vendor:product with another.
  twins=$(awk -F '\t' '{ node[NR] = $1; ids[NR] = $2; name[NR] = $3; n_ids[$2]++; n_name[$3]++ }
    END { for (i = 1; i <= NR; i++) if (n_ids[ids[i]] > 1 || n_name[name[i]] > 1) print node[i] }' "$work/panels")
  [ -n "$twins" ] || { warn "no two touchscreens look the same; no alias made."; return 0; }

  taken=$(cat "$sysfs_root"/class/input/input*/id/product 2>/dev/null || :)
  number=0
  : >"$work/rules"
  : >"$work/ports"
  for node in $twins; do
    port=$(device_port "$node")
    link=$(stable_key "$node")
    case $port in
      "") die 1 "$node has no port (no ID_PATH), so its alias could not be found again." ;;
      *) is_plain_name "$port" || die 1 "$node's port '$(shown "$port")' cannot go into a udev rule." ;;
    esac
    case $link in /*) ;; *) die 1 "$node has no /dev/input/by-path/ link to start its alias by." ;; esac
    # A HID panel's touch and pen share a port: udev tells them by kind.
    kind=ID_INPUT_TOUCHSCREEN
    ! is_pen "$node" || kind=ID_INPUT_TABLET
    awk -v port="$port" -v kind="$kind" '$1 == port && $2 == kind { found = 1 } END { exit !found }' "$work/ports" &&
      die 1 "$node shares its port $port with another panel."
    printf '%s %s %s\n' "$port" "$kind" "$node" >>"$work/ports"
    read_device_info "$node"
    number=$((number + 1))
    product=$(alias_product "$port" "$taken")
    taken=$(printf '%s\n%s' "$taken" "$product")
    name=$(alias_name "$device_name" "$port")
    mkdir -p "$alias_configs"
    printf 'DEVICE=%s\nNAME="%s"\nPRODUCT=%s\nPORT=%s\n' "$link" "$name" "$product" "$port" >"$alias_configs/$number.conf"
    cat >>"$work/rules" <<EOF
ACTION!="remove", SUBSYSTEM=="input", KERNEL=="event*", ENV{ID_PATH}=="$port", ENV{$kind}=="1", ATTRS{phys}!="touchscreen-alias:*", ENV{LIBINPUT_IGNORE_DEVICE}="1", ENV{TOUCHSCREEN_ALIAS}="$number", TAG+="systemd", ENV{SYSTEMD_WANTS}+="touchscreen-alias@$number.service"
ACTION!="remove", SUBSYSTEM=="input", KERNEL=="event*", ATTRS{phys}=="touchscreen-alias:$port", ENV{ID_PATH}="$port"
EOF
  done
  {
    echo "# Touch panel aliases, written by map-touchscreens --tell-apart; --tell-apart --undo removes them."
    awk '!seen[$0]++' "$work/rules"
  } >"$alias_rules"
  udevadm control --reload
  udevadm trigger --action=change --subsystem-match=input
  udevadm settle
  i=1
  while [ $i -le $number ]; do
    systemctl start "touchscreen-alias@$i.service" || die 1 "touchscreen-alias@$i did not start; see journalctl -u touchscreen-alias@$i."
    i=$((i + 1))
  done
  while read -r port kind panel; do
    node=""
    for _ in $(seq 100); do
      node=$(alias_on_port "$port" "$panel")
      [ -n "$node" ] && break
      sleep 0.1
    done
    [ -n "$node" ] || die 1 "the alias of $port did not appear."
    udevadm settle
    printf '%s\t%s\t%s\n' "$(stable_key "$node")" "$node" "$(cat "$(device_sysfs "$node")/name")"
  done <"$work/ports"
}

# The number of an alias's service (its panel's TOUCHSCREEN_ALIAS), or
# nothing for a device that is no alias.
alias_number() {  # alias_number NODE
  local panel
  panel=$(aliased_device "$1")
  [ -z "$panel" ] || device_property "$panel" TOUCHSCREEN_ALIAS
}
