// SPDX-License-Identifier: MIT
#include "notifications.h"

#include <glib/gi18n.h>

#include <initializer_list>
#include <map>

namespace {

// Serves as bus name and as interface name alike.
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr int timeout_ms = 10000;  // a service that D-Bus starts first

// One per watch_answers call, owned by the D-Bus subscription, which deletes it when it ends.
// Tokens are keyed by notification id and wait there until an action or a closing removes them.
struct Subscriber {
  Answered answered;
  gpointer data;
  std::map<guint32, std::string> tokens;  // sent just before an action
};

// Receives every signal of the interface and picks by name; others are ignored. The type is
// checked first because g_variant_get requires a format that matches the value. Ids are not
// compared with those notify returned, so telling its own notifications apart is up to the
// callback.
void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
               gpointer data) {
  auto* subscriber = static_cast<Subscriber*>(data);
  if (g_strcmp0(name, "ActivationToken") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* token = nullptr;
    // The & borrows the text from the parameters instead of copying it; the map's std::string
    // makes the copy that outlasts this call.
    g_variant_get(parameters, "(u&s)", &id, &token);
    subscriber->tokens[id] = token;
  } else if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    // Any key but "dismiss" means set up, so "default" and "set-up" give the same answer.
    const Answer answer = g_strcmp0(action, "dismiss") == 0 ? Answer::dismissed : Answer::set_up;
    const auto token = subscriber->tokens.find(id);
    // Copied before the erase, which destroys the stored string. An action without a token passes
    // an empty one.
    const std::string given = token != subscriber->tokens.end() ? token->second : "";
    if (token != subscriber->tokens.end()) subscriber->tokens.erase(token);
    subscriber->answered(id, answer, given, subscriber->data);
  } else if (g_strcmp0(name, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Reason 2: closed by the person.
    subscriber->tokens.erase(id);
    // A closing may follow an action on the same notification, so the callback can be called twice
    // for one id. Reason 2 gives dismissed; 1 or 3, for instance, gives gone.
    subscriber->answered(id, reason == 2 ? Answer::dismissed : Answer::gone, "", subscriber->data);
  }
}

}  // namespace

void watch_answers(GDBusConnection* bus, Answered answered, gpointer data) {
  // The null member lets all three signals through one subscription. Signals sent before this call
  // are not delivered, so it belongs before the first notify. The subscription's id is not kept:
  // it lasts as long as the connection.
  g_dbus_connection_signal_subscribe(bus, nullptr, service, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                     new Subscriber{answered, data, {}},
                                     [](gpointer subscriber) { delete static_cast<Subscriber*>(subscriber); });
}

// Blocks for up to ten seconds while the service answers.
bool body_is_markup(GDBusConnection* bus) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, service, path, service, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
  // Not known: taken as markup, which escaped text shows the same in.
  if (reply == nullptr) return true;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  // Each string is borrowed from the reply, so none is freed here, and the reply must outlive the
  // loop.
  while (g_variant_iter_next(capabilities, "&s", &capability))
    markup = markup || g_strcmp0(capability, "body-markup") == 0;
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  return markup;
}

// Returns the new notification's id, or 0 with the reason in WHY. The body is sent as given:
// escaping it, where body_is_markup says so, is the caller's part.
guint32 notify(GDBusConnection* bus, const std::string& summary, const std::string& body, std::string& why) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // A flat list of pairs, key then label. Only labels are translated; on_signal compares the keys,
  // so "dismiss" must stay the same in both places.
  for (const char* word :
       std::initializer_list<const char*>{"default", _("Set Up"), "set-up", _("Set Up"), "dismiss", _("Dismiss")}) {
    g_variant_builder_add(&actions, "s", word);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("touchscreen-settings"));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("device.added"));
  GError* error = nullptr;
  // The call takes over both builders and the floating parameters, so nothing is left to free on
  // either path. The 0u replaces no earlier notification.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, service, path, service, "Notify",
      g_variant_new("(susssasa{sv}i)", _("Touchscreens"), 0u, "touchscreen-settings", summary.c_str(), body.c_str(),
                    &actions, &hints, 0),  // kept until it is answered
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
  if (reply == nullptr) {
    why = error->message;
    g_error_free(error);
    return 0;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}
