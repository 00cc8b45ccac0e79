// SPDX-License-Identifier: MIT
// The USB VM's reader of a connector's panel orientation, with the code
// touchscreen-prompt --panel-turn runs, linked statically: prints the
// turn (0 to 3) of the panel on OUTPUT.
//   panel-turn OUTPUT
#include <cstdio>

#include "touchscreen-prompt/panel_orientation.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("%d\n", panel_turn(argv[1]));
  return 0;
}
