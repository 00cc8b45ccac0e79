// SPDX-License-Identifier: MIT
// The app's one boundary: it runs map-touchscreens (and the prompt's
// confirmation) and reads only what is meant for programs, their standard
// output and exit status; a failure is shown as the engine's own last
// line on standard error, never matched as text.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "program_folder.h"

struct Outcome {
  int status = 0;     // the exit status; 128 + the signal for one killed
  std::string out;    // standard output, whole
  std::string said;   // the last line of standard error, its program's name dropped
};

// map-touchscreens' exit statuses that the app tells apart.
inline constexpr int engine_identical = 3;    // devices that look the same: --tell-apart
inline constexpr int engine_all_skipped = 4;  // the screen was skipped
// pkexec's own: not authorised, or the password dialog dismissed.
inline constexpr int polkit_refused = 127;
inline constexpr int polkit_dismissed = 126;
// The confirmation's: Keep touched.
inline constexpr int confirm_kept = 0;

// The programs, beside this one as installed: map-touchscreens in the same
// folder, the prompt in libexec.
std::string engine_program();
std::string prompt_program();

// Runs ARGV (the program first) without a shell and calls DONE on the main
// loop when it has ended; its process lands in *RUNNING until then, for
// ending it early. Fails (DONE with status 127, said why) when it cannot be
// started.
void run_program(const std::vector<std::string>& argv, GSubprocess** running, std::function<void(const Outcome&)> done);

// Runs ARGV and waits for it: for the app's last step as it closes.
Outcome run_program_now(const std::vector<std::string>& argv);
