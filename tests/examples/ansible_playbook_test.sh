#!/bin/sh
# shellcheck source-path=SCRIPTDIR
# SPDX-License-Identifier: MIT
# The fleet's playbook, examples/ansible/map-touchscreens.yml, run by
# Debian's ansible-playbook on this machine (-c local) as root, for a user
# who has never logged in: the first run maps and reports the mapping
# changed, the second reports no change and rewrites nothing. Its package
# tasks (tag package) are left out here, or they would install the package
# on this machine; the desktop VM runs them.
#   ansible_playbook_test.sh BUILD_DIR
set -eu
build=$1
playbook=$(cd "$(dirname "$0")/../../examples/ansible" && pwd)/map-touchscreens.yml
# shellcheck source=../mapping/fixture.sh
. "$(dirname "$0")/../mapping/fixture.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "the playbook maps for another user, which needs root: not run"
  exit 0
fi

add_left_and_right
kiosk=trpansible$$
add_user "$kiosk"

# Ansible wants a UTF-8 locale; root needs no sudo to become root.
play() {
  LC_ALL=C.UTF-8 ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=$tmp/ansible ANSIBLE_REMOTE_TEMP=$tmp/ansible \
    ansible-playbook -c local -i localhost, --skip-tags package "$playbook" \
    -e ansible_become=false -e kiosk_desktop=labwc -e "kiosk_user=$kiosk" \
    -e "touchscreen_outputs=$tmp/outputs" -e "outputs_file=$tmp/etc-outputs" >"$tmp/play.log" 2>&1 ||
    fail "ansible-playbook failed: $(cat "$tmp/play.log")"
  recap=$(grep -E '^localhost +:' "$tmp/play.log") || fail "no recap: $(cat "$tmp/play.log")"
}

play
case $recap in *" changed=2 "*" failed=0 "*) ;; *) fail "first run: $recap" ;; esac
grep -q '<mapToOutput>HDMI-A-2</mapToOutput>' "$home/.config/labwc/rc.xml" || fail "first run: no mapping in $home"
[ "$(stat -c %U "$home/.config/labwc/rc.xml")" = "$kiosk" ] || fail "first run: rc.xml is not $kiosk's"
before=$(find "$home" -printf '%p %T@\n' | sort)

sleep 1
play
case $recap in *" changed=0 "*" failed=0 "*) ;; *) fail "second run: $recap" ;; esac
[ "$(find "$home" -printf '%p %T@\n' | sort)" = "$before" ] || fail "second run rewrote files"
echo "ansible playbook: first run changed, second unchanged"
