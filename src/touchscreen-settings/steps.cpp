// SPDX-License-Identifier: MIT
#include "steps.h"

#include <glib/gi18n.h>

#include <csignal>
#include <functional>

#include "engine.h"
#include "window.h"

namespace {

// How long a change waits for its Keep.
constexpr const char* confirm_seconds = "15";

std::string printed(const char* format, const std::string& value) {
  char* text = g_strdup_printf(format, value.c_str());
  std::string result = text;
  g_free(text);
  return result;
}

// Field N (from 0) of each tab-separated line of TEXT.
std::vector<std::string> fields_of(const std::string& text, std::size_t n) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t from = start;
    for (std::size_t i = 0; i < n && from != std::string::npos && from < end; ++i) {
      from = text.find('\t', from);
      if (from != std::string::npos) ++from;
    }
    if (from != std::string::npos && from < end) {
      const std::size_t tab = text.find('\t', from);
      found.push_back(text.substr(from, (tab == std::string::npos || tab > end ? end : tab) - from));
    }
    start = end + 1;
  }
  return found;
}

// Reads the status anew and shows it, then calls THEN with whether it
// could; a failure is said.
void read_status_then(App* app, std::function<void(bool)> then) {
  run_program({engine_program(), "--status"}, &app->running, [app, then](const Outcome& outcome) {
    if (app->closing) return;
    std::string why;
    bool read = false;
    if (outcome.status != 0) {
      show_message(app, outcome.said, true);
    } else if (!read_status(outcome.out, app->status, why)) {
      show_message(app, printed(_("The engine said what this app cannot read: %s"), why), true);
    } else {
      show_status(app);
      read = true;
    }
    if (then) then(read);
  });
}

// After a step: what it did on each screen, and where each device it
// mapped is kept now.
void end_step(App* app, const std::string& failure) {
  std::vector<std::string> mapped = app->step.mapped;
  std::vector<std::string> summary = app->step.summary;
  app->step = Step{};
  set_busy(app, false);
  read_status_then(app, [app, mapped, summary, failure](bool) {
    std::string text;
    for (const std::string& line : summary) text += line + "\n";
    for (const StatusLine& line : app->status) {
      bool ours = false;
      for (const std::string& node : mapped) ours = ours || node == line.node;
      if (!ours || line.mapping.empty()) continue;
      char* said = g_strdup_printf(_("%s: on %s, kept in %s"), line.name.c_str(), line.output.c_str(),
                                   place_of(line.mapping).c_str());
      text += std::string(said) + "\n";
      g_free(said);
    }
    if (!failure.empty()) text += failure + "\n";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    show_message(app, text, !failure.empty());
  });
}

void next_screen(App* app);

void on_confirmed(App* app, const Outcome& confirmed) {
  if (app->closing) return;
  Step& step = app->step;
  step.doing = Doing::nothing;
  if (confirmed.status == confirm_kept) {
    step.unconfirmed = false;
    step.mapped.insert(step.mapped.end(), step.pending.begin(), step.pending.end());
    step.pending.clear();
    step.summary.push_back(printed(step.calibrate ? _("%s: calibrated, and kept.") : _("%s: mapped, and kept."),
                                   step.output));
    next_screen(app);
    return;
  }
  step.doing = Doing::revert;
  run_program({engine_program(), "--revert"}, &app->running, [app](const Outcome& reverted) {
    if (app->closing) return;
    Step& step = app->step;
    step.doing = Doing::nothing;
    step.unconfirmed = false;
    step.pending.clear();
    if (reverted.status != 0) {
      end_step(app, reverted.said);
      return;
    }
    step.summary.push_back(printed(_("%s: not confirmed, so put back as it was."), step.output));
    next_screen(app);
  });
}

void on_walked(App* app, const Outcome& walked) {
  if (app->closing) return;
  Step& step = app->step;
  step.doing = Doing::nothing;
  if (walked.status == engine_all_skipped) {
    step.summary.push_back(printed(_("%s: skipped."), step.output));
    next_screen(app);
    return;
  }
  if (walked.status == engine_identical) {
    end_step(app, walked.said);
    gtk_widget_set_visible(app->tell_apart, TRUE);
    return;
  }
  if (walked.status != 0) {
    end_step(app, walked.said);
    return;
  }
  step.pending = fields_of(walked.out, 1);
  step.unconfirmed = true;
  show_message(app, printed(_("Touch Keep on %s to keep it."), step.output), false);
  step.doing = Doing::confirmation;
  run_program({prompt_program(), "--confirm", confirm_seconds, step.output}, &app->running,
              [app](const Outcome& confirmed) { on_confirmed(app, confirmed); });
}

// The devices on OUTPUT, for a calibration.
std::vector<std::string> devices_on(const App* app, const std::string& output) {
  std::vector<std::string> nodes;
  for (const StatusLine& line : app->status) {
    if (!line.node.empty() && line.connected && line.output == output) nodes.push_back(line.node);
  }
  return nodes;
}

