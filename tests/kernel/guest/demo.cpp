// SPDX-License-Identifier: MIT
// The demo: what a user without touch hardware would see. A keyboard, two
// touchscreens and a mouse; the probe on all four; one finger lifted.

#include "init.h"
#include "scenario.h"

namespace guest {

// Creates four uinput devices, starts one probe build on their event nodes, plays key, click and
// touch frames, and prints what came back in the form of a shell session. The devices are declared
// before the probe, so they are destroyed after it and stay plugged in for its whole run. The wait
// in opened() comes before the first frame, since an event node gives a reader only what arrives
// after it was opened.
void run_demo() {
  Device keys("Demo Keyboard", keyboard());
  Device left("Demo Touchscreen Left", touchscreen());
  Device right("Demo Touchscreen Right", touchscreen());
  Device pointer("Demo Mouse", mouse());
  if (!keys.ok() || !left.ok() || !right.ok() || !pointer.ok()) {
    std::printf("demo: could not create the virtual devices\n");
    return;
  }
  const std::string probe_path = "/abi/" + abis().front() + "/touch_release_probe";
  std::printf("\nVirtual devices:\n  %s  Demo Keyboard\n  %s  Demo Touchscreen Left\n"
              "  %s  Demo Touchscreen Right\n  %s  Demo Mouse\n",
              keys.node().c_str(), left.node().c_str(), right.node().c_str(), pointer.node().c_str());
  std::printf("\n$ touch_release_probe %s %s %s %s\n", keys.node().c_str(), left.node().c_str(),
              right.node().c_str(), pointer.node().c_str());
  std::fflush(stdout);
  Probe probe(probe_path, {keys.node(), left.node(), right.node(), pointer.node()});
  probe.opened(4);
  std::printf("(a key is pressed, the mouse clicks, then a finger touches and leaves Demo Touchscreen Right)\n");
  std::fflush(stdout);
  keys.frame({record(EV_KEY, KEY_A, 1)});
  keys.frame({record(EV_KEY, KEY_A, 0)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 1)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 0)});
  pause_for(500ms);
  right.touch_and_lift();
  const Outcome outcome = probe.finish();
  std::printf("%s", outcome.out.c_str());
  // A probe that did not exit by itself has no exit status, so -1 is printed for it.
  std::printf("$ echo $?\n%d\n\n", outcome.exited ? outcome.status : -1);
  std::fflush(stdout);
}

}  // namespace guest
