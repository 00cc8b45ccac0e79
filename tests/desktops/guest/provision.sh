# shellcheck shell=sh disable=SC2034,SC2154  # variables shared by the guest's scripts
# SPDX-License-Identifier: MIT
# A kiosk provisioned as root, the way a fleet's image or first boot does
# it, from lines a walk printed (output, node, stable key), on the two
# identical virtio panels:
# - Weston's rules applied with nothing in the environment but PATH;
# - the shipped boot unit (examples/systemd) mapping tester's GNOME (in
#   tester's own dconf database), which mutter follows in tester's session;
# - the shipped Ansible playbook (examples/ansible), run twice by
#   ansible-playbook -c local: it installs the package from its .deb and
#   maps tester's KDE; the first run reports changes, the second none;
#   KWin then puts each panel on its output.

# The two panels' stable keys: their by-path links.
key_of_port() {  # key_of_port PCI_SLOT
  for link in /dev/input/by-path/pci-0000:00:"$1".0-event*; do
    [ -L "$link" ] && echo "$link" && return 0
  done
}
key0=$(key_of_port 10)
key1=$(key_of_port 11)
# Crossed: the panel on the first port goes to the second output.
lines() {  # lines OUTPUT_1 OUTPUT_2
  printf '%s\t%s\t%s\n%s\t%s\t%s\n' "$1" "$(panel_node 1)" "$key1" "$2" "$(panel_node 0)" "$key0"
}

scenario=provision_weston_rules_in_a_bare_environment
lines Virtual-1 Virtual-2 >/tmp/outputs.weston
status=0
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin map-touchscreens --desktop weston --apply /tmp/outputs.weston \
  </dev/null >/tmp/provision.out 2>/tmp/provision.err || status=$?
wl_output() { udevadm info --query=property --name="$1" | sed -n 's/^WL_OUTPUT=//p'; }
if [ "$status" -ne 0 ]; then
  fail $scenario "status $status, said $(cat /tmp/provision.err)"
elif [ "$(wl_output "$(panel_node 1)")" != Virtual-1 ] || [ "$(wl_output "$(panel_node 0)")" != Virtual-2 ]; then
  fail $scenario "WL_OUTPUT: '$(wl_output "$(panel_node 0)")' and '$(wl_output "$(panel_node 1)")'"
elif [ "$(tail -n 1 /tmp/provision.err)" != changed ]; then
  fail $scenario "said $(cat /tmp/provision.err)"
else
  pass $scenario
fi
rm -f /etc/udev/rules.d/70-touchscreen-outputs.rules
udevadm control --reload
udevadm trigger --action=change --subsystem-match=input
udevadm settle

