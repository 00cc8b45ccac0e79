// SPDX-License-Identifier: MIT
#include "engine.h"

#include <memory>

namespace {

// Runs programs through GSubprocess, with standard output and error piped, and turns each end into
// an Outcome. run_program returns at once and hands a Running to on_communicated, which empties
// the caller's slot and then calls back; run_program_now blocks instead. Both start and read a
// process through the same helpers, so a program that cannot be started gives status 127 either
// way.
struct Running {
  GSubprocess** slot;
  std::function<void(const Outcome&)> done;
};

// Trailing newlines go first, so that the search from the end finds the start of the last line
// with text: "a\nmap-touchscreens: no device\n" gives "no device". Another program's prefix stays.
std::string last_line(const char* text) {
  std::string said = text == nullptr ? "" : text;
  while (!said.empty() && said.back() == '\n') said.pop_back();
  const std::size_t newline = said.rfind('\n');
  if (newline != std::string::npos) said.erase(0, newline + 1);
  const std::size_t colon = said.find(": ");
  if (colon != std::string::npos && said.compare(0, colon, "map-touchscreens") == 0) said.erase(0, colon + 2);
  return said;
}

Outcome outcome_of(GSubprocess* process, const char* out, const char* err) {
  Outcome outcome;
  if (g_subprocess_get_if_exited(process)) {
    outcome.status = g_subprocess_get_exit_status(process);
  } else if (g_subprocess_get_if_signaled(process)) {
    // A program ended by SIGTERM (15) gives 143.
    outcome.status = 128 + g_subprocess_get_term_sig(process);
  }
  outcome.out = out == nullptr ? "" : out;
  outcome.said = last_line(err);
  return outcome;
}

void on_communicated(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the Running that run_program released, so it is freed on return.
  std::unique_ptr<Running> running(static_cast<Running*>(data));
  auto* process = G_SUBPROCESS(source);
  char* out = nullptr;
  char* err = nullptr;
  GError* error = nullptr;
  Outcome outcome;
  if (g_subprocess_communicate_utf8_finish(process, result, &out, &err, &error)) {
    outcome = outcome_of(process, out, err);
  } else {
    outcome.status = 127;
    outcome.said = error->message;
    g_error_free(error);
  }
  g_free(out);
  g_free(err);
  // Emptied before DONE is called, since DONE may start the next program and fill the same slot.
  if (*running->slot == process) *running->slot = nullptr;
  g_object_unref(process);
  running->done(outcome);
}

GSubprocess* start(const std::vector<std::string>& argv, GError** error) {
  std::vector<const char*> words;
  for (const std::string& word : argv) words.push_back(word.c_str());
  // g_subprocess_newv needs a null after the last word; the words themselves still belong to ARGV.
  words.push_back(nullptr);
  return g_subprocess_newv(words.data(),
                           static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
                           error);
}

}  // namespace

std::string engine_program() { return program_folder() + "/map-touchscreens"; }

std::string prompt_program() { return program_folder() + "/" PROMPT_FROM_HERE; }

void run_program(const std::vector<std::string>& argv, GSubprocess** running, std::function<void(const Outcome&)> done) {
  GError* error = nullptr;
  GSubprocess* process = start(argv, &error);
  if (process == nullptr) {
    Outcome outcome{127, "", error->message};
    g_error_free(error);
    // Here DONE runs before run_program returns, and *RUNNING is left as it was.
    done(outcome);
    return;
  }
  *running = process;
  g_subprocess_communicate_utf8_async(process, nullptr, nullptr, on_communicated, new Running{running, std::move(done)});
}

Outcome run_program_now(const std::vector<std::string>& argv) {
  GError* error = nullptr;
  GSubprocess* process = start(argv, &error);
  if (process == nullptr) {
    Outcome outcome{127, "", error->message};
    g_error_free(error);
    return outcome;
  }
  char* out = nullptr;
  char* err = nullptr;
  g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, &err, nullptr);
  Outcome outcome = outcome_of(process, out, err);
  g_free(out);
  g_free(err);
  g_object_unref(process);
  return outcome;
}
