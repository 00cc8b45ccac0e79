// SPDX-License-Identifier: MIT
// touchscreen-offer: runs in a person's session, started by its autostart
// entry, and offers each touch panel that is not set up for them (no device
// of it mapped) in a notification, as it appears and at login: "Set Up"
// opens the settings app (or else map-touchscreens' walk), "Dismiss" keeps
// it from being offered again. Asks map-touchscreens --status what is set
// up; sleeps on udev's events between.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gi18n.h>
#include <gudev/gudev.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "notifications.h"
#include "offers.h"
#include "program_folder.h"

namespace {

struct Watcher {
  GApplication* application = nullptr;
  GUdevClient* udev = nullptr;
  GDBusConnection* bus = nullptr;
  std::string engine;                // map-touchscreens, installed beside it
  std::string memory_file;           // the panels dismissed, for good
  std::vector<std::string> offered;  // and those offered this session
  std::map<guint32, Offer> shown;    // the notifications awaiting an answer
  guint pending = 0;                 // the look that an event asked for
};

// One line on standard error, which the session keeps in its journal.
void say(const std::string& line) { std::fprintf(stderr, "touchscreen-offer: %s\n", shown_name(line, false).c_str()); }

// The event devices of the touchscreens attached now.
std::vector<std::string> attached_touchscreens(GUdevClient* udev) {
  std::vector<std::string> nodes;
  GList* devices = g_udev_client_query_by_subsystem(udev, "input");
  for (GList* item = devices; item != nullptr; item = item->next) {
    auto* device = G_UDEV_DEVICE(item->data);
    const gchar* node = g_udev_device_get_device_file(device);
    if (node != nullptr && g_str_has_prefix(node, "/dev/input/event") &&
        g_udev_device_get_property_as_boolean(device, "ID_INPUT_TOUCHSCREEN")) {
      nodes.push_back(node);
    }
  }
  g_list_free_full(devices, g_object_unref);
  return nodes;
}

// What --status says, in LINES; false, having said why.
bool read_what_is_set_up(const Watcher& watcher, std::vector<StatusLine>& lines) {
  GError* error = nullptr;
  GSubprocess* status =
      g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
                       &error, watcher.engine.c_str(), "--status", nullptr);
  char* out = nullptr;
  char* err = nullptr;
  if (status == nullptr || !g_subprocess_communicate_utf8(status, nullptr, nullptr, &out, &err, &error)) {
    say(std::string("cannot ask map-touchscreens what is set up: ") + error->message);
    g_error_free(error);
    if (status != nullptr) g_object_unref(status);
    return false;
  }
  std::string why;
  bool read = g_subprocess_get_if_exited(status) && g_subprocess_get_exit_status(status) == 0;
  if (!read) {
    const std::string said = err != nullptr ? err : "";
    why = "map-touchscreens --status failed: " + said.substr(0, said.find('\n'));
  } else if (!read_status(out != nullptr ? out : "", lines, why)) {
    why = "map-touchscreens --status said what is not a status line: " + why;
    read = false;
  }
  if (!read) say(why);
  g_free(out);
  g_free(err);
  g_object_unref(status);
  return read;
}

std::vector<std::string> dismissed_panels(const Watcher& watcher) {
  char* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(watcher.memory_file.c_str(), &text, &length, nullptr)) return {};
  std::vector<std::string> memory = read_memory(std::string_view(text, length));
  g_free(text);
  return memory;
}

void remember_dismissed(const Watcher& watcher, const std::string& panel) {
  std::vector<std::string> memory = dismissed_panels(watcher);
  memory.push_back(panel);
  char* folder = g_path_get_dirname(watcher.memory_file.c_str());
  GError* error = nullptr;
  if (g_mkdir_with_parents(folder, 0700) != 0 ||
      !g_file_set_contents(watcher.memory_file.c_str(), memory_text(memory).c_str(), -1, &error)) {
    say("cannot keep " + watcher.memory_file + ": " + (error != nullptr ? error->message : g_strerror(errno)) +
        "; the panel may be offered again");
    g_clear_error(&error);
  }
  g_free(folder);
}

