// SPDX-License-Identifier: MIT
#include "calibration_window.h"

#include <glib/gi18n.h>

#include <cmath>
#include <string>

#include "prompt_window.h"

namespace {

// Reads the target afresh at each draw, so a change to target->at shows once a redraw is queued.
// The position is scaled by the area's current size and so stays right if that changes. On 1920 by
// 1080 the size is 1080 / 24 = 45: a cross 90 across, with a circle of radius 22.5 at its centre.
void draw_target(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
  const auto* target = static_cast<const TargetView*>(data);
  const double x = target->at.x * width, y = target->at.y * height;
  const double size = std::fmin(width, height) / 24.0;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, x - size, y);
  cairo_line_to(cr, x + size, y);
  cairo_move_to(cr, x, y - size);
  cairo_line_to(cr, x, y + size);
  // Stroking also clears the path. Without it the cross would be drawn again in the circle's red,
  // and a line would join its end to the circle.
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_arc(cr, x, y, size / 2, 0, 2 * M_PI);
  cairo_stroke(cr);
}

void cancel(const SkipAction* action) { action->run(action->data); }

// Escape does what the button does, and is reported as handled; other keys are left for whoever
// else listens.
gboolean on_key(GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer action) {
  if (key != GDK_KEY_Escape) return FALSE;
  cancel(static_cast<const SkipAction*>(action));
  return TRUE;
}

void on_button(GtkButton*, gpointer action) { cancel(static_cast<const SkipAction*>(action)); }

}  // namespace

// Keeps TARGET and CANCEL_ACTION by pointer, so both must outlive the window. It fills in
// target->area, and the caller moves the target by changing target->at and queueing a redraw of
// that area.
GtkWindow* open_calibration_window(GdkMonitor* monitor, const char* output, bool pen, const SkipAction* cancel_action,
                                   TargetView* target) {
  const std::string css = std::string("window.touchscreen-calibration { background: ") + prompt_background +
                          "; color: #1a1a1a; } .touchscreen-calibration .title { font-size: 20pt; }"
                          // A finger's target, as the prompt's button.
                          " .touchscreen-calibration button { font-size: 16pt; padding: 12px 24px; }";
  use_style(gdk_monitor_get_display(monitor), css.c_str());
  // Signal data is passed as a plain pointer, so the const is dropped here; the handlers put it
  // back and do not change the action.
  auto* action = const_cast<SkipAction*>(cancel_action);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), _("Touch the targets"));
  gtk_widget_add_css_class(window, "touchscreen-calibration");
  GtkWidget* overlay = gtk_overlay_new();
  target->area = gtk_drawing_area_new();
  // No destroy function is given: the area does not own the target.
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(target->area), draw_target, target, nullptr);
  gtk_widget_set_hexpand(target->area, TRUE);
  gtk_widget_set_vexpand(target->area, TRUE);
  // The area is the overlay's main child and the words lie over it, so they take no room from it.
  // In a box beside them it would be shorter, and the targets' shares would no longer be shares of
  // the whole window.
  gtk_overlay_set_child(GTK_OVERLAY(overlay), target->area);

  // The words and the way out at the foot, between the lower targets.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(box, 24);
  // The output's name on one line: its hyphens do not break.
  std::string unbroken;
  // Copied byte by byte, with each plain hyphen replaced by U+2011, the one that does not break:
  // HDMI-A-1 stays whole when the label wraps.
  for (const char* c = output; *c != '\0'; ++c) unbroken += *c == '-' ? "\u2011" : std::string(1, *c);
  char* title = g_strdup_printf(pen ? _("Now with the pen: touch the centre of each target on %s with its tip")
                                    : _("Touch the centre of each target on %s"),
                                unbroken.c_str());
  GtkWidget* words = centred_label(title, "title");
  g_free(title);
  // Wrapped between the lower targets, on a small screen too.
  gtk_label_set_max_width_chars(GTK_LABEL(words), 48);
  gtk_box_append(GTK_BOX(box), words);
  GtkWidget* button = gtk_button_new_with_label(pen ? _("Skip the Pen") : _("Cancel"));
  gtk_widget_set_name(button, pen ? "skip-pen" : "cancel");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_button), action);
  gtk_box_append(GTK_BOX(box), button);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
  gtk_window_set_child(GTK_WINDOW(window), overlay);

  // Comes last, once the content is in place. The key handler gets the same action as the button,
  // so both ways out end in the same call.
  present_full_screen(GTK_WINDOW(window), monitor, G_CALLBACK(on_key), cancel_action, true);
  return GTK_WINDOW(window);
}
