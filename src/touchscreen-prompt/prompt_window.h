// SPDX-License-Identifier: MIT
// The prompt itself: a plain, light window filling one monitor, that asks
// for that screen to be touched and offers a way past it when it has no
// touch panel. It shows and nothing more: touches on it are dropped, since
// the device, not the window, is what map-touchscreens watches.
#pragma once

#include <gtk/gtk.h>

// The background the window paints, as tests look for it on screen.
inline constexpr const char* prompt_background = "#fff3c4";

// What to do when the user asks to skip the screen: the button, Enter,
// Escape, or closing the window.
struct SkipAction {
  void (*run)(void* data);
  void* data;
};

// What the walk's windows share: a style sheet for the display, and the
// window shown full screen on MONITOR with keys (in the capture phase) to
// ON_KEY, closing it running ACTION, and, with DROP_TOUCHES, every touch
// on it dropped (where the device is what counts, not the window).
void use_style(GdkDisplay* display, const char* css);
void present_full_screen(GtkWindow* window, GdkMonitor* monitor, GCallback on_key, const SkipAction* action,
                         bool drop_touches);

// A label of the walk's windows: wrapped, centred, in STYLE_CLASS.
GtkWidget* centred_label(const char* text, const char* style_class);

// Opens the prompt full screen on `monitor`, naming `output` and
// `monitor_name` (may be null). `skip_action` must outlive the window.
GtkWindow* open_prompt(GdkMonitor* monitor, const char* output, const char* monitor_name,
                       const SkipAction* skip_action);