void next_screen(App* app) {
  Step& step = app->step;
  while (step.next < step.outputs.size()) {
    step.output = step.outputs[step.next++];
    std::vector<std::string> argv{engine_program()};
    std::vector<std::string> devices;
    if (step.calibrate) {
      devices = devices_on(app, step.output);
      argv.push_back("--calibrate");
    } else {
      devices = devices_left(app->status, step.mapped);
    }
    if (devices.empty()) continue;
    argv.push_back(step.output);
    argv.push_back("--");
    argv.insert(argv.end(), devices.begin(), devices.end());
    show_message(app,
                 printed(step.calibrate ? _("Touch each target on %s.") : _("Touch the screen that shows %s."),
                         step.output),
                 false);
    step.doing = Doing::walk;
    run_program(argv, &app->running, [app](const Outcome& walked) { on_walked(app, walked); });
    return;
  }
  end_step(app, "");
}

// A step starts from what the desktop holds now (a panel may have come or
// gone since the window last read it): on OUTPUT, or on every screen.
void start_step(App* app, bool calibrate, const std::string& output) {
  if (app->busy) return;
  app->step = Step{};
  app->step.calibrate = calibrate;
  set_busy(app, true);
  read_status_then(app, [app, output](bool read) {
    if (!read) {
      app->step = Step{};
      set_busy(app, false);
      return;
    }
    app->step.outputs = output.empty() ? connected_outputs(app->status) : std::vector<std::string>{output};
    next_screen(app);
  });
}

void on_saved(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    std::string lines;
    int count = 0;
    for (const StatusLine& line : app->status) {
      if (line.node.empty() || line.key.empty() || !line.connected) continue;
      lines += line.output + "\t" + line.node + "\t" + line.key + "\n";
      ++count;
    }
    GError* error = nullptr;
    if (g_file_replace_contents(file, lines.data(), lines.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr,
                                &error)) {
      char* name = g_file_get_parse_name(file);
      char* said = g_strdup_printf(ngettext("Saved %d line to %s, for map-touchscreens --apply.",
                                            "Saved %d lines to %s, for map-touchscreens --apply.",
                                            static_cast<unsigned long>(count)),
                                   count, name);
      show_message(app, said, false);
      g_free(said);
      g_free(name);
    } else {
      show_message(app, error->message, true);
      g_error_free(error);
    }
    g_object_unref(file);
  }
  g_object_unref(dialog);
}

}  // namespace

void refresh_status(App* app) { read_status_then(app, nullptr); }

void start_setup(App* app) { start_step(app, false, ""); }

void start_calibration(App* app, const std::string& output) { start_step(app, true, output); }

void undo_last(App* app) {
  if (app->busy) return;
  set_busy(app, true);
  run_program({engine_program(), "--revert"}, &app->running, [app](const Outcome& reverted) {
    if (app->closing) return;
    set_busy(app, false);
    if (reverted.status != 0) {
      show_message(app, reverted.said, true);
      return;
    }
    std::string text;
    for (const std::string& place : fields_of(reverted.out, 0)) {
      std::string plain;
      if (!unescaped(place, plain)) plain = place;
      text += printed(_("Put back: %s"), place_of(plain)) + "\n";
    }
    if (text.empty()) text = _("Nothing to put back: no change is kept.");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    read_status_then(app, [app, text](bool read) {
      if (read) show_message(app, text, false);
    });
  });
}

void export_lines(App* app) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(_("Export the Mapping"), app->window,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel"));
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "touchscreen-outputs.txt");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_saved), app);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void tell_apart(App* app) {
  if (app->busy) return;
  set_busy(app, true);
  show_message(app,
               _("Telling the panels apart writes udev rules under /etc/udev/rules.d and starts a service for each "
                 "panel; it asks for an administrator's password."),
               false);
  run_program({"pkexec", engine_program(), "--tell-apart"}, &app->running, [app](const Outcome& told) {
    if (app->closing) return;
    set_busy(app, false);
    if (told.status != 0) {
      show_message(app, told.said.empty() ? _("Not told apart: the administrator's password was not given.") : told.said,
                   true);
      return;
    }
    read_status_then(app, [app](bool read) {
      if (read) start_setup(app);
    });
  });
}

void end_steps_for_closing(App* app) {
  if (app->closing) return;
  app->closing = true;
  Step& step = app->step;
  if (app->running != nullptr) {
    GSubprocess* running = app->running;
    g_subprocess_send_signal(running, SIGTERM);
    g_subprocess_wait(running, nullptr, nullptr);
    const bool succeeded = g_subprocess_get_if_exited(running) && g_subprocess_get_exit_status(running) == 0;
    // A walk that wrote before it ended awaits its Keep too; a Keep touched
    // as the window closed keeps; a revert under way has put it back.
    if (step.doing == Doing::walk && succeeded) step.unconfirmed = true;
    if (step.doing == Doing::confirmation && succeeded) step.unconfirmed = false;
    if (step.doing == Doing::revert) step.unconfirmed = false;
  }
  if (step.unconfirmed) run_program_now({engine_program(), "--revert"});
}
