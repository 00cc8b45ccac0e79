// SPDX-License-Identifier: MIT
// The calibration's window: the prompt's plain background filling one
// monitor, with one target, a cross in a ring, where the touch is wanted,
// and a way out. Touches on it are dropped: the panel's own positions,
// read from its node, are what counts.
#pragma once

#include <gtk/gtk.h>

#include "calibration.h"
#include "prompt_window.h"

// The target's place, normalised on the monitor as the user sees it; the
// window draws it wherever it stands when drawn.
struct TargetView {
  calibration::Point at;
  GtkWidget* area;  // set by open_calibration_window; redraw it after moving `at`
};

// Opens the window full screen on MONITOR; for the PEN, it says so, and
// its way out skips the pen. CANCEL runs on the button, Escape, or
// closing the window; it and TARGET must outlive the window.
GtkWindow* open_calibration_window(GdkMonitor* monitor, const char* output, bool pen, const SkipAction* cancel,
                                   TargetView* target);
