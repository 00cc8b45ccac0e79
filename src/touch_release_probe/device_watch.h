// SPDX-License-Identifier: MIT
// Waiting on every watched device at once until a touch ends on one of them.
//
// The watch table is one pollfd per device, in command-line order, with
// `fd` already open. Devices that are gone (hung up, in error, or whose
// read fails or ends) leave the watch, so that an unplugged device costs
// no CPU; the wait gives up only when no device is left.
#pragma once

#include <poll.h>

#include <span>

// Returns the index of the first device, in table order, whose batch in
// one wake-up completes a touch; -1 once no device is left to watch.
// Sets `events` in every entry, and `fd` to -1 in entries it drops.
int wait_for_touch_release(std::span<pollfd> watch);
