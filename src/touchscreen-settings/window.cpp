// SPDX-License-Identifier: MIT
#include "window.h"

#include <glib/gi18n.h>

#include "steps.h"

namespace {

// Every control at least 48 pixels each way, for a finger.
constexpr const char* style =
    ".touch-target { min-height: 48px; min-width: 48px; padding-left: 24px; padding-right: 24px; }"
    " .touch-target.pill { min-height: 28px; }"
    " row.device, row.empty { min-height: 56px; }"
    " .screen-heading { margin-top: 12px; }";

// TEXT goes in as plain text, not markup, and long lines wrap. STYLE_CLASS may be null, which
// leaves the label unstyled.
GtkWidget* plain_label(const std::string& text, const char* style_class) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  if (style_class != nullptr) gtk_widget_add_css_class(label, style_class);
  return label;
}

// A button for the application's action NAME ("app.NAME").
GtkWidget* touch_button(const char* text, const char* name, const char* style_class) {
  // An underscore in TEXT marks the letter that works with Alt, so a translation needs one too.
  GtkWidget* button = gtk_button_new_with_mnemonic(text);
  gtk_widget_set_name(button, name);
  // Tied to the action by its name, the button needs no click handler, and it greys out by itself
  // while the action is disabled; set_busy relies on that.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), (std::string("app.") + name).c_str());
  gtk_widget_add_css_class(button, "touch-target");
  if (style_class != nullptr) gtk_widget_add_css_class(button, style_class);
  return button;
}

// A port as people read it: a by-path link's name, without its folder.
std::string port_of(const std::string& key) {
  // "/dev/input/by-path/usb-1" gives "usb-1"; a key without a slash is returned whole.
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Where something is kept, a file in the home as ~/FILE.
std::string shown_place(const std::string& kept) {
  const std::string place = place_of(kept);
  const std::string home = g_get_home_dir();
  // With the home "/home/pi", "/home/pi/.config/a" becomes "~/.config/a". "/home/pi2/a" stays
  // whole, as the character after the home must be a slash, and so does the home itself. What
  // begins with "setting:" is never shortened.
  if (kept.rfind("setting:", 0) != 0 && place.size() > home.size() && place.compare(0, home.size(), home) == 0 &&
      place[home.size()] == '/') {
    // Appended, not replaced or prefixed in place: g++ 12 warns there of
    // an overlap that cannot be, at -O2 and above.
    std::string shown(1, '~');
    // Copies from the slash after the home onwards, so "~" is followed by "/".
    shown.append(place, home.size(), std::string::npos);
    return shown;
  }
  return place;
}

// What a device's row says under its name: its port, its calibration,
// where its mapping is kept.
std::string device_details(const StatusLine& line) {
  std::string details;
  // Puts a middle dot between parts, but none before the first.
  auto add = [&details](const std::string& part) { details += (details.empty() ? "" : " \u00b7 ") + part; };
  if (!line.key.empty()) add(std::string(_("Port")) + " " + port_of(line.key));
  add(line.calibration.empty() ? _("Not calibrated") : _("Calibrated"));
  // A device with an output but no mapping is told as not kept; with neither, nothing is said
  // about keeping.
  if (!line.mapping.empty()) {
    add(std::string(_("Kept in")) + " " + shown_place(line.mapping));
  } else if (!line.output.empty()) {
    add(_("Not kept"));
  }
  if (!line.output.empty() && !line.connected) {
    // The formatted text is allocated by GLib; add copies it into the details, so it can be freed
    // straight after.
    char* text = g_strdup_printf(_("Kept for %s, which is not connected"), line.output.c_str());
    add(text);
    g_free(text);
  }
  return details;
}

GtkWidget* device_row(const StatusLine& line) {
  GtkWidget* row = adw_action_row_new();
  // A device names itself: its name is text, never markup.
  adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
  // Markup has to be off before this, or a name such as "A & B" would be parsed as markup. A
  // device without a name is titled by its node.
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), line.name.empty() ? line.node.c_str() : line.name.c_str());
  adw_action_row_set_subtitle(ADW_ACTION_ROW(row), device_details(line).c_str());
  gtk_widget_add_css_class(row, "device");
  gtk_widget_set_name(row, line.node.c_str());
  return row;
}

