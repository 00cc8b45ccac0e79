// SPDX-License-Identifier: MIT
// The app's window: each connected output with the touch devices on it,
// whether each is calibrated and where its mapping is kept, the devices on
// no output; the steps' buttons, each big enough for a finger; and a line
// saying what the last step did.
#pragma once

#include "app.h"

// Builds the window for APP's application.
void build_window(App* app);

// Shows APP's status anew.
void show_status(App* app);

// Says TEXT under the screens: what a step did (an error, with ERROR).
void show_message(App* app, const std::string& text, bool error);

// Greys out the steps while one runs.
void set_busy(App* app, bool busy);
