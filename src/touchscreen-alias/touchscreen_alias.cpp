// SPDX-License-Identifier: MIT
// touchscreen-alias: gives a touch panel an identity of its own. It grabs
// the panel, so that the desktop no longer reads it, and forwards its
// events, unchanged, to a clone with the given name (and product id),
// which desktops that key on name or ids can tell from an identical panel.
// Prints the clone's node; runs until the panel is unplugged, or SIGTERM
// or SIGINT, then removes the clone and exits 0.
//   touchscreen-alias [--product HEX] [--port PORT] DEVICE NAME
#include "alias_options.h"
#include "clone.h"
#include "forward.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

int fail(const std::string& problem) {
  std::fprintf(stderr, "touchscreen-alias: %s\n", problem.c_str());
  return 1;
}

struct Running {
  alias::Alias alias;
  std::atomic_flag removed = ATOMIC_FLAG_INIT;  // by the first to end it
};

// Ends the alias on SIGTERM or SIGINT, while the main thread sleeps in its
// read: the signals are blocked everywhere and taken here, so none is lost
// between two reads, and a batch costs no more than its read and write.
void end_on_signal(sigset_t signals, Running* running) {
  int signal = 0;
  sigwait(&signals, &signal);
  if (!running->removed.test_and_set()) alias::remove_alias(running->alias);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const auto options = alias::parse_options(argc, argv, problem);
  if (!options) return fail(problem);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  static Running running;  // outlives main, for the signal thread
  if (!alias::make_alias(*options, running.alias, problem)) return fail(problem);
  std::printf("%s\n", libevdev_uinput_get_devnode(running.alias.clone));
  std::fflush(stdout);
  std::thread(end_on_signal, signals, &running).detach();

  const alias::Ended ended = alias::forward_events(running.alias, problem);
  if (running.removed.test_and_set()) pause();  // a signal is ending it
  alias::remove_alias(running.alias);
  if (ended == alias::Ended::failed) return fail(problem);
  return 0;
}