# mutter and KWin key on ids and names, which the two panels share: the
# fleet gives them aliases first.
map-touchscreens --tell-apart >/tmp/tell.out 2>/tmp/tell.err || echo "provision: --tell-apart said $(cat /tmp/tell.err)"
udevadm settle
alias0=""
alias1=""
for _ in $(seq 100); do
  for event in /sys/class/input/event*; do
    case $(cat "$event/device/phys" 2>/dev/null) in
      touchscreen-alias:pci-0000:00:10.0) alias0=/dev/input/${event##*/} ;;
      touchscreen-alias:pci-0000:00:11.0) alias1=/dev/input/${event##*/} ;;
    esac
  done
  [ -n "$alias0" ] && [ -n "$alias1" ] && break
  sleep 0.1
done

scenario=provision_boot_unit_maps_gnome_for_a_user_seen_by_mutter
examples=/usr/share/doc/touch-release-probe/examples
mkdir -p /etc/touch-release-probe
lines Virtual-1 Virtual-2 >/etc/touch-release-probe/outputs
echo 'MAP_TOUCHSCREENS_OPTIONS=--desktop gnome --user tester' >/etc/touch-release-probe/apply.conf
cp "$examples/systemd/map-touchscreens-apply.service" /etc/systemd/system/
systemctl daemon-reload
# mutter takes qemu's panels for pointers (see alias.sh): touchscreens alone.
printf 'SUBSYSTEM=="input", ATTRS{name}=="QEMU Virtio MultiTouch*", ENV{ID_INPUT_MOUSE}=""\n' \
  >/etc/udev/rules.d/62-test-touchscreens-alone.rules
udevadm control --reload
udevadm trigger --action=change --subsystem-match=input
udevadm settle
if ! systemctl start map-touchscreens-apply.service; then
  fail $scenario "the unit failed: $(journalctl -b -u map-touchscreens-apply.service | tail -n 5 | tr '\n' '|')"
elif ! journalctl -b -u map-touchscreens-apply.service | grep -q ': changed$'; then
  fail $scenario "the unit said: $(journalctl -b -u map-touchscreens-apply.service | tail -n 5 | tr '\n' '|')"
else
  start_mutter
  if ! expect_outputs $scenario mutter_output_of "Virtual-1=$alias1" "Virtual-2=$alias0"; then
    journalctl -b -u map-touchscreens-apply.service | tail -n 8 | sed 's/^/  unit: /'
    find "$user_home/.config/dconf" -printf '  dconf: %M %u %p\n'
    for node in "$alias0" "$alias1"; do
      ids="$(cat "/sys/class/input/${node##*/}/device/id/vendor"):$(cat "/sys/class/input/${node##*/}/device/id/product")"
      echo "  $node ($ids): $(in_session gsettings get "org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/$ids/" output 2>&1)"
    done
    in_session busctl --user --json=short call org.gnome.Mutter.DisplayConfig /org/gnome/Mutter/DisplayConfig \
      org.gnome.Mutter.DisplayConfig GetCurrentState | jq -c '.data[1][] | .[0]' | sed 's/^/  monitor: /'
  fi
  stop_session
fi
systemctl stop map-touchscreens-apply.service
rm -f /etc/systemd/system/map-touchscreens-apply.service /etc/touch-release-probe/apply.conf /etc/touch-release-probe/outputs \
  /etc/udev/rules.d/62-test-touchscreens-alone.rules
systemctl daemon-reload
udevadm control --reload
udevadm trigger --action=change --subsystem-match=input
udevadm settle

scenario=provision_ansible_installs_and_maps_kde_then_changes_nothing
lines Virtual-1 Virtual-2 >/tmp/outputs.kde
# The playbook as the package ships it; then the package as the image had
# it is removed, for the playbook to install.
examples_copy=/tmp/ansible-example
mkdir -p "$examples_copy"
cp "$examples/ansible/map-touchscreens.yml" "$examples_copy/"
dpkg --remove touch-release-probe-prompt touch-release-probe >/tmp/dpkg.log 2>&1
play() {  # play LOG
  LC_ALL=C.UTF-8 ANSIBLE_NOCOLOR=1 ansible-playbook -c local -i localhost, "$examples_copy/map-touchscreens.yml" \
    -e ansible_become=false -e kiosk_desktop=kde -e kiosk_user=tester \
    -e touch_release_probe_deb=/rig/debs/touch-release-probe.deb -e touchscreen_outputs=/tmp/outputs.kde >"$1" 2>&1
}
recap() { grep -E '^localhost +:' "$1"; }
if ! play /tmp/play1.log || ! recap /tmp/play1.log | grep -q ' changed=[1-9]'; then
  fail $scenario "first run: $(tail -n 15 /tmp/play1.log | tr '\n' '|')"
elif ! play /tmp/play2.log || ! recap /tmp/play2.log | grep -q ' changed=0 '; then
  fail $scenario "second run: $(tail -n 15 /tmp/play2.log | tr '\n' '|')"
elif [ "$(stat -c %U "$user_home/.config/kcminputrc")" != tester ]; then
  fail $scenario "kcminputrc is $(stat -c %U "$user_home/.config/kcminputrc")'s"
else
  start_kwin
  expect_outputs $scenario kwin_output_of "Virtual-1=$alias1" "Virtual-2=$alias0" || :
  stop_session
fi
# The prompt's package back, as the image had it.
apt-get install -y -q /rig/debs/touch-release-probe-prompt.deb >/tmp/apt.log 2>&1 ||
  echo "provision: the prompt's package did not come back: $(tail -n 3 /tmp/apt.log)"
map-touchscreens --tell-apart --undo >/dev/null 2>&1 || :
udevadm settle
