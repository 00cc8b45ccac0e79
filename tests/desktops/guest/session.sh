# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# A login session as a display manager makes one: the user's display
# server, run by systemd on tty1 through PAM, so that logind gives it the
# seat and the user's bus runs; and the user's commands inside it.

cat >/etc/pam.d/rig-session <<'EOF'
auth required pam_permit.so
account required pam_permit.so
session required pam_unix.so
session required pam_systemd.so
EOF
session_bus=unix:path=$user_runtime/bus

start_session() {  # start_session DESKTOP COMMAND...
  session_desktop=$1
  shift
  cat >/run/systemd/system/rig-session.service <<EOF
[Service]
User=tester
PAMName=rig-session
TTYPath=/dev/tty1
StandardInput=tty-fail
StandardOutput=append:/tmp/session.log
StandardError=inherit
Environment=XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=$session_desktop XDG_SEAT=seat0 XDG_VTNR=1
Environment=DBUS_SESSION_BUS_ADDRESS=$session_bus KWIN_COMPOSE=Q
ExecStart=$*
EOF
  systemctl daemon-reload
  systemctl start rig-session.service
  note "session $session_desktop started"
}
stop_session() { systemctl stop rig-session.service; }

in_session() {
  as_user env DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 \
    XDG_CURRENT_DESKTOP="$session_desktop" XDG_SESSION_TYPE=wayland "$@"
}

# Waits until NAME is on the session's bus, for up to 180 s.
wait_for_name() {  # wait_for_name NAME
  for _ in $(seq 1800); do
    in_session busctl --user status "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Waits, for up to 60 s, until COMMAND prints EXPECTED; fails the scenario,
# saying what it printed, if not.
expect_output() {  # expect_output SCENARIO EXPECTED COMMAND...
  scenario_name=$1
  expected=$2
  shift 2
  for _ in $(seq 120); do
    printed=$("$@" 2>&1)
    [ "$printed" = "$expected" ] && return 0
    sleep 0.5
  done
  fail "$scenario_name" "$* gave '$printed', not '$expected'"
  return 1
}

# Runs map-touchscreens in the session, lifting a finger from the panel
# that WANTED gives each output it asks for ("OUTPUT=N ...").
map_in_session() {  # map_in_session WANTED ARGS...
  wanted=$1
  shift
  map_as_user "$wanted" DBUS_SESSION_BUS_ADDRESS="$session_bus" WAYLAND_DISPLAY=wayland-0 \
    XDG_CURRENT_DESKTOP="$session_desktop" XDG_SESSION_TYPE=wayland -- "$@"
}

# The event node of panel N (PCI slot 0x1N) or of the pen on USB port N.
panel_node() {  # panel_node N
  for event in /sys/class/input/event*; do
    case $(readlink -f "$event") in
      */0000:00:1"$1".0/*) echo "/dev/input/${event##*/}" ;;
    esac
  done
}
pen_node() {  # pen_node PORT
  for event in /sys/class/input/event*; do
    [ "$(cat "$event/device/name")" = "Wacom Penpartner Pen" ] || continue
    case $(cat "$event/device/phys") in *"-$1/input0") echo "/dev/input/${event##*/}" ;; esac
  done
}

