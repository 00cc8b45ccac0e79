// SPDX-License-Identifier: MIT
// The monitor behind an output name, as the compositor or X names its
// connector (HDMI-A-1 in wlroots and Weston, HDMI-1 in mutter and Xorg).
#pragma once

#include <gdk/gdk.h>

#include <string>

// The display's monitor on the connector named `connector`, or null.
GdkMonitor* find_monitor(GdkDisplay* display, const char* connector);

// The connectors the display has, blank-separated, for an error message.
std::string connector_names(GdkDisplay* display);