// One screen: its output and monitor, and its devices, each a row.
GtkWidget* screen_group(App* app, const std::string& output, const std::string& monitor) {
  // An empty OUTPUT asks for the group of devices on no screen, which gets its own heading and no
  // Calibrate button.
  GtkWidget* group = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* titles = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(titles, TRUE);
  gtk_widget_add_css_class(heading, "screen-heading");
  gtk_box_append(GTK_BOX(titles), plain_label(output.empty() ? _("On No Screen") : output, "heading"));
  if (!monitor.empty()) gtk_box_append(GTK_BOX(titles), plain_label(monitor, "dim-label"));
  gtk_box_append(GTK_BOX(heading), titles);
  bool has_device = false;
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  gtk_widget_add_css_class(list, "boxed-list");
  for (const StatusLine& line : app->status) {
    // A line without a node has no device to make a row of, though show_status may still take a
    // monitor's name from it.
    if (line.node.empty()) continue;
    // A device kept for an output that is not connected goes with those on no screen. So each
    // device's line fits either the empty OUTPUT or one connected output, never both.
    const bool here = output.empty() ? line.output.empty() || !line.connected : line.connected && line.output == output;
    if (!here) continue;
    gtk_list_box_append(GTK_LIST_BOX(list), device_row(line));
    has_device = true;
  }
  // Seen only under a named output: show_status asks for the group without one only once it has
  // found a device for it.
  if (!has_device) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("No touchscreen on this screen"));
    gtk_widget_add_css_class(row, "empty");
    gtk_list_box_append(GTK_LIST_BOX(list), row);
  } else if (!output.empty()) {
    GtkWidget* calibrate = touch_button(_("_Calibrate"), "calibrate", nullptr);
    // The target's type "s" must match the parameter that the "calibrate" action declares, or the
    // button could not be pressed. It carries the output's name to on_calibrate.
    gtk_actionable_set_action_target(GTK_ACTIONABLE(calibrate), "s", output.c_str());
    gtk_widget_set_valign(calibrate, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(calibrate, _("Calibrate the touchscreen of this screen"));
    gtk_box_append(GTK_BOX(heading), calibrate);
  }
  gtk_box_append(GTK_BOX(group), heading);
  gtk_box_append(GTK_BOX(group), list);
  return group;
}

void on_setup(GSimpleAction*, GVariant*, gpointer data) { start_setup(static_cast<App*>(data)); }
// The empty output stands for every screen with a device.
void on_calibrate_all(GSimpleAction*, GVariant*, gpointer data) { start_calibration(static_cast<App*>(data), ""); }
void on_calibrate(GSimpleAction*, GVariant* output, gpointer data) {
  // The action's declared type "s" ensures that OUTPUT is a string here. The variant still owns
  // the text, and the call makes its own std::string of it.
  start_calibration(static_cast<App*>(data), g_variant_get_string(output, nullptr));
}
void on_undo(GSimpleAction*, GVariant*, gpointer data) { undo_last(static_cast<App*>(data)); }
void on_export(GSimpleAction*, GVariant*, gpointer data) { export_lines(static_cast<App*>(data)); }
void on_tell_apart(GSimpleAction*, GVariant*, gpointer data) { tell_apart(static_cast<App*>(data)); }

// The steps are the application's actions, which its buttons name; so
// are they reached from outside too (over D-Bus, as GApplication offers).
const GActionEntry step_actions[] = {
    {"set-up", on_setup, nullptr, nullptr, nullptr, {}},
    {"calibrate-all", on_calibrate_all, nullptr, nullptr, nullptr, {}},
    {"calibrate", on_calibrate, "s", nullptr, nullptr, {}},
    {"undo", on_undo, nullptr, nullptr, nullptr, {}},
    {"export", on_export, nullptr, nullptr, nullptr, {}},
    {"tell-apart", on_tell_apart, nullptr, nullptr, nullptr, {}},
};

gboolean on_close(GtkWindow*, gpointer data) {
  end_steps_for_closing(static_cast<App*>(data));
  // FALSE lets GTK go on and close the window; TRUE would keep it open.
  return FALSE;
}

}  // namespace

// Rebuilds every group from app->status, so nothing may hold on to a row or heading from one call
// to the next.
void show_status(App* app) {
  while (GtkWidget* child = gtk_widget_get_first_child(app->screens)) gtk_box_remove(GTK_BOX(app->screens), child);
  for (const std::string& output : connected_outputs(app->status)) {
    std::string monitor;
    // Any line of this output may name the monitor; if several do, the last one counts.
    for (const StatusLine& line : app->status) {
      if (line.output == output && !line.monitor.empty()) monitor = line.monitor;
    }
    gtk_box_append(GTK_BOX(app->screens), screen_group(app, output, monitor));
  }
  for (const StatusLine& line : app->status) {
    if (!line.node.empty() && (line.output.empty() || !line.connected)) {
      gtk_box_append(GTK_BOX(app->screens), screen_group(app, "", ""));
      // One group takes all such devices, so the first one found is enough. The test above must
      // stay in step with the one in screen_group.
      break;
    }
  }
}