// Offers each panel that is to be offered now.
gboolean look(gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  watcher->pending = 0;
  const std::vector<std::string> touchscreens = attached_touchscreens(watcher->udev);
  std::vector<StatusLine> lines;
  if (touchscreens.empty() || !read_what_is_set_up(*watcher, lines)) return G_SOURCE_REMOVE;
  const std::vector<Offer> offers = panels_to_offer(lines, touchscreens, dismissed_panels(*watcher), watcher->offered);
  if (offers.empty()) return G_SOURCE_REMOVE;
  const bool markup = body_is_markup(watcher->bus);
  for (const Offer& offer : offers) {
    char* body = g_strdup_printf(_("%s can be set up so that each touch lands on its own screen."),
                                 shown_name(offer.name, markup).c_str());
    std::string why;
    const guint32 id = notify(watcher->bus, _("New touchscreen"), body, why);
    g_free(body);
    if (id == 0) {
      say("cannot show a notification: " + why);
      break;
    }
    watcher->offered.push_back(offer.memory);
    watcher->shown[id] = offer;
  }
  return G_SOURCE_REMOVE;
}

// A panel's devices come one after another: one look for them all.
void look_soon(Watcher* watcher) {
  if (watcher->pending != 0) g_source_remove(watcher->pending);
  watcher->pending = g_timeout_add_seconds(2, look, watcher);
}

void on_uevent(GUdevClient*, const gchar* action, GUdevDevice* device, gpointer data) {
  if (g_strcmp0(action, "add") == 0 && g_udev_device_get_property_as_boolean(device, "ID_INPUT_TOUCHSCREEN")) {
    look_soon(static_cast<Watcher*>(data));
  }
}

// Opens the settings app, or else the walk; TOKEN, where the service gave
// one, lets the desktop raise the window it opens.
void set_up(const Watcher& watcher, const std::string& token) {
  GError* error = nullptr;
  GDesktopAppInfo* settings = g_desktop_app_info_new("touchscreen-settings.desktop");
  if (settings != nullptr) {
    GAppLaunchContext* context = g_app_launch_context_new();
    if (!token.empty()) g_app_launch_context_setenv(context, "XDG_ACTIVATION_TOKEN", token.c_str());
    const bool launched = g_app_info_launch(G_APP_INFO(settings), nullptr, context, &error);
    g_object_unref(context);
    if (!launched) {
      say(std::string("cannot open Touchscreens: ") + error->message);
      g_error_free(error);
    }
    g_object_unref(settings);
    return;
  }
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  if (!token.empty()) g_subprocess_launcher_setenv(launcher, "XDG_ACTIVATION_TOKEN", token.c_str(), TRUE);
  GSubprocess* walk = g_subprocess_launcher_spawn(launcher, &error, watcher.engine.c_str(), "--no-terminal", nullptr);
  g_object_unref(launcher);
  if (walk == nullptr) {
    say(std::string("cannot start map-touchscreens: ") + error->message);
    g_error_free(error);
    return;
  }
  g_object_unref(walk);
}

void on_answer(guint32 id, Answer answer, const std::string& token, gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  const auto shown = watcher->shown.find(id);
  if (shown == watcher->shown.end()) return;  // another program's, or answered already
  const Offer offer = shown->second;
  watcher->shown.erase(shown);
  if (answer == Answer::dismissed) remember_dismissed(*watcher, offer.memory);
  if (answer == Answer::set_up) set_up(*watcher, token);
}

void on_startup(GApplication* application, gpointer data) {
  auto* watcher = static_cast<Watcher*>(data);
  watcher->bus = g_application_get_dbus_connection(application);
  if (watcher->bus == nullptr) {
    say("no session bus: nothing to show notifications on");
    return;
  }
  g_application_hold(application);
  const gchar* const subsystems[] = {"input", nullptr};
  watcher->udev = g_udev_client_new(subsystems);
  g_signal_connect(watcher->udev, "uevent", G_CALLBACK(on_uevent), watcher);
  watch_answers(watcher->bus, on_answer, watcher);
  // At login too: a panel plugged in while no one was.
  look_soon(watcher);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Watcher watcher;
  const std::string folder = program_folder();
  watcher.engine = folder + "/" MAP_FROM_HERE;
  bindtextdomain(GETTEXT_PACKAGE, (folder + "/" LOCALE_FROM_HERE).c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
  watcher.memory_file = std::string(g_get_user_state_dir()) + "/touch-release-probe/dismissed-touchscreens";
  watcher.application = g_application_new("io.github.touch_release_probe.Offer", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(watcher.application, "startup", G_CALLBACK(on_startup), &watcher);
  // A second start (a second login entry) is this one's: nothing to do.
  g_signal_connect(watcher.application, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  const int status = g_application_run(watcher.application, argc, argv);
  if (watcher.udev != nullptr) g_object_unref(watcher.udev);
  g_object_unref(watcher.application);
  return status;
}
