// SPDX-License-Identifier: MIT
// Forwarding: every frame the panel reports goes to its clone whole, in one
// write; after the kernel dropped events (SYN_DROPPED), the clone is
// brought to the panel's real state instead, so that no contact stays down.
#pragma once

#include "clone.h"

#include <string>

namespace alias {

enum class Ended { unplugged, failed };

// Forwards until the panel goes away, or a write to the clone fails
// (PROBLEM says why).
Ended forward_events(Alias& alias, std::string& problem);

}  // namespace alias
