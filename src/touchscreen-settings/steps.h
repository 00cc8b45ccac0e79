// SPDX-License-Identifier: MIT
// The app's steps, each run through the engine: the status read anew; Set
// Up and Calibrate, one screen at a time, each change confirmed on its own
// screen by a touch on Keep or else put back; Undo; Export; and telling
// identical panels apart, as root through polkit.
#pragma once

#include <string>

#include "app.h"

// Reads the status anew and shows it.
void refresh_status(App* app);

void start_setup(App* app);
// Calibrates the screen on OUTPUT, or every screen with a device for "".
void start_calibration(App* app, const std::string& output);
void undo_last(App* app);
void export_lines(App* app);
void tell_apart(App* app);

// As the window closes: ends what runs, and puts back a change that was
// not confirmed.
void end_steps_for_closing(App* app);
