# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# A folder that another architecture's programs are compiled and linked
# against: that architecture's development files for everything the build
# links (GTK 4 and libadwaita among them), unpacked from Debian's archive
# with apt's own resolver, never installed. Debian 12's GTK 4 development
# files cannot be installed beside the build machine's own (they want
# that architecture's python3), so a cross build cannot take them from
# the system as it takes libevdev's.

sysroot_packages=(libc6-dev libstdc++-12-dev libevdev-dev libx11-dev libxi-dev
  libgtk-4-dev libadwaita-1-dev libdrm-dev libgudev-1.0-dev)

# Fills FOLDER (made, and emptied first) with ARCH's development files;
# apt's messages go to standard error. Reads the package lists that
# install-deps brought for ARCH, and needs no root.
make_sysroot() {  # make_sysroot ARCH FOLDER
  local architecture=$1 root=$2 state=$2/.apt link target deb
  rm -rf "$root"
  mkdir -p "$state/cache/archives/partial"
  : >"$state/status"
  # An empty status: every package is fetched, as for a new machine of
  # that architecture; the lists are the system's.
  apt-get -q -y --download-only --no-install-recommends \
    -o APT::Architecture="$architecture" -o APT::Architectures::="$architecture" \
    -o Dir::State="$state" -o Dir::State::status="$state/status" \
    -o Dir::State::Lists=/var/lib/apt/lists -o Dir::Cache="$state/cache" \
    -o Debug::NoLocking=1 install "${sysroot_packages[@]}" >&2 || return 1
  for deb in "$state"/cache/archives/*.deb; do
    dpkg-deb -x "$deb" "$root" || return 1
  done
  rm -rf "$state"
  # A link to an absolute path (/usr/lib/…/libz.so → /lib/…/libz.so.1)
  # would lead out of the folder, into the build machine's own libraries.
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
  done < <(find "$root" -type l -lname '/*' -print0)
}
