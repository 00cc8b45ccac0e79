// SPDX-License-Identifier: MIT
#include "confirm.h"

#include <glib-unix.h>
#include <glib/gi18n.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "exit_status.h"
#include "prompt_window.h"

namespace {

// Asks whether a changed setting stays and turns the answer into an exit status. run_confirmation
// builds the window and blocks in a main loop; the button, keys, signals, timers and lost monitor
// or display each end in finish, which records the status and quits that loop. They share one
// Confirmation on run_confirmation's stack, so the window and both timers are taken down before it
// returns. The countdown starts late, at the first frame or, failing that, after a fixed wait.
struct Confirmation {
  GMainLoop* loop;
  const char* output;
  // Counts down from the seconds asked for; on_tick alone lowers it, and only once the countdown
  // has started.
  int left;  // seconds
  GtkWidget* countdown;
  // -1 until a way out is taken; 0 could not mark that, being exit_done.
  int status;
  guint tick;  // the countdown's timer, once it runs
  guint latest;  // the timer that starts it if no frame ever comes
};

// A frame that the desktop never draws must not hold a change forever.
constexpr guint latest_start_seconds = 10;

// The first status wins: if a touch on Keep has set 0 and a SIGTERM is handled before the loop
// returns, the status stays 0 and the loop is merely told to quit again.
void finish(Confirmation* confirmation, int status) {
  if (confirmation->status == -1) confirmation->status = status;
  g_main_loop_quit(confirmation->loop);
}

// ngettext picks the plural form from the number, so 1 gives "Put back in 1 second" and 5 gives
// "Put back in 5 seconds". The label copies the text, hence the free.
void show_left(Confirmation* confirmation) {
  char* text = g_strdup_printf(
      ngettext("Put back in %d second", "Put back in %d seconds", static_cast<unsigned long>(confirmation->left)),
      confirmation->left);
  gtk_label_set_text(GTK_LABEL(confirmation->countdown), text);
  g_free(text);
}

// Runs once a second. With 3 seconds asked for, the label goes from 3 to 2 to 1, and the third
// tick brings the count to 0 and ends it: three full seconds, with 0 never shown.
gboolean on_tick(gpointer data) {
  auto* confirmation = static_cast<Confirmation*>(data);
  if (--confirmation->left > 0) {
    show_left(confirmation);
    return G_SOURCE_CONTINUE;
  }
  std::fprintf(stderr, "%s: not confirmed in time; nothing kept.\n", confirmation->output);
  finish(confirmation, exit_timed_out);
  // Returning G_SOURCE_REMOVE destroys this timer, so its id is cleared; otherwise
  // run_confirmation would remove a source that no longer exists.
  confirmation->tick = 0;
  return G_SOURCE_REMOVE;
}

// The seconds count from the window's first frame, not from its start: a
// slow desktop (a loaded machine, software rendering) may take seconds to
// show the window, and those seconds are not the person's.
void start_countdown(Confirmation* confirmation) {
  // Both the first frame and the fallback timer lead here; whichever comes second finds the timer
  // running and must not start another, which would count twice as fast.
  if (confirmation->tick != 0) return;
  confirmation->tick = g_timeout_add(1000, on_tick, confirmation);
  if (confirmation->latest != 0) g_source_remove(confirmation->latest);
  confirmation->latest = 0;
}

gboolean on_first_frame(GtkWidget*, GdkFrameClock*, gpointer data) {
  start_countdown(static_cast<Confirmation*>(data));
  // One frame is enough: this takes the tick callback off the window.
  return G_SOURCE_REMOVE;
}

gboolean on_no_frame(gpointer data) {
  auto* confirmation = static_cast<Confirmation*>(data);
  // This timer ends by its return value, so its id is cleared first and start_countdown has no
  // fallback left to remove.
  confirmation->latest = 0;
  start_countdown(confirmation);
  return G_SOURCE_REMOVE;
}

void on_keep(GtkGestureClick*, int, double, double, gpointer data) {
  finish(static_cast<Confirmation*>(data), exit_done);
}

// Has the signature SkipAction wants, so that the button, Escape and closing the window all take
// this one path.
void put_back(void* data) { finish(static_cast<Confirmation*>(data), exit_skipped); }

void on_put_back(GtkButton*, gpointer action) {
  auto* skip = static_cast<const SkipAction*>(action);
  skip->run(skip->data);
}

gboolean on_key(GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer action) {
  // Keys arrive here before any widget sees them; those not taken travel on, so the focused button
  // still answers to the keyboard.
  if (key != GDK_KEY_Escape) return FALSE;
  on_put_back(nullptr, action);
  return TRUE;
}

// Ended from outside (the app closed): nothing kept. Kept for the signals
// that may follow.
gboolean on_signal(gpointer data) {
  // Unlike the prompt, where a signal is the normal end and gives exit_done, here exit_done would
  // mean that Keep was touched.
  finish(static_cast<Confirmation*>(data), exit_stopped);
  return G_SOURCE_CONTINUE;
}

void on_monitor_gone(GdkMonitor*, gpointer data) {
  auto* confirmation = static_cast<Confirmation*>(data);
  std::fprintf(stderr, "%s: the monitor went away; nothing kept.\n", confirmation->output);
  finish(confirmation, exit_no_monitor);
}

void on_display_closed(GdkDisplay*, gboolean, gpointer data) {
  auto* confirmation = static_cast<Confirmation*>(data);
  std::fprintf(stderr, "%s: the display went away; nothing kept.\n", confirmation->output);
  finish(confirmation, exit_no_display);
}

// "Keep" looks like a button, but only a touch presses it: a mouse or a
// key would keep a mapping that no finger has tried.
GtkWidget* keep_button(Confirmation* confirmation) {
  GtkWidget* keep = gtk_label_new(_("Keep"));
  gtk_widget_set_name(keep, "keep");
  gtk_widget_add_css_class(keep, "keep");
  gtk_widget_set_halign(keep, GTK_ALIGN_CENTER);
  gtk_accessible_update_property(GTK_ACCESSIBLE(keep), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 _("Touch it with a finger on this screen"), -1);
  GtkGesture* touch = gtk_gesture_click_new();
  // The gesture then ignores mouse presses, and a label, unlike a button, has no key activation of
  // its own.
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(touch), TRUE);
  g_signal_connect(touch, "released", G_CALLBACK(on_keep), confirmation);
  // The widget takes ownership of the gesture, so nothing is unreferenced here.
  gtk_widget_add_controller(keep, GTK_EVENT_CONTROLLER(touch));
  return keep;
}

}  // namespace