void show_message(App* app, const std::string& text, bool error) {
  gtk_label_set_text(GTK_LABEL(app->message), text.c_str());
  // Empty text hides the line, so it takes no room.
  gtk_widget_set_visible(app->message, !text.empty());
  if (error) {
    gtk_widget_add_css_class(app->message, "error");
  } else {
    // The same label serves every message, so an earlier error's colour has to be taken off.
    gtk_widget_remove_css_class(app->message, "error");
  }
}

// Needs the actions that build_window adds, so it must not run before it. Disabling an action
// greys out every button that names it, also the Calibrate buttons that show_status makes later.
void set_busy(App* app, bool busy) {
  app->busy = busy;
  for (const GActionEntry& entry : step_actions) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app->application), entry.name);
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), !busy);
  }
  // Only hides: when the step ends, this button does not come back from here.
  if (busy) gtk_widget_set_visible(app->tell_apart, FALSE);
}

void build_window(App* app) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, style, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display holds its own reference to the provider, so this one can go.
  g_object_unref(provider);

  // APP is handed to every handler as its data, so it must outlive the application's run.
  g_action_map_add_action_entries(G_ACTION_MAP(app->application), step_actions, G_N_ELEMENTS(step_actions), app);
  GtkWidget* window = adw_application_window_new(GTK_APPLICATION(app->application));
  app->window = GTK_WINDOW(window);
  gtk_window_set_title(app->window, _("Touchscreens"));
  // Small enough for a Raspberry Pi's 800x480 touch display.
  gtk_window_set_default_size(app->window, 640, 460);
  g_signal_connect(window, "close-request", G_CALLBACK(on_close), app);

  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* header = adw_header_bar_new();
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), adw_window_title_new(_("Touchscreens"), ""));
  gtk_box_append(GTK_BOX(page), header);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_widget_set_margin_top(content, 24);
  gtk_widget_set_margin_bottom(content, 24);
  gtk_widget_set_margin_start(content, 12);
  gtk_widget_set_margin_end(content, 12);

  GtkWidget* intro = plain_label(_("Each screen and the touchscreens that touch it. Set Up asks you to touch each "
                                   "screen in turn, then to confirm on that screen."),
                                 "dim-label");
  gtk_box_append(GTK_BOX(content), intro);

  // Two buttons a line, which fit the narrowest screen.
  GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(actions, GTK_ALIGN_CENTER);
  GtkWidget* setup = touch_button(_("_Set Up"), "set-up", "suggested-action");
  gtk_widget_add_css_class(setup, "pill");
  GtkWidget* calibrate = touch_button(_("Calibrate _All"), "calibrate-all", "pill");
  GtkWidget* undo = touch_button(_("_Undo"), "undo", "pill");
  gtk_widget_set_tooltip_text(undo, _("Put back what the last step changed"));
  GtkWidget* export_button = touch_button(_("_Export…"), "export", "pill");
  gtk_widget_set_tooltip_text(export_button, _("Save the mapping for other machines built alike"));
  for (auto pair : {std::pair{setup, calibrate}, std::pair{undo, export_button}}) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    // Gives both buttons of a line the same width, whatever the length of their translated texts.
    gtk_box_set_homogeneous(GTK_BOX(line), TRUE);
    gtk_box_append(GTK_BOX(line), pair.first);
    gtk_box_append(GTK_BOX(line), pair.second);
    gtk_box_append(GTK_BOX(actions), line);
  }
  gtk_box_append(GTK_BOX(content), actions);

  app->message = plain_label("", nullptr);
  gtk_widget_set_name(app->message, "message");
  // Selectable, so that a message can be copied.
  gtk_label_set_selectable(GTK_LABEL(app->message), TRUE);
  gtk_widget_set_visible(app->message, FALSE);
  gtk_box_append(GTK_BOX(content), app->message);
  app->tell_apart = touch_button(_("_Tell Them Apart"), "tell-apart", "suggested-action");
  gtk_widget_set_halign(app->tell_apart, GTK_ALIGN_START);
  // Hidden from the start, and hidden again by set_busy whenever a step begins.
  gtk_widget_set_visible(app->tell_apart, FALSE);
  gtk_box_append(GTK_BOX(content), app->tell_apart);

  // Stays empty until show_status fills it.
  app->screens = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_box_append(GTK_BOX(content), app->screens);

  GtkWidget* clamp = adw_clamp_new();
  adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 720);
  adw_clamp_set_child(ADW_CLAMP(clamp), content);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  // Never scrolls sideways, so the content's least width is also the window's; it scrolls up and
  // down only when it is too tall.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scrolled, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), clamp);
  gtk_box_append(GTK_BOX(page), scrolled);
  // An Adwaita application window has no title bar of its own, so the header bar is part of the
  // content, above the scrolled area, and stays in view.
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), page);
}
