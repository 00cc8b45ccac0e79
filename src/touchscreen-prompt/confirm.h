// SPDX-License-Identifier: MIT
// The confirmation on one output, after its touchscreen was mapped or
// calibrated: "Keep" full screen on that monitor, with a countdown. Only a
// touch on "Keep" keeps it, so that it proves the touch lands where the
// finger is; "Put back", Escape, closing the window, or the time running
// out keep nothing (exit_status.h).
#pragma once

#include <gtk/gtk.h>

// Runs the confirmation on MONITOR (connector OUTPUT) for SECONDS; returns
// the exit status.
int run_confirmation(GdkMonitor* monitor, const char* output, int seconds);
