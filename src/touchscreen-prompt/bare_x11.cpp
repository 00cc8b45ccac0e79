// SPDX-License-Identifier: MIT
#include "bare_x11.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace {

#ifdef GDK_WINDOWING_X11
// Sizes the window by a direct Xlib call once it is mapped, when its X window exists. It backs out
// if the display is not X11 or a window manager announces full-screen support.
void on_map(GtkWidget* window, gpointer monitor) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkDisplay* display = gdk_surface_get_display(surface);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  if (gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(display), "_NET_WM_STATE_FULLSCREEN")) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(GDK_MONITOR(monitor), &area);
  const int scale = gdk_monitor_get_scale_factor(GDK_MONITOR(monitor));
  // GDK measures in logical pixels, X in device pixels: 1280x720 at scale 2 becomes 2560x1440.
  XMoveResizeWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), area.x * scale,
                    area.y * scale, area.width * scale, area.height * scale);
}
#endif

}  // namespace

void cover_monitor_on_bare_x11([[maybe_unused]] GtkWindow* window, [[maybe_unused]] GdkMonitor* monitor) {
#ifdef GDK_WINDOWING_X11
  g_signal_connect(window, "map", G_CALLBACK(on_map), monitor);
#endif
}