# Asks the host to unplug qemu's panel N, and waits, up to 30 s, until the
# guest has let its PCI function go, not just its event node: qemu 7.2 was
# seen to abort (an assertion in msix_table_mmio_read) as a panel was
# plugged in again while the last one was still being taken away.
unplug_panel() {  # unplug_panel N
  echo "host: unplug panel $1"
  for _ in $(seq 300); do
    [ -z "$(panel_node "$1")" ] && [ ! -e "/sys/bus/pci/devices/0000:00:1$1.0" ] && return 0
    sleep 0.1
  done
  return 1
}
# Asks the host to plug qemu's panel N in, and waits, up to 30 s, for its
# event node, and then for udev to have made its links (by-path, which a
# walk's keys are).
plug_panel() {  # plug_panel N
  echo "host: plug panel $1"
  for _ in $(seq 300); do
    if [ -n "$(panel_node "$1")" ]; then
      udevadm settle --timeout=30
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# qemu's two panels are twins, which make every walk that includes them
# refuse (devices that look the same to the desktop, readable or not: a
# mapping by vendor and product would map both): the settings app's
# scenarios walk the test's own panels, with qemu's unplugged meanwhile.
hide_twins() {
  unplug_panel 0 || note "panel 0 was not unplugged"
  unplug_panel 1 || note "panel 1 was not unplugged"
}
show_twins() {
  plug_panel 0 || note "panel 0 was not plugged in again"
  plug_panel 1 || note "panel 1 was not plugged in again"
}

# The settings app's view of the screens in this VM (settings-app.sh),
# which has no grim: the host takes qemu's screendump of the head that
# shows OUTPUT (Virtual-1 is head 0) and finds the colour there, answering
# on ttyS1.
screen_find() {  # screen_find OUTPUT "R G B" NAME
  found=""
  # In a subshell, as for expect_prompt_on_display: ttyS1 must not become
  # the scenarios' terminal.
  (
    exec 8<>/dev/ttyS1
    stty raw -echo <&8
    echo "host: find $((${1#Virtual-} - 1)) $2 $3"
    timeout 60 head -n 1 <&8 >/tmp/find.reply
  ) || return 1
  found=$(tr -d '\r' </tmp/find.reply | sed -n 's/^found \([0-9][0-9 ]*\)$/\1/p')
  [ -n "$found" ]
}
# OUTPUT's box in the layout, as the session's desktop tells it.
screen_box() {  # screen_box OUTPUT
  case $session_desktop in
    GNOME)
      in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
        org.gnome.Mutter.DisplayConfig GetCurrentState | jq -r --arg c "$1" '
        .data as $d
        | ($d[1][] | select(.[0][0] == $c) | .[1][] | select(.[6]["is-current"].data == true) | [.[1], .[2]]) as $size
        | ($d[2][] | select(any(.[5][]; .[0] == $c)) | [.[0], .[1]]) as $at
        | "\($at[0]) \($at[1]) \($size[0]) \($size[1])"' ;;
    KDE)
      in_session kscreen-doctor -j 2>/dev/null | jq -r --arg c "$1" \
        '.outputs[] | select(.name == $c) | "\(.pos.x) \(.pos.y) \(.size.width) \(.size.height)"' ;;
  esac
}

# A panel with a pen, one HID device of which the kernel makes two event
# devices: the walk in the session START starts, touched with the finger,
# maps the pen too; OUTPUT_OF says where each device went.
expect_pen_goes_with_its_touch() {  # expect_pen_goes_with_its_touch SCENARIO START OUTPUT_OF
  make_panels 0108h 'Gamma Panel'
  touch=$(echo "$panel_nodes" | sed -n 1p)
  pen=$(named_node 'Gamma Panel Stylus')
  "$2"
  map_in_session "Virtual-2=1" Virtual-2 -- "$touch"
  expect_walk "$1" "$3" "Virtual-2=$touch" "Virtual-2=$pen" || :
  stop_session
  remove_panels
}

# Two walks in the session START starts, the second crossing the first,
# then --revert there: the desktop maps each panel back to the output the
# first walk gave it, at once, as OUTPUT_OF says; FILE (unless -) is as the
# first walk left it, and --status reads the mapping back.
expect_revert_puts_back() {  # expect_revert_puts_back SCENARIO START OUTPUT_OF FILE
  make_panels 0104 'Alpha Panel' 0105 'Beta Panel'
  alpha=$(echo "$panel_nodes" | sed -n 1p)
  beta=$(echo "$panel_nodes" | sed -n 2p)
  "$2"
  map_in_session "Virtual-1=1 Virtual-2=2" Virtual-1 Virtual-2 -- "$alpha" "$beta"
  walk_status=$map_status
  expect_output "$1" Virtual-1 "$3" "$alpha" &&
    { [ "$4" = - ] || cp "$4" /tmp/revert.before; } &&
    map_in_session "Virtual-1=2 Virtual-2=1" Virtual-1 Virtual-2 -- "$alpha" "$beta" &&
    walk_status=$((walk_status + map_status)) &&
    expect_output "$1" Virtual-2 "$3" "$alpha" && {
    revert_status=0
    in_session timeout 60 map-touchscreens --revert >/tmp/revert.out 2>/tmp/revert.err || revert_status=$?
    in_session timeout 60 map-touchscreens --status >/tmp/status.out 2>>/tmp/revert.err
    if [ "$walk_status" -ne 0 ] || [ "$revert_status" -ne 0 ]; then
      fail "$1" "walks: status $walk_status, $(cat /tmp/map.err); --revert: status $revert_status, $(cat /tmp/revert.err)"
    elif [ "$4" != - ] && ! cmp -s "$4" /tmp/revert.before; then
      fail "$1" "$4 holds: $(cat "$4")"
    elif [ "$(awk -F '\t' -v node="$alpha" '$4 == node { print $1 }' /tmp/status.out)" != Virtual-1 ]; then
      fail "$1" "--status: $(cat /tmp/status.out)"
    else
      expect_outputs "$1" "$3" "Virtual-1=$alpha" "Virtual-2=$beta" || :
    fi
  }
  stop_session
  remove_panels
}

