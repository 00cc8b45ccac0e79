#!/bin/sh
# SPDX-License-Identifier: MIT
# map-touchscreen-x11 against a stand-in xinput that records what it is
# asked, with the real tool watching FIFOs that stand in for devices.
#   map_touchscreen_x11_test.sh EXAMPLES_DIR TOOL_DIR
set -eu
examples=$1
tool_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tmp=$(cd "$tmp" && pwd -P)

# An input_event: two longs of time stamp, then type, code and value.
record() {  # record TYPE CODE-LOW CODE-HIGH VALUE-BYTE
  zeros=$(( $(getconf LONG_BIT) / 4 ))
  i=0
  while [ $i -lt "$zeros" ]; do printf '\000'; i=$((i + 1)); done
  # shellcheck disable=SC2059  # the bytes are octal escapes in the format
  printf "\\$1\\000\\$2\\$3\\$4\\000\\000\\000"
}
lift() { record 001 112 001 000; record 000 000 000 000; }  # BTN_TOUCH (0x14a) 0, SYN

mkfifo "$tmp/event4" "$tmp/event7"
ln -s event7 "$tmp/touch-by-id"
exec 3<>"$tmp/event4" 4<>"$tmp/event7"
lift >&4

mkdir "$tmp/bin"
cat >"$tmp/bin/xinput" <<STUB
#!/bin/sh
echo "\$*" >>"$tmp/xinput.log"
case "\$1 \${2:-}" in
  "list --id-only") printf '2\n11\n12\n' ;;
  "list-props 11") printf "Device 'Keyboard':\n\tDevice Node (285):\t\"$tmp/event4\"\n" ;;
  "list-props 12") printf "Device 'Touch':\n\tDevice Enabled (183):\t1\n\tDevice Node (285):\t\"$tmp/event7\"\n" ;;
  "list-props "*) printf "Device 'Virtual core pointer':\n\tDevice Enabled (183):\t1\n" ;;
esac
STUB
chmod +x "$tmp/bin/xinput"
export PATH="$tmp/bin:$tool_dir:$PATH"

fail() { echo "$*"; exit 1; }

# The touched device, named through a link, is found by its node and mapped.
out=$("$examples/map-touchscreen-x11" HDMI-1 "$tmp/event4" "$tmp/touch-by-id" 2>/dev/null) ||
  fail "exit status $?"
[ "$out" = "$(printf '%s\t12' "$tmp/touch-by-id")" ] || fail "printed '$out'"
mapped=$(grep '^map-to-output' "$tmp/xinput.log") || fail "nothing mapped"
[ "$mapped" = "map-to-output 12 HDMI-1" ] || fail "asked xinput: $mapped"

# A touched device that X does not know: nothing is mapped, and it fails.
rm "$tmp/xinput.log"
mkfifo "$tmp/event9"
exec 4<>"$tmp/event9"
lift >&4
if "$examples/map-touchscreen-x11" DP-2 "$tmp/event9" 2>/dev/null; then
  fail "succeeded for a device X does not know"
fi
! grep -q '^map-to-output' "$tmp/xinput.log" || fail "mapped a device X does not know"

# Without an output, it tells how to use it and waits for nothing.
status=0
"$examples/map-touchscreen-x11" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "exit status $status without arguments"
