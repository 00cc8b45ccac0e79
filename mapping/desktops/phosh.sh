# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# Phosh (its compositor, phoc): GNOME's key `output`, in GNOME's schemas and
# folders (a pen's too), but holding exactly three values, the monitor's
# make, model and serial as phoc's wlroots reads them from the EDID, which
# wlr-randr shows; phoc follows the key at once. The outputs come from the
# running phoc.

# shellcheck source=mapping/desktops/gnome.sh
. "$lib/desktops/gnome.sh"
# Its sessions say "Phosh:GNOME"; its compositor is phoc, not mutter.
desktop_session_names="Phosh"
desktop_session_type="any"

desktop_check_tools() {
  gnome_check_schemas phosh || return 1
  if [ -z "${WAYLAND_DISPLAY:-}" ]; then
    warn "phosh's monitors come from the running phoc, and no Wayland session is here; run this in the Phosh session."
    return 1
  fi
  need_commands "Phosh's running session" wlr-randr || return 1
  phosh_monitors >"$work/monitors"
}

# One line per monitor, as gnome_monitors prints them: its output, its
# make, model and serial as three quoted gsettings strings, and its model.
phosh_monitors() {
  wlr-randr | awk "$gsettings_quoted"'
    function done() {
      if (output != "") printf "%s\t%s\t%s\t%s\t%s\n", output, quoted(make), quoted(model), quoted(serial), model
    }
    /^[^ \t]/ { done(); output = $1; make = model = serial = ""; next }
    /^[ \t]+(Make|Model|Serial): / {
      value = $0
      sub(/^[ \t]+[A-Za-z]+: /, "", value)
      if ($1 == "Make:") make = value
      else if ($1 == "Model:") model = value
      else serial = value
    }
    END { done() }'
}

# Three values: phoc tells monitors apart by them alone.
desktop_check_outputs() {  # desktop_check_outputs OUTPUT...
  refuse_twin_monitors phoc "$@"
}

desktop_write() {  # desktop_write PLAN
  gnome_write "$1" false
}

# wlroots turns a mapped device's position by its output's transform after
# the matrix.
desktop_output_transform() {  # desktop_output_transform OUTPUT
  wlr_randr_transform "$1"
}
