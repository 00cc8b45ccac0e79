// SPDX-License-Identifier: MIT
// The session's notification service (org.freedesktop.Notifications) as
// the offer uses it: a notification with two actions, and what the person
// did with it.
#pragma once

#include <gio/gio.h>

#include <string>

// What became of a notification.
enum class Answer {
  set_up,     // its "Set Up", or the notification itself, was chosen
  dismissed,  // its "Dismiss", or the person closed it
  gone,       // it expired, or went otherwise (the session ended)
};

// Called once for each notification that was answered; TOKEN is the
// activation token the service gave with an action (XDG activation, for
// the window the action opens), or empty.
using Answered = void (*)(guint32 id, Answer answer, const std::string& token, gpointer data);

// Subscribes ANSWERED to the service's signals on BUS.
void watch_answers(GDBusConnection* bus, Answered answered, gpointer data);

// Whether the service reads a notification's body as markup.
bool body_is_markup(GDBusConnection* bus);

// Shows SUMMARY and BODY with the actions "Set Up" and "Dismiss"; the
// notification's id, or 0 with the reason in WHY.
guint32 notify(GDBusConnection* bus, const std::string& summary, const std::string& body, std::string& why);
