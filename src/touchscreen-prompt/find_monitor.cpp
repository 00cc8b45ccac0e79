// SPDX-License-Identifier: MIT
#include "find_monitor.h"

#include <cstring>

namespace {

// The list holds a reference to each monitor; so do we, until we return.
GdkMonitor* monitor_at(GListModel* monitors, guint i) {
  auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
  g_object_unref(monitor);
  return monitor;
}

}  // namespace

GdkMonitor* find_monitor(GdkDisplay* display, const char* connector) {
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    GdkMonitor* monitor = monitor_at(monitors, i);
    const char* name = gdk_monitor_get_connector(monitor);
    // A monitor may have no connector name, and strcmp must not be given null. The match is exact:
    // "HDMI-1" does not find "HDMI-A-1".
    if (name != nullptr && std::strcmp(name, connector) == 0) return monitor;
  }
  return nullptr;
}

std::string connector_names(GdkDisplay* display) {
  std::string names;
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    const char* name = gdk_monitor_get_connector(monitor_at(monitors, i));
    // The blank goes before each name but the first, so two monitors give "HDMI-1 DP-1" with none
    // trailing.
    if (!names.empty()) names += ' ';
    // Unnamed monitors are listed too, though find_monitor can never return one.
    names += name != nullptr ? name : "(unnamed)";
  }
  return names.empty() ? "none" : names;
}
