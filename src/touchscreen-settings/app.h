// SPDX-License-Identifier: MIT
// What the app's window and its steps share: the window's widgets, what
// the engine last said the desktop holds, and the step under way.
#pragma once

#include <adwaita.h>

#include <string>
#include <vector>

#include "status_lines.h"

// What the step runs now.
enum class Doing { nothing, walk, root_apply, confirmation, revert };

// The step under way, if any: the screens it goes through one at a time,
// each walked (or calibrated), then confirmed on that screen, or put back.
struct Step {
  bool calibrate = false;
  std::vector<std::string> outputs;
  std::size_t next = 0;
  std::string output;                // the screen walked now
  std::vector<std::string> devices;  // and the devices walked there
  std::vector<std::string> mapped;   // nodes this step mapped and kept
  std::vector<std::string> summary;  // a line per screen, for people
  std::vector<std::string> pending;  // nodes a change mapped, until its Keep
  bool unconfirmed = false;          // a change was made that awaits its Keep
  // The engine's runs that the screen's change made, one --revert each:
  // the user's own, and root's through polkit.
  int pending_user = 0;
  int pending_root = 0;
  int kept_user = 0;  // and those of the screens kept, for Undo
  int kept_root = 0;
  DesktopFacts facts;  // what --describe said as the step began
  Doing doing = Doing::nothing;
};

struct App {
  AdwApplication* application = nullptr;
  GtkWindow* window = nullptr;
  GtkWidget* screens = nullptr;   // a group per output, rebuilt from the status
  GtkWidget* message = nullptr;   // what the last step did, or why it failed
  GtkWidget* tell_apart = nullptr;
  std::vector<StatusLine> status;
  bool busy = false;
  bool closing = false;  // what ends after the window closed starts nothing
  Step step;
  GSubprocess* running = nullptr;  // the engine or the prompt, while one runs
  // The runs of the last step that kept a change, which Undo puts back;
  // none known (a step of another day), Undo puts back the user's last.
  int undo_user = 0;
  int undo_root = 0;
};
