// SPDX-License-Identifier: MIT
// Virtual touchscreens for the compositor VM: makes one uinput panel per
// PRODUCT NAME pair (vendor 1d6b), prints their nodes, one per line, then
// lifts a finger from panel N (counted from 1) for each line "N" read on
// standard input. The panels go away when standard input ends.
//   panels PRODUCT NAME [PRODUCT NAME...]

#include "devices.h"

#include <cstdio>
#include <cstdlib>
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
  for (unsigned n; std::scanf("%u", &n) == 1;)
    if (n >= 1 && n <= panels.size()) panels[n - 1]->touch_and_lift();
  return 0;
}
