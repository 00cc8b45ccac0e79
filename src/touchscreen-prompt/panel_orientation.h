// SPDX-License-Identifier: MIT
// A built-in panel mounted turned in its case (tablets, convertibles): the
// kernel says so in its connector's "panel orientation" property, from a
// quirk or the command line, and mutter turns touches on that output by
// it as well as by the output's own transform. Numbers are wl_output's
// transforms (0 to 3 turned, 4 to 7 flipped and turned).
#pragma once

#include <string>

// The turn that a value of the property names, as mutter 48 reads it
// (meta-kms-connector.c): "Upside Down" 2, "Left Side Up" 1, "Right Side
// Up" 3; 0 for "Normal" and anything else.
int panel_turn_of(const std::string& value);

// The turn of the panel on connector OUTPUT (such as "eDP-1"), read from
// the DRM devices; 0 where no device has the connector, it has no such
// property, or the device cannot be read.
int panel_turn(const std::string& output);
