# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Weston: a udev rule per device, keyed on the port it hangs off (ID_PATH),
# that sets WL_OUTPUT, in one rules file under /etc/udev/rules.d/ (root
# only). udev applies it at once; Weston reads it at its next start. The
# port tells two panels of the same model apart.

desktop_session_names="weston Weston"
desktop_key_kind="port (ID_PATH)"
desktop_tells_ports_apart=true
desktop_machine_wide=true
desktop_applies_at_start=true
weston_rules=/etc/udev/rules.d/70-touchscreen-outputs.rules
# The machine's rules, for every user: no home needed, and one run at a
# time on the machine.
desktop_needs_config_home=false
desktop_lock_folder() { dirname "$weston_rules"; }

desktop_key() { port_for_rule "$1"; }

# A calibration shows its targets on the user's screen, so the user runs
# it; then it writes nothing, and root installs the lines it prints
# (mapping and calibration) with --apply.
weston_rules_for_root() { $calibrate && [ "$(id -u)" -ne 0 ]; }

desktop_check_tools() {
  need_commands "weston's mapping" udevadm || return 1
  weston_rules_for_root && return 0
  if ! $dry_run && [ ! -w "$(dirname "$weston_rules")" ]; then
    warn "weston's mapping is a udev rule in $(dirname "$weston_rules"), which only root may write: run it with sudo."
    return 1
  fi
}

desktop_outputs() { drm_connected_connectors; }

# The files a run writes.
desktop_files() { weston_rules_for_root || printf '%s\n' "$weston_rules"; }

desktop_write() {  # desktop_write PLAN
  local output node rule
  ! weston_rules_for_root || return 0
  : >"$work/prefixes"
  while IFS="$(printf '\t')" read -r output node; do
    rule="SUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_PATH}==\"$(desktop_key "$node")\","
    printf '%s\n' "$rule" >>"$work/prefixes"
    printf '%s ENV{WL_OUTPUT}="%s"\n' "$rule" "$output"
  done <"$1" >"$work/lines"
  merge_own_file "$weston_rules" "$work/prefixes" "$work/lines" "$work/rules"
  replace_file "$weston_rules" "$work/rules"
  # Rules that were there already have been applied.
  $changed || return 0
  run_change udevadm control --reload
  run_change udevadm trigger --action=change --subsystem-match=input
  run_change udevadm settle
}

# What udev holds for the device now, which Weston reads as it starts; in
# our rules, or in another's.
desktop_kept() {  # desktop_kept NODE
  local output port
  output=$(device_property "$1" WL_OUTPUT)
  [ -n "$output" ] || return 0
  port=$(desktop_key "$1" 2>/dev/null) || port=""
  if [ -n "$port" ] && [ -r "$weston_rules" ] && grep -qF "ENV{ID_PATH}==\"$port\"," "$weston_rules"; then
    printf '%s\trule:%s\n' "$output" "$weston_rules"
  else
    printf '%s\trule:udev\n' "$output"
  fi
}
