// SPDX-License-Identifier: MIT
#include "prompt_window.h"

#include <glib/gi18n.h>

#include <string>

#include "bare_x11.h"

namespace {

// Builds the prompt and supplies the pieces that the confirmation window uses too: labels, style
// sheets and full-screen display. Whatever the user does to get past the prompt, by button, key or
// closing the window, ends in the caller's SkipAction; nothing here closes the window or quits a
// loop. The action is passed to the handlers as a bare pointer, so it has to stay valid as long as
// the window does.
void skip(const SkipAction* action) { action->run(action->data); }

gboolean on_key(GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer action) {
  // Enter is taken in the capture phase, before a focused button could react to it as well, so one
  // press runs the action once.
  if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_Escape) return FALSE;
  skip(static_cast<const SkipAction*>(action));
  return TRUE;
}

void on_button(GtkButton*, gpointer action) { skip(static_cast<const SkipAction*>(action)); }

gboolean on_close(GtkWindow*, gpointer action) {
  skip(static_cast<const SkipAction*>(action));
  // TRUE stops GTK's default handling, which would destroy the window; its end is left to whoever
  // supplied the action.
  return TRUE;
}

// A touch that lands on the window, the button included, must neither skip
// nor count: stop it before any widget sees it.
gboolean drop_touches(GtkEventControllerLegacy*, GdkEvent* event, gpointer) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      return TRUE;
    default:
      // Mouse and other events pass, so the button can still be clicked with a pointer.
      return FALSE;
  }
}

}  // namespace

GtkWidget* centred_label(const char* text, const char* style_class) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_widget_add_css_class(widget, style_class);
  gtk_label_set_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  return widget;
}

// The sheet applies to every window on the display and is not taken off again, so the rules passed
// in are scoped by a class on the window, such as "touchscreen-prompt".
void use_style(GdkDisplay* display, const char* css) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display holds its own reference; this drops the one from creation.
  g_object_unref(provider);
}

void present_full_screen(GtkWindow* window, GdkMonitor* monitor, GCallback on_key, const SkipAction* skip_action,
                         bool drop_window_touches) {
  // Signal data has to be a non-const pointer; the handlers cast it back to const and do not
  // change the action.
  auto* action = const_cast<SkipAction*>(skip_action);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  // This is the caller's handler: the parameter hides this file's own on_key, which open_prompt
  // passes in and the confirmation replaces with one that leaves Enter alone.
  g_signal_connect(keys, "key-pressed", on_key, action);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  if (drop_window_touches) {
    GtkEventController* touches = gtk_event_controller_legacy_new();
    // The capture phase runs from the window down to its children, so a touch is stopped before
    // the button's own gesture gets it.
    gtk_event_controller_set_propagation_phase(touches, GTK_PHASE_CAPTURE);
    g_signal_connect(touches, "event", G_CALLBACK(drop_touches), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), touches);
  }
  g_signal_connect(window, "close-request", G_CALLBACK(on_close), action);

  // Asked for before the window is presented, so that it first appears full screen on the right
  // monitor and not at normal size on another.
  gtk_window_fullscreen_on_monitor(window, monitor);
  cover_monitor_on_bare_x11(window, monitor);
  gtk_window_present(window);
}

GtkWindow* open_prompt(GdkMonitor* monitor, const char* output, const char* monitor_name,
                       const SkipAction* skip_action) {
  // The colour comes from prompt_background, so what is painted and what tests look for cannot
  // drift apart.
  const std::string css = std::string("window.touchscreen-prompt { background: ") + prompt_background +
                          "; color: #1a1a1a; }"
                          " .touchscreen-prompt .title { font-size: 48pt; font-weight: bold; }"
                          " .touchscreen-prompt .output { font-size: 24pt; }"
                          " .touchscreen-prompt button { font-size: 16pt; padding: 12px 24px; }";
  use_style(gdk_monitor_get_display(monitor), css.c_str());
  auto* action = const_cast<SkipAction*>(skip_action);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), _("Touch this screen"));
  gtk_widget_add_css_class(window, "touchscreen-prompt");

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 32);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(box), centred_label(_("Touch this screen"), "title"));
  std::string where = output;
  // With output "HDMI-1" and name "Left" the label reads "HDMI-1 — Left"; a null or empty name
  // leaves the connector alone, without a dangling dash.
  if (monitor_name != nullptr && *monitor_name != '\0') where = where + " \u2014 " + monitor_name;
  gtk_box_append(GTK_BOX(box), centred_label(where.c_str(), "output"));
  GtkWidget* button = gtk_button_new_with_label(_("No touch screen here"));
  gtk_widget_set_name(button, "skip");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_button), action);
  gtk_box_append(GTK_BOX(box), button);
  gtk_box_append(GTK_BOX(box), centred_label(_("or press Enter"), "hint"));
  gtk_window_set_child(GTK_WINDOW(window), box);
  // Touches are dropped here, so a finger on the "No touch screen here" button does not skip the
  // very screen it proves to have a touch panel.
  present_full_screen(GTK_WINDOW(window), monitor, G_CALLBACK(on_key), skip_action, true);
  return GTK_WINDOW(window);
}
