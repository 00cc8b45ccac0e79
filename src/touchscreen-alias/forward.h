// SPDX-License-Identifier: MIT
// Forwarding: every frame the panel reports goes to its clone whole, in one
// write; after the kernel dropped events (SYN_DROPPED), and when it starts,
// the clone is brought to the panel's state instead in one frame (relay.h),
// at once, so that no contact stays down. It sleeps in poll() between
// batches.
#pragma once

#include "clone.h"

#include <string>

namespace alias {

enum class Ended { unplugged, failed };

// Forwards until the panel goes away, or a write to the clone fails
// (PROBLEM says why).
Ended forward_events(Alias& alias, std::string& problem);

}  // namespace alias