int run_confirmation(GdkMonitor* monitor, const char* output, int seconds) {
  Confirmation confirmation{g_main_loop_new(nullptr, FALSE), output, seconds, nullptr, -1, 0, 0};
  // GLib runs on_signal from the main loop, not in the signal handler itself, so it may call
  // finish like any other callback.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, &confirmation);
  g_signal_connect(monitor, "invalidate", G_CALLBACK(on_monitor_gone), &confirmation);
  g_signal_connect(gdk_monitor_get_display(monitor), "closed", G_CALLBACK(on_display_closed), &confirmation);

  use_style(gdk_monitor_get_display(monitor),
            "window.touchscreen-confirm { background: #e3f1ff; color: #1a1a1a; }"
            " .touchscreen-confirm .title { font-size: 40pt; font-weight: bold; }"
            " .touchscreen-confirm .output, .touchscreen-confirm .countdown { font-size: 20pt; }"
            " .touchscreen-confirm .hint { font-size: 16pt; }"
            " .touchscreen-confirm .keep { font-size: 28pt; font-weight: bold; color: white; background: #1c71d8;"
            "   border-radius: 9999px; padding: 24px 96px; min-height: 96px; }"
            " .touchscreen-confirm button { font-size: 16pt; padding: 12px 32px; min-height: 48px; }");
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), _("Keep this touchscreen's setting?"));
  gtk_widget_add_css_class(window, "touchscreen-confirm");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 32);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(box), centred_label(_("Keep this setting?"), "title"));
  gtk_box_append(GTK_BOX(box), centred_label(output, "output"));
  gtk_box_append(GTK_BOX(box), centred_label(_("Touch Keep with your finger, on this screen."), "hint"));
  gtk_box_append(GTK_BOX(box), keep_button(&confirmation));
  confirmation.countdown = centred_label("", "countdown");
  // Shows the full time at once; the number stands still until the countdown starts.
  show_left(&confirmation);
  gtk_box_append(GTK_BOX(box), confirmation.countdown);
  // Handlers keep a pointer to this local, so the window must be destroyed before the function
  // returns.
  const SkipAction action{put_back, &confirmation};
  GtkWidget* put_back_button = gtk_button_new_with_label(_("Put Back Now"));
  gtk_widget_set_name(put_back_button, "put-back");
  gtk_widget_set_halign(put_back_button, GTK_ALIGN_CENTER);
  g_signal_connect(put_back_button, "clicked", G_CALLBACK(on_put_back), const_cast<SkipAction*>(&action));
  gtk_box_append(GTK_BOX(box), put_back_button);
  gtk_window_set_child(GTK_WINDOW(window), box);
  // Touches are let through here, as Keep depends on them.
  present_full_screen(GTK_WINDOW(window), monitor, G_CALLBACK(on_key), &action, false);

  gtk_widget_add_tick_callback(window, on_first_frame, &confirmation, nullptr);
  // Set before the loop runs, so that even a window that never gets a frame times out: after 10
  // seconds of waiting plus the seconds asked for.
  confirmation.latest = g_timeout_add_seconds(latest_start_seconds, on_no_frame, &confirmation);
  g_main_loop_run(confirmation.loop);
  // At most one of the two is still pending: the fallback before the countdown starts, the tick
  // after. Both are 0 when the time ran out.
  for (guint source : {confirmation.tick, confirmation.latest})
    if (source != 0) g_source_remove(source);
  gtk_window_destroy(GTK_WINDOW(window));
  // Only finish quits the loop, and it sets the status first, so -1 is not returned.
  return confirmation.status;
}
