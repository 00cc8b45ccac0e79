// SPDX-License-Identifier: MIT
#include "steps.h"

#include <glib/gi18n.h>

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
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
  if (app->step.kept_user + app->step.kept_root > 0) {
    app->undo_user = app->step.kept_user;
    app->undo_root = app->step.kept_root;
  }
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

// A walk whose mapping is root's alone is a dry run: it changes nothing of
// the user's, and root applies its lines.
bool walk_is_dry_run(const Step& step) { return !step.calibrate && !step.facts.root_mapping.empty(); }

// The result lines in what a walk printed, for --apply: OUTPUT, NODE, KEY
// and perhaps a MATRIX, NODE one of the DEVICES walked; what a dry run
// would have written, around them, is left out.
std::string result_lines(const std::string& out, const std::vector<std::string>& devices) {
  std::string lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    const std::vector<std::string> node = fields_of(line, 1);
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    if ((tabs == 2 || tabs == 3) && !node.empty() && std::find(devices.begin(), devices.end(), node[0]) != devices.end())
      lines += line + "\n";
  }
  return lines;
}

// Why a step through polkit changed nothing: the password not given, or
// the engine's own line.
std::string root_failure(const Outcome& outcome) {
  if (outcome.status == polkit_refused || outcome.status == polkit_dismissed || outcome.said.empty())
    return _("Nothing was changed: an administrator's password was not given.");
  return outcome.said;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Puts back the last USER runs of the engine, then ROOT runs of root's
// through polkit, one after another; DONE gets the places put back, a line
// each as --revert prints them, and the first failure's line, if any.
void put_back(App* app, int user, int root, std::function<void(const std::string&, const std::string&)> done,
              std::string lines = "") {
  if (user <= 0 && root <= 0) {
    done(lines, "");
    return;
  }
  std::vector<std::string> argv{engine_program(), "--revert"};
  if (user <= 0) argv.insert(argv.begin(), "pkexec");
  run_program(argv, &app->running, [app, user, root, done, lines](const Outcome& reverted) {
    if (app->closing) return;
    if (reverted.status != 0) {
      done(lines, user > 0 ? reverted.said : root_failure(reverted));
      return;
    }
    put_back(app, user > 0 ? user - 1 : 0, user > 0 ? root : root - 1, done, lines + reverted.out);
  });
}

// The screen's change is kept: its runs go to the step's, for Undo.
void keep_change(App* app, const std::string& summary) {
  Step& step = app->step;
  step.unconfirmed = false;
  step.kept_user += step.pending_user;
  step.kept_root += step.pending_root;
  step.pending_user = step.pending_root = 0;
  step.mapped.insert(step.mapped.end(), step.pending.begin(), step.pending.end());
  step.pending.clear();
  step.summary.push_back(summary);
  next_screen(app);
}

void on_confirmed(App* app, const Outcome& confirmed) {
  if (app->closing) return;
  Step& step = app->step;
  step.doing = Doing::nothing;
  if (confirmed.status == confirm_kept) {
    keep_change(app,
                printed(step.calibrate ? _("%s: calibrated, and kept.") : _("%s: mapped, and kept."), step.output));
    return;
  }
  step.doing = Doing::revert;
  put_back(app, step.pending_user, step.pending_root, [app](const std::string&, const std::string& failure) {
    Step& step = app->step;
    step.doing = Doing::nothing;
    step.unconfirmed = false;
    step.pending_user = step.pending_root = 0;
    step.pending.clear();
    if (!failure.empty()) {
      end_step(app, failure);
      return;
    }
    step.summary.push_back(printed(_("%s: not confirmed, so put back as it was."), step.output));
    next_screen(app);
  });
}

// The change is written: where the desktop takes it only when it starts
// again, no touch can prove it, and Undo is offered instead; else Keep,
// on that screen, with its countdown.
void confirm_change(App* app) {
  Step& step = app->step;
  if (step.facts.at_next_start) {
    keep_change(app, printed(step.calibrate ? _("%s: calibrated; the desktop takes it when it starts again. "
                                                "Undo puts it back.")
                                            : _("%s: mapped; the desktop takes it when it starts again. "
                                                "Undo puts it back."),
                             step.output));
    return;
  }
  show_message(app, printed(_("Touch Keep on %s to keep it."), step.output), false);
  step.doing = Doing::confirmation;
  run_program({prompt_program(), "--confirm", confirm_seconds, step.output}, &app->running,
              [app](const Outcome& confirmed) { on_confirmed(app, confirmed); });
}

// What only root may write: the walk's lines applied as root, through
// polkit, once the window has said what is written where.
void apply_as_root(App* app, const std::string& lines, const std::vector<std::string>& files) {
  Step& step = app->step;
  char* path = nullptr;
  GError* error = nullptr;
  const int fd = g_file_open_tmp("touchscreen-outputs-XXXXXX", &path, &error);
  if (fd >= 0) close(fd);
  // Written in place, once, keeping the temporary file's own mode (0600).
  if (fd < 0 || !g_file_set_contents_full(path, lines.data(), static_cast<gssize>(lines.size()),
                                          G_FILE_SET_CONTENTS_NONE, 0600, &error)) {
    const std::string why = error != nullptr ? error->message : "";
    g_clear_error(&error);
    if (fd >= 0) g_unlink(path);
    g_free(path);
    put_back(app, step.pending_user, 0, [app, why](const std::string&, const std::string&) { end_step(app, why); });
    return;
  }
  const std::string file = path;
  g_free(path);
  show_message(app,
               printed(step.calibrate ? _("The calibration is written to %s, which only an administrator may "
                                          "change: it asks for an administrator's password.")
                                      : _("The mapping is written to %s, which only an administrator may change: "
                                          "it asks for an administrator's password."),
                       joined(files)),
               false);
  step.doing = Doing::root_apply;
  run_program({"pkexec", engine_program(), "--desktop", step.facts.desktop, "--apply", file}, &app->running,
              [app, file](const Outcome& applied) {
                g_unlink(file.c_str());
                Step& step = app->step;
                // The last line says whether it changed anything, for
                // programs; read even as the window closes, which puts
                // back only a change that was made.
                if (applied.status == 0) step.pending_root = applied.said == "changed" ? 1 : 0;
                if (app->closing) return;
                step.doing = Doing::nothing;
                if (applied.status != 0) {
                  // Nothing of root's was changed: the user's own part goes too.
                  const std::string why = root_failure(applied);
                  step.doing = Doing::revert;
                  put_back(app, step.pending_user, 0, [app, why](const std::string&, const std::string& failure) {
                    app->step.unconfirmed = false;
                    end_step(app, failure.empty() ? why : failure);
                  });
                  return;
                }
                confirm_change(app);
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
  const std::string lines = result_lines(walked.out, step.devices);
  step.pending = fields_of(lines, 1);
  step.pending_user = walk_is_dry_run(step) ? 0 : 1;
  step.unconfirmed = true;
  std::vector<std::string> root_files = step.facts.root_mapping;
  if (step.calibrate)
    root_files.insert(root_files.end(), step.facts.root_calibration.begin(), step.facts.root_calibration.end());
  if (!root_files.empty()) {
    apply_as_root(app, lines, root_files);
    return;
  }
  confirm_change(app);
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
    // Nobody is at a terminal: without its prompt on the screen, the walk
    // ends at once.
    std::vector<std::string> argv{engine_program(), "--no-terminal"};
    std::vector<std::string> devices;
    if (step.calibrate) {
      devices = devices_on(app, step.output);
      argv.push_back("--calibrate");
    } else {
      devices = devices_left(app->status, step.mapped);
      if (walk_is_dry_run(step)) argv.push_back("--dry-run");
    }
    if (devices.empty()) continue;
    step.devices = devices;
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
// gone since the window last read it), and from what the desktop is: on
// OUTPUT, or on every screen.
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
    run_program({engine_program(), "--describe"}, &app->running, [app, output](const Outcome& described) {
      if (app->closing) return;
      std::string why;
      if (described.status != 0 || !read_facts(described.out, app->step.facts, why)) {
        show_message(app,
                     described.status != 0 ? described.said
                                           : printed(_("The engine said what this app cannot read: %s"), why),
                     true);
        app->step = Step{};
        set_busy(app, false);
        return;
      }
      app->step.outputs = output.empty() ? connected_outputs(app->status) : std::vector<std::string>{output};
      next_screen(app);
    });
  });
}

// Saves what the engine's --export printed, the lines --apply takes
// (matrices and all), into the file chosen.
void on_saved(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (response != GTK_RESPONSE_ACCEPT || app->busy) {
    g_object_unref(dialog);
    return;
  }
  GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  set_busy(app, true);
  run_program({engine_program(), "--export"}, &app->running, [app, file](const Outcome& exported) {
    if (app->closing) {
      g_object_unref(file);
      return;
    }
    set_busy(app, false);
    GError* error = nullptr;
    if (exported.status != 0) {
      show_message(app, exported.said, true);
    } else if (g_file_replace_contents(file, exported.out.data(), exported.out.size(), nullptr, FALSE,
                                       G_FILE_CREATE_NONE, nullptr, nullptr, &error)) {
      const int count = static_cast<int>(std::count(exported.out.begin(), exported.out.end(), '\n'));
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
  });
}

}  // namespace

void refresh_status(App* app) { read_status_then(app, nullptr); }

void start_setup(App* app) { start_step(app, false, ""); }

void start_calibration(App* app, const std::string& output) { start_step(app, true, output); }

void undo_last(App* app) {
  if (app->busy) return;
  set_busy(app, true);
  int user = app->undo_user;
  const int root = app->undo_root;
  if (user + root == 0) user = 1;
  put_back(app, user, root, [app](const std::string& lines, const std::string& failure) {
    set_busy(app, false);
    app->undo_user = app->undo_root = 0;
    std::string text;
    for (const std::string& place : fields_of(lines, 0)) {
      std::string plain;
      if (!unescaped(place, plain)) plain = place;
      text += printed(_("Put back: %s"), place_of(plain)) + "\n";
    }
    if (text.empty() && failure.empty()) text = _("Nothing to put back: no change is kept.");
    if (!failure.empty()) text += failure;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    read_status_then(app, [app, text, failure](bool read) {
      if (read || !failure.empty()) show_message(app, text, !failure.empty());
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
      show_message(app, root_failure(told), true);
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
  if (step.doing == Doing::root_apply) {
    // Root's run cannot be ended from here, and must not be cut short: it
    // is waited for, and its last line read as the step reads it.
    while (app->running != nullptr) g_main_context_iteration(nullptr, TRUE);
  } else if (app->running != nullptr) {
    GSubprocess* running = app->running;
    g_subprocess_send_signal(running, SIGTERM);
    g_subprocess_wait(running, nullptr, nullptr);
    const bool succeeded = g_subprocess_get_if_exited(running) && g_subprocess_get_exit_status(running) == 0;
    // A walk that wrote before it ended awaits its Keep too; a Keep touched
    // as the window closed keeps; a revert under way has put it back.
    if (step.doing == Doing::walk && succeeded) {
      step.unconfirmed = true;
      step.pending_user = walk_is_dry_run(step) ? 0 : 1;
    }
    if (step.doing == Doing::confirmation && succeeded) step.unconfirmed = false;
    if (step.doing == Doing::revert) step.unconfirmed = false;
  }
  if (!step.unconfirmed) return;
  for (int i = 0; i < step.pending_user; ++i) run_program_now({engine_program(), "--revert"});
  for (int i = 0; i < step.pending_root; ++i) run_program_now({"pkexec", engine_program(), "--revert"});
}
