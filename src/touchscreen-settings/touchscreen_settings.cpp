// SPDX-License-Identifier: MIT
// touchscreen-settings: the touchscreens of each screen, set up, calibrated
// and put back by touch alone, through map-touchscreens (engine.h). One
// copy runs: starting another raises this one's window.
#include <adwaita.h>
#include <glib-unix.h>
#include <glib/gi18n.h>

#include <clocale>
#include <csignal>

#include "app.h"
#include "engine.h"
#include "steps.h"
#include "window.h"

namespace {

void on_activate(GApplication*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->window == nullptr) {
    build_window(app);
    refresh_status(app);
  }
  gtk_window_present(app->window);
}

// A logout, or a kill, ends the app as closing its window does: a change
// that awaits its Keep is put back first.
gboolean on_signal(gpointer data) {
  auto* app = static_cast<App*>(data);
  end_steps_for_closing(app);
  g_application_quit(G_APPLICATION(app->application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  bindtextdomain(GETTEXT_PACKAGE, (program_folder() + "/" LOCALE_FROM_HERE).c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
  g_set_application_name(_("Touchscreens"));

  App app;
  app.application = adw_application_new("io.github.touch_release_probe.Settings", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app.application, "activate", G_CALLBACK(on_activate), &app);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, &app);
  const int status = g_application_run(G_APPLICATION(app.application), argc, argv);
  g_object_unref(app.application);
  return status;
}
