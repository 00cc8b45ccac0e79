// SPDX-License-Identifier: MIT
// Virtual touchscreens for the compositor VM: makes one uinput panel per
// PRODUCT NAME pair (vendor 1d6b), prints their nodes, one per line, then
// lifts a finger from panel N (counted from 1) for each line "N" read on
// standard input; for "storm N", puts a finger down on panel N, moves it
// thousands of times, lifts it and moves on without it, more than a reader
// that sleeps meanwhile can keep. A PRODUCT ending in "m" makes a
// multi-touch panel with ten slots: "ten N" puts ten fingers down on it in
// one frame, "up N" lifts them all; "burst N" writes 5,000 frames at once,
// three fingers moving in every one, which half way are lifted and put
// down again in three other slots, and stay down (slots 0 to 2 and 5 to 7,
// taking turns from one burst to the next). A PRODUCT ending in "r" (resistive) makes a panel
// for calibration, whose axes start above 0 and are not square (x from 200
// to 3895, y from 100 to 2147): "at N X Y" touches it at raw X, Y and
// lifts. A PRODUCT ending in "n" makes one alike that also has more axes
// than the kernel has names for, up to ABS_MT_SLOT (fake multi-touch, with
// multi-touch positions of another range that it never reports). A
// PRODUCT ending in "h" makes a panel with a pen, one HID device through
// /dev/uhid whose touch device the kernel names NAME and whose pen NAME
// " Stylus" (the touch's node is printed), on "rig-hid-N" (its phys, for
// udev rules that give it a port): "N" touches it with a finger,
// "pen N" with the pen, in the middle; "at N X Y" with a finger at raw X,
// Y (0 to 4095), "penat N X Y" with the pen. A PRODUCT ending in "p" makes
// a touchpad instead, which is no panel at all. The panels go away when
// standard input ends.
//   panels PRODUCT NAME [PRODUCT NAME...]

#include "devices.h"
#include "hid_panel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<guest::Device>> panels;
  std::vector<std::unique_ptr<guest::HidPanel>> hid_panels;  // where panels has none
  for (int i = 1; i + 1 < argc; i += 2) {
    char* end = nullptr;
    const auto product = static_cast<std::uint16_t>(std::strtoul(argv[i], &end, 16));
    if (*end == 'h') {
      hid_panels.push_back(
          std::make_unique<guest::HidPanel>(argv[i + 1], product, "rig-hid-" + std::to_string(panels.size() + 1)));
      const std::string node = hid_panels.back()->node("");
      if (node.empty() || hid_panels.back()->node(" Stylus").empty()) {
        std::fprintf(stderr, "panels: could not make %s through uhid\n", argv[i + 1]);
        return 1;
      }
      panels.push_back(nullptr);
      std::printf("%s\n", node.c_str());
      continue;
    }
    hid_panels.push_back(nullptr);
    const bool multitouch = *end == 'm';
    guest::Capabilities capabilities = multitouch ? guest::multitouch_screen(10) : guest::touchscreen();
    if (*end == 'p') capabilities = guest::touchpad();
    if (*end == 'r' || *end == 'n') capabilities.absolute = {{ABS_X, 200, 3895}, {ABS_Y, 100, 2147}};
    if (*end == 'n') {
      for (guest::Axis axis : {guest::Axis{ABS_MT_SLOT - 1, 0, 1}, guest::Axis{ABS_MT_SLOT, 0, 1},
                               guest::Axis{ABS_MT_POSITION_X, 0, 99}, guest::Axis{ABS_MT_POSITION_Y, 0, 99}})
        capabilities.absolute.push_back(axis);
    }
    panels.push_back(std::make_unique<guest::Device>(argv[i + 1], capabilities, product));
    if (!panels.back()->ok()) {
      std::fprintf(stderr, "panels: could not make %s\n", argv[i + 1]);
      return 1;
    }
    std::printf("%s\n", panels.back()->node().c_str());
  }
  std::fflush(stdout);
  char command[16];
  int bursts = 0;
  for (unsigned n; std::scanf("%15s", command) == 1;) {
    const bool storm = std::strcmp(command, "storm") == 0;
    const bool burst = std::strcmp(command, "burst") == 0;
    const bool ten = std::strcmp(command, "ten") == 0;
    const bool up = std::strcmp(command, "up") == 0;
    const bool at = std::strcmp(command, "at") == 0;
    const bool pen_at = std::strcmp(command, "penat") == 0;
    const bool pen = pen_at || std::strcmp(command, "pen") == 0;
    if (storm || burst || ten || up || at || pen ? std::scanf("%u", &n) != 1 : std::sscanf(command, "%u", &n) != 1) break;
    int x = 2048, y = 2048;
    if ((at || pen_at) && std::scanf("%d %d", &x, &y) != 2) break;
    if (n < 1 || n > panels.size()) continue;
    if (guest::HidPanel* hid = hid_panels[n - 1].get()) {
      if (pen) {
        hid->pen(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
      } else {
        hid->touch(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
      }
      continue;
    }
    if (!panels[n - 1]) continue;
    guest::Device& panel = *panels[n - 1];
    if (at) {
      panel.frame({touch(1), record(EV_ABS, ABS_X, x), record(EV_ABS, ABS_Y, y)});
      panel.frame({touch(0)});
      continue;
    }
    if (burst) {
      // Slots FROM are down already (but at the first burst), TO are free.
      const int from = bursts % 2 ? 5 : 0, to = bursts % 2 ? 0 : 5;
      const int id = 1000 * (bursts + 1);
      auto fingers = [&](int first, int tracking, int i) {
        std::vector<input_event> frame;
        for (int slot = first; slot < first + 3; ++slot) {
          frame.push_back(record(EV_ABS, ABS_MT_SLOT, slot));
          if (tracking != 0) frame.push_back(record(EV_ABS, ABS_MT_TRACKING_ID, tracking < 0 ? -1 : tracking + slot));
          if (tracking >= 0) {
            frame.push_back(record(EV_ABS, ABS_MT_POSITION_X, (i * 7 + slot * 300) % 4096));
            frame.push_back(record(EV_ABS, ABS_MT_POSITION_Y, (i * 3 + slot * 200) % 4096));
          }
        }
        return frame;
      };
      if (bursts == 0) {
        auto frame = fingers(from, id - 500, 0);
        frame.push_back(touch(1));
        panel.frame(frame);
      }
      for (int i = 1; i < 2500; ++i) panel.frame(fingers(from, 0, i));
      auto handover = fingers(from, -1, 0);
      for (auto event : fingers(to, id, 0)) handover.push_back(event);
      panel.frame(handover);
      for (int i = 1; i < 2500; ++i) panel.frame(fingers(to, 0, i));
      ++bursts;
      continue;
    }
    if (ten || up) {
      std::vector<input_event> frame;
      for (int slot = 0; slot < 10; ++slot)
        for (auto event : {record(EV_ABS, ABS_MT_SLOT, slot), record(EV_ABS, ABS_MT_TRACKING_ID, ten ? 100 + slot : -1),
                           record(EV_ABS, ABS_MT_POSITION_X, 300 * slot), record(EV_ABS, ABS_MT_POSITION_Y, 200 + slot),
                           record(EV_ABS, ABS_MT_PRESSURE, 50 + slot), record(EV_ABS, ABS_MT_TOUCH_MAJOR, 10 + slot)})
          frame.push_back(event);
      frame.push_back(touch(ten ? 1 : 0));
      panel.frame(frame);
      continue;
    }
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