# Passes SCENARIO when COMMAND NODE prints OUTPUT, within 60 s, for each
# OUTPUT=NODE; fails it, saying what was printed, when not.
expect_outputs() {  # expect_outputs SCENARIO COMMAND OUTPUT=NODE...
  scenario_name=$1
  command=$2
  shift 2
  for pair; do
    expect_output "$scenario_name" "${pair%%=*}" "$command" "${pair#*=}" || return 1
  done
  pass "$scenario_name"
}

# After a walk: the same, once map-touchscreens has succeeded.
expect_walk() {  # expect_walk SCENARIO COMMAND OUTPUT=NODE...
  if [ "$map_status" -ne 0 ]; then
    fail "$1" "map-touchscreens: status $map_status, said $(cat /tmp/map.err)"
    return 1
  fi
  expect_outputs "$@"
}

# DESKTOP, started by START on the files that its mapping on the other
# Debian left (and the login's autostart entry, where the mapping wrote
# one, once DESKTOP_has_device says the desktop has each panel), puts
# the second of two panels (PRODUCT NAME pairs) on Virtual-1 and the first
# on Virtual-2, as its scenarios there mapped them; OUTPUT_OF says where a
# device went. Nothing to see without such files.
expect_kept_from_other_debian() {  # expect_kept_from_other_debian DESKTOP START OUTPUT_OF PRODUCT NAME PRODUCT NAME
  started_on_kept_files "$1" || return 0
  make_panels "$4" "$5" "$6" "$7"
  "$2"
  entry=$user_home/.config/autostart/touch-release-probe-$1.desktop
  if [ -r "$entry" ]; then
    # A login runs it once the desktop is up, with its devices.
    for node in $panel_nodes; do
      for _ in $(seq 600); do
        "$1_has_device" "$node" && break
        sleep 0.1
      done
    done
    # shellcheck disable=SC2046  # the words of the Exec line
    in_session $(sed -n 's/^Exec=//p' "$entry") >/tmp/login.log 2>&1 ||
      note "the login's entry failed: $(tr '\n' '|' </tmp/login.log)"
  fi
  expect_outputs "$scenario" "$3" "Virtual-1=$(echo "$panel_nodes" | sed -n 2p)" \
    "Virtual-2=$(echo "$panel_nodes" | sed -n 1p)" || :
  stop_session
  remove_panels
  done_with_kept_files
}

# mutter says where each device goes: org.gnome.Mutter.InputMapping's
# GetDeviceMapping gives the rectangle of the monitor a device is mapped to.
# The connector whose monitor mutter maps NODE to.
mutter_output_of() {  # mutter_output_of NODE
  reply=$(in_session busctl --user --json=short call org.gnome.Mutter.InputMapping \
    /org/gnome/Mutter/InputMapping org.gnome.Mutter.InputMapping GetDeviceMapping o "$1" 2>&1) ||
    { echo "unmapped ($reply)"; return; }
  rectangle=$(printf '%s\n' "$reply" | jq -c '.data | flatten')
  in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
    org.gnome.Mutter.DisplayConfig GetCurrentState |
    jq -r --argjson r "$rectangle" '.data[2][] | select(.[0] == $r[0] and .[1] == $r[1]) | .[5][0][0]'
}

start_mutter() {
  start_session GNOME /usr/bin/mutter --wayland --no-x11 --display-server
  wait_for_name org.gnome.Mutter.InputMapping
}

# KWin says where each device goes: the property outputName of its
# org.kde.KWin.InputDevice object.
kwin_output_of() {  # kwin_output_of NODE
  in_session busctl --user get-property org.kde.KWin "/org/kde/KWin/InputDevice/${1##*/}" \
    org.kde.KWin.InputDevice outputName | sed 's/^s "\(.*\)"$/\1/'
}

kde_has_device() {  # kde_has_device NODE
  in_session busctl --user get-property org.kde.KWin "/org/kde/KWin/InputDevice/${1##*/}" \
    org.kde.KWin.InputDevice name >/dev/null 2>&1
}

start_kwin() {
  start_session KDE /usr/bin/kwin_wayland --drm --no-lockscreen --no-global-shortcuts --socket wayland-0
  wait_for_name org.kde.KWin
  # As Plasma's start-up does, so that kscreen's backend finds KWin.
  in_session dbus-update-activation-environment --systemd WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
}

# Xorg with its libinput driver and modesetting on the display's two heads,
# Virtual-1 and Virtual-2 side by side, as root; the user may connect.
x() { DISPLAY=:0 "$@"; }

start_x() {
  Xorg :0 vt1 -nolisten tcp -noreset -logfile /tmp/Xorg.log >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 600); do
    x xrandr --query >/dev/null 2>&1 && break
    sleep 0.1
  done
  x xrandr --output Virtual-1 --auto --output Virtual-2 --auto --right-of Virtual-1
  x xhost +si:localuser:tester >/dev/null
  # No blanking: a slow run must not find a black screen.
  x xset s off -dpms
}
stop_x() { stop "$x_pid"; }
