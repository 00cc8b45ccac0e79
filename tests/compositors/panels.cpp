// SPDX-License-Identifier: MIT
// Virtual touchscreens for the compositor VM: makes one uinput panel per
// PRODUCT NAME pair (vendor 1d6b), prints their nodes, one per line, then
// lifts a finger from panel N (counted from 1) for each line "N" read on
// standard input; for "storm N", puts a finger down on panel N, moves it
// thousands of times, lifts it and moves on without it, more than a reader
// that sleeps meanwhile can keep. The panels go away when standard input
// ends.
//   panels PRODUCT NAME [PRODUCT NAME...]

#include "devices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<guest::Device>> panels;
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto product = static_cast<std::uint16_t>(std::strtoul(argv[i], nullptr, 16));
    panels.push_back(std::make_unique<guest::Device>(argv[i + 1], guest::touchscreen(), product));
    if (!panels.back()->ok()) {
      std::fprintf(stderr, "panels: could not make %s\n", argv[i + 1]);
      return 1;
    }
    std::printf("%s\n", panels.back()->node().c_str());
  }
  std::fflush(stdout);
  char command[16];
  for (unsigned n; std::scanf("%15s", command) == 1;) {
    const bool storm = std::strcmp(command, "storm") == 0;
    if (storm ? std::scanf("%u", &n) != 1 : std::sscanf(command, "%u", &n) != 1) break;
    if (n < 1 || n > panels.size()) continue;
    guest::Device& panel = *panels[n - 1];
    if (!storm) {
      panel.touch_and_lift();
      continue;
    }
    panel.frame({touch(1), record(EV_ABS, ABS_X, 0), record(EV_ABS, ABS_Y, 0)});
    for (int i = 1; i <= 3000; ++i) panel.frame({record(EV_ABS, ABS_X, i % 4096)});
    panel.frame({touch(0)});
    for (int i = 1; i <= 3000; ++i) panel.frame({record(EV_ABS, ABS_Y, i % 4096)});
  }
  return 0;
}
