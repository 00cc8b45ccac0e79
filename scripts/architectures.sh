# shellcheck shell=bash disable=SC2034  # the names are read by the caller
# SPDX-License-Identifier: MIT
# The Debian architectures that scripts/package makes packages for, with
# the cross compilers that scripts/install-deps installs.

# Sets triplet (the prefix of the GNU tools for ARCH), multiarch (the
# folder of its libraries) and processor (CMake's name for it); fails for
# any other architecture.
architecture_names() {  # architecture_names ARCH
  case $1 in
    amd64) triplet=x86_64-linux-gnu multiarch=x86_64-linux-gnu processor=x86_64 ;;
    i386) triplet=i686-linux-gnu multiarch=i386-linux-gnu processor=i686 ;;
    arm64) triplet=aarch64-linux-gnu multiarch=aarch64-linux-gnu processor=aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf multiarch=arm-linux-gnueabihf processor=armv7l ;;
    *) return 1 ;;
  esac
}
