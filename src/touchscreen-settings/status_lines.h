// SPDX-License-Identifier: MIT
// What `map-touchscreens --status` says the desktop holds now, read from
// its lines: one per touch device and one per connected output without a
// device, nine tab-separated fields each, "-" for what is not known, names
// and places escaped on one line; and what `--describe` says of the
// desktop. Plain data, tested without a display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct StatusLine {
  std::string output;       // the output the device is mapped to, or ""
  bool connected = false;   // whether that output is connected
  std::string monitor;      // the name of the monitor there, or ""
  std::string node;         // the device's node, or "" on an output's own line
  std::string key;          // its stable key (its port), or ""
  std::string mapping;      // where its mapping is kept (KIND:PLACE), or ""
  std::string calibration;  // where its calibration is kept, or ""
  std::string panel;        // the hardware it is part of, or ""
  std::string name;         // its own name
};

// The lines of TEXT; false, with the line that cannot be read in WHY, for
// a line without nine fields or with an escape that is not the engine's.
bool read_status(std::string_view text, std::vector<StatusLine>& lines, std::string& why);

// What `--describe` says: a NAME<tab>VALUE line per fact.
struct DesktopFacts {
  std::string desktop;                        // its name, for --desktop
  bool at_next_start = false;                 // it takes a mapping only when it starts again
  std::vector<std::string> root_mapping;      // files only root writes, for a walk
  std::vector<std::string> root_calibration;  // and for a calibration
};

// The facts in TEXT; false, with the line in WHY, for a line without a tab
// or with an escape that is not the engine's, or without the desktop's
// name. Facts it does not know are passed over: a later engine may add some.
bool read_facts(std::string_view text, DesktopFacts& facts, std::string& why);

// A field as the engine escapes it (\\, \t, \n, \r, \xHH), back to its
// bytes; false for an escape it never writes.
bool unescaped(std::string_view field, std::string& text);

// The connected outputs, in the engine's order, each once.
std::vector<std::string> connected_outputs(const std::vector<StatusLine>& lines);

// The devices a walk may still be touched on, once the devices on MAPPED
// (nodes) were mapped: every device but those, and but the other devices of
// their panels, which went with them.
std::vector<std::string> devices_left(const std::vector<StatusLine>& lines, const std::vector<std::string>& mapped);

// Where a mapping or a calibration is kept, for people: the place without
// its kind ("file:/x" is "/x").
std::string place_of(const std::string& kept);
