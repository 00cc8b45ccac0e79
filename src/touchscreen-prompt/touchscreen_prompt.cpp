// SPDX-License-Identifier: MIT
// touchscreen-prompt OUTPUT [MONITOR]: fills the monitor on connector
// OUTPUT with "Touch this screen", for map-touchscreens' walk, so that of
// two identical monitors the user knows which to touch; until the walk
// ends it with a signal, the user says the screen has no touch panel, or
// the display or monitor goes away (exit_status.h).
//
// touchscreen-prompt --calibrate OUTPUT DEVICE [TRANSFORM]: the calibration
// walk for DEVICE on that monitor (calibrate.h); TRANSFORM is the output's
// wl_output transform (0 to 7), where the desktop applies it after the
// matrix. --calibrate-pen: the same for the panel's pen, once the finger
// is done; it says so, and the person may skip it.
//
// touchscreen-prompt --confirm SECONDS OUTPUT: "Keep" on that monitor, for
// the settings app once a step changed it (confirm.h).
//
// touchscreen-prompt --panel-turn OUTPUT: prints the turn (0 to 3) of the
// panel on connector OUTPUT inside its case (panel_orientation.h), with
// no display needed.
#include <glib-unix.h>
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calibrate.h"
#include "confirm.h"
#include "exit_status.h"
#include "find_monitor.h"
#include "panel_orientation.h"
#include "prompt_window.h"

namespace {

struct Run {
  GMainLoop* loop;
  int status;  // -1 until the first way out is taken
};

void finish(Run* run, int status) {
  if (run->status == -1) run->status = status;
  g_main_loop_quit(run->loop);
}

void on_skip(void* run) { finish(static_cast<Run*>(run), exit_skipped); }

// Kept for the signals that may follow while the window closes (a logout
// sends several; timeout(1) sends its own to the whole process group):
// without it, the next one would end the prompt by default, as killed.
gboolean on_signal(gpointer run) {
  finish(static_cast<Run*>(run), exit_done);
  return G_SOURCE_CONTINUE;
}

void on_display_closed(GdkDisplay*, gboolean, gpointer run) {
  std::fprintf(stderr, "touchscreen-prompt: the display went away\n");
  finish(static_cast<Run*>(run), exit_no_display);
}

// The monitor itself unplugged: nothing left to touch.
void on_monitor_gone(GdkMonitor*, gpointer run) {
  std::fprintf(stderr, "touchscreen-prompt: the monitor went away\n");
  finish(static_cast<Run*>(run), exit_no_monitor);
}

// Seconds for a confirmation: 1 to 600.
int seconds_from(const char* text) {
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && seconds >= 1 && seconds <= 600 ? static_cast<int>(seconds) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The window's class (X) and app id (Wayland), by which it is found.
  g_set_prgname("touchscreen-prompt");
  std::setlocale(LC_ALL, "");
  // The catalogues lie under the prefix that this program lies in.
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  char* here = g_path_get_dirname(self != nullptr ? self : ".");
  char* locale = g_build_filename(here, LOCALE_FROM_HERE, nullptr);
  bindtextdomain(GETTEXT_PACKAGE, locale);
  g_free(locale);
  g_free(here);
  g_free(self);
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);

  if (argc == 3 && std::strcmp(argv[1], "--panel-turn") == 0) {
    std::printf("%d\n", panel_turn(argv[2]));
    return exit_done;
  }
  const bool pen = argc > 1 && std::strcmp(argv[1], "--calibrate-pen") == 0;
  const bool calibrate = pen || (argc > 1 && std::strcmp(argv[1], "--calibrate") == 0);
  const bool confirm = argc > 1 && std::strcmp(argv[1], "--confirm") == 0;
  const char* transform = calibrate && argc == 5 ? argv[4] : "0";
  const bool transform_ok = transform[0] >= '0' && transform[0] <= '7' && transform[1] == '\0';
  const int seconds = confirm && argc == 4 ? seconds_from(argv[2]) : 0;
  const bool usage_ok = calibrate ? argc >= 4 && argc <= 5 && transform_ok
                        : confirm ? argc == 4 && seconds > 0
                                  : argc >= 2 && argc <= 3 && argv[1][0] != '-';
  if (!usage_ok) {
    std::fprintf(stderr, "usage: touchscreen-prompt OUTPUT [MONITOR]\n"
                         "       touchscreen-prompt --calibrate OUTPUT DEVICE [TRANSFORM]\n"
                         "       touchscreen-prompt --calibrate-pen OUTPUT DEVICE [TRANSFORM]\n"
                         "       touchscreen-prompt --confirm SECONDS OUTPUT\n"
                         "       touchscreen-prompt --panel-turn OUTPUT\n");
    return exit_failed;
  }
  const char* output = confirm ? argv[3] : calibrate ? argv[2] : argv[1];
  const char* monitor_name = !calibrate && !confirm && argc > 2 ? argv[2] : nullptr;

  // GTK would print its own warnings for a missing display; say it once.
  if (!gtk_init_check()) {
    std::fprintf(stderr, "touchscreen-prompt: cannot open a display (neither WAYLAND_DISPLAY nor DISPLAY reaches one)\n");
    return exit_no_display;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = find_monitor(display, output);
  if (monitor == nullptr) {
    std::fprintf(stderr, "touchscreen-prompt: no monitor on %s; the display has: %s\n", output,
                 connector_names(display).c_str());
    return exit_no_monitor;
  }

  if (calibrate) {
    return run_calibration(monitor, output, argv[3], static_cast<calibration::Transform>(transform[0] - '0'),
                           pen ? Touching::pen : Touching::first);
  }
  if (confirm) return run_confirmation(monitor, output, seconds);

  Run run{g_main_loop_new(nullptr, FALSE), -1};
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, &run);
  g_signal_connect(display, "closed", G_CALLBACK(on_display_closed), &run);
  g_signal_connect(monitor, "invalidate", G_CALLBACK(on_monitor_gone), &run);
  const SkipAction skip{on_skip, &run};
  open_prompt(monitor, output, monitor_name, &skip);
  g_main_loop_run(run.loop);
  return run.status;
}
