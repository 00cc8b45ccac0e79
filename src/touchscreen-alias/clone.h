// SPDX-License-Identifier: MIT
// The alias itself: the physical panel opened and grabbed, so that no one
// else reads it, and a uinput clone of it with exactly its capabilities,
// under a name (and product id) of its own, whose phys names the port it
// stands for.
#pragma once

#include "alias_options.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <string>

namespace alias {

// The phys of every alias starts so; the port follows.
inline constexpr const char* phys_prefix = "touchscreen-alias:";

struct Alias {
  int device_fd = -1;
  libevdev* device = nullptr;
  libevdev_uinput* clone = nullptr;
};

// Opens, checks and grabs the device and makes its clone. On failure,
// leaves nothing behind (no grab, no clone) and says why in PROBLEM.
bool make_alias(const Options& options, Alias& alias, std::string& problem);

// Removes the clone and lets go of the device.
void remove_alias(Alias& alias);

}  // namespace alias
