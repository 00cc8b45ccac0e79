// SPDX-License-Identifier: MIT
// touch-where CONNECTOR: a window full screen on the monitor of that
// connector that tells where touches land on it, as an application sees
// them. Prints "shown WIDTH HEIGHT" once it fills the monitor, then
// "down X Y" (window pixels) for each touch that begins, and for each time
// a pen's tip is put down; ends on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include "touchscreen-prompt/bare_x11.h"
#include "touchscreen-prompt/find_monitor.h"

namespace {

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer) {
  const GdkEventType type = gdk_event_get_event_type(event);
  // A pen's press has its tool; a touch's never has one.
  const bool pen_down = type == GDK_BUTTON_PRESS && gdk_event_get_device_tool(event) != nullptr;
  if (type != GDK_TOUCH_BEGIN && !pen_down) return FALSE;
  double x = 0, y = 0;
  gdk_event_get_position(event, &x, &y);
  std::printf("down %.2f %.2f\n", x, y);
  std::fflush(stdout);
  return FALSE;
}

// Said once the window has the monitor's size, which a compositor gives a
// full-screen window some frames after it is shown.
void on_resize(GtkDrawingArea*, int width, int height, gpointer monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(static_cast<GdkMonitor*>(monitor), &geometry);
  if (width != geometry.width || height != geometry.height) return;
  std::printf("shown %d %d\n", width, height);
  std::fflush(stdout);
}

gboolean on_signal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: touch-where CONNECTOR\n");
    return 2;
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr, "touch-where: no display\n");
    return 2;
  }
  GdkMonitor* monitor = find_monitor(gdk_display_get_default(), argv[1]);
  if (monitor == nullptr) {
    std::fprintf(stderr, "touch-where: no monitor on %s\n", argv[1]);
    return 2;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_signal, loop);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "touch-where");
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "resize", G_CALLBACK(on_resize), monitor);
  GtkEventController* events = gtk_event_controller_legacy_new();
  g_signal_connect(events, "event", G_CALLBACK(on_event), nullptr);
  gtk_widget_add_controller(area, events);
  gtk_window_set_child(GTK_WINDOW(window), area);
  gtk_window_fullscreen_on_monitor(GTK_WINDOW(window), monitor);
  cover_monitor_on_bare_x11(GTK_WINDOW(window), monitor);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
