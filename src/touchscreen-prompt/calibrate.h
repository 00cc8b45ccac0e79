// SPDX-License-Identifier: MIT
// The calibration walk on one output: targets shown one at a time (four
// near the corners, then a check point), the panel's own position read at
// each lift, and the matrix that puts each touch on its target, fitted and
// checked. Prints the matrix, six plain decimals, on standard output; the
// identity when touches land within 2% of the targets already.
#pragma once

#include <gtk/gtk.h>

#include "calibration.h"

// Who touches the targets: a finger (or whatever touched the walk's
// prompt), or the panel's pen once the finger is done, which may be
// skipped.
enum class Touching { first, pen };

// Runs the walk for DEVICE on MONITOR (connector OUTPUT), whose desktop
// applies TRANSFORM after the matrix; returns the exit status
// (exit_status.h).
int run_calibration(GdkMonitor* monitor, const char* output, const char* device, calibration::Transform transform,
                    Touching touching);
