#!/bin/sh
# SPDX-License-Identifier: MIT
# The app's files as the desktop reads them: the desktop entry under
# desktop-file-validate, the AppStream metainfo under appstreamcli, the
# polkit action well-formed and naming the installed map-touchscreens; and
# every language's catalogue complete, none of its messages fuzzy, against
# the template the build makes from the sources, so that in German every
# word on the windows is German.
#   desktop_files_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
po=$build/po
failed=0
fail() { echo "$*"; failed=1; }

desktop-file-validate "$po/touchscreen-settings.desktop" || fail "desktop-file-validate refused the entry"
grep -q '^Categories=Settings;HardwareSettings;$' "$po/touchscreen-settings.desktop" || fail "the entry's categories"
grep -q '^Name\[de\]=' "$po/touchscreen-settings.desktop" || fail "the entry has no German name"
appstreamcli validate --no-net "$po/io.github.touch_release_probe.Settings.metainfo.xml" ||
  fail "appstreamcli refused the metainfo"
# The action as installed under another prefix than the build's: pkexec
# finds it by the program's path there.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR=$tmp/root cmake --install "$build" --prefix /opt/touch >/dev/null
policy=$tmp/root/opt/touch/share/polkit-1/actions/io.github.touch_release_probe.policy
xmlstarlet val -q -w "$policy" || fail "the polkit action is not well-formed"
exec_path=$(xmlstarlet sel -t -v "//annotate[@key='org.freedesktop.policykit.exec.path']" "$policy")
[ "$exec_path" = /opt/touch/bin/map-touchscreens ] || fail "the polkit action runs '$exec_path'"
[ "$(xmlstarlet sel -t -v '//defaults/allow_active' "$policy")" = auth_admin_keep ] ||
  fail "the polkit action does not keep its authorization"

while IFS= read -r language; do
  statistics=$(msgfmt --statistics -o /dev/null "$source/po/$language.po" 2>&1)
  case $statistics in
    *fuzzy* | *untranslated*) fail "$language: $statistics" ;;
  esac
  # msgcmp fails on a message of the template that the catalogue lacks or
  # leaves untranslated.
  msgcmp "$source/po/$language.po" "$po/touch-release-probe.pot" || fail "$language: a message is not translated"
done <"$source/po/LINGUAS"
exit "$failed"
