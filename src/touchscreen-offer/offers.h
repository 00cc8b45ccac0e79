// SPDX-License-Identifier: MIT
// Which touch panels to offer for setup, from what `map-touchscreens
// --status` says the desktop holds: a panel none of whose devices is mapped,
// that the person has not dismissed before, nor been offered this session;
// and the memory of the dismissed ones, one line each. Plain data, tested
// without a desktop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "status_lines.h"

// A panel to offer: one of its touchscreens, and what the panel is
// remembered by once dismissed.
struct Offer {
  std::string memory;  // its stable key, or "name:" and its name where it has none
  std::string node;
  std::string name;  // as the device names itself
};

// The panels to offer among TOUCHSCREENS (the nodes of the touchscreens
// attached now), one per panel: each in LINES, with no device of its panel
// mapped, and its memory neither in DISMISSED nor in OFFERED. A touchscreen
// that --status does not show (one an alias stands in for) is not offered.
std::vector<Offer> panels_to_offer(const std::vector<StatusLine>& lines, const std::vector<std::string>& touchscreens,
                                   const std::vector<std::string>& dismissed, const std::vector<std::string>& offered);

// The memory file's panels, and the file for MEMORY: one per line, a
// backslash and a line break escaped as --status escapes them. A line that
// cannot be read is passed over.
std::vector<std::string> read_memory(std::string_view text);
std::string memory_text(const std::vector<std::string>& memory);

// NAME as a notification shows it: valid UTF-8, each control character a
// space, and where MARKUP (the service reads the body as markup) its
// markup's characters escaped.
std::string shown_name(std::string_view name, bool markup);
