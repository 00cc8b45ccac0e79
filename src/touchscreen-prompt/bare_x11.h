// SPDX-License-Identifier: MIT
// An X server with no window manager (a kiosk's bare Xorg) does not honour
// a request to go full screen: there the window is placed over the monitor
// by hand.
#pragma once

#include <gtk/gtk.h>

// Once `window` is mapped, moves it over `monitor` where nothing else
// will; does nothing on Wayland or under a window manager.
void cover_monitor_on_bare_x11(GtkWindow* window, GdkMonitor* monitor);
