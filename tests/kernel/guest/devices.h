// SPDX-License-Identifier: MIT
// Virtual input devices made with uinput, each with exactly the
// capabilities a scenario asks for, and the frames of events played into
// them. The kernel makes a real event node for each.
#pragma once

#include "event_records.h"

#include <linux/input.h>
#include <linux/uinput.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace guest {

// Turns lists of key codes and axes into a live uinput device and plays whole frames of events
// into it. The constructor declares the capabilities, then creates the device, then looks up its
// event node; a failure on the way leaves the node path empty, so ok() has to be checked before
// the node is used. Frames and unplugging share one uinput descriptor, and closing it ends the
// device.
struct Axis {
  std::uint16_t code;
  std::int32_t min, max;
};

struct Capabilities {
  std::vector<std::uint16_t> keys;
  std::vector<std::uint16_t> relative;
  std::vector<Axis> absolute;
  bool direct = false;  // a touchscreen, as opposed to a touchpad
};

class Device {
 public:
  Device(const std::string& name, const Capabilities& caps, std::uint16_t product = 0x0104) {
    uinput_ = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (uinput_ < 0) return;
    // uinput accepts capabilities only before UI_DEV_CREATE. An event type is switched on only
    // when the device has codes of that type.
    if (!caps.keys.empty()) ioctl(uinput_, UI_SET_EVBIT, EV_KEY);
    for (auto key : caps.keys) ioctl(uinput_, UI_SET_KEYBIT, key);
    if (!caps.relative.empty()) ioctl(uinput_, UI_SET_EVBIT, EV_REL);
    for (auto rel : caps.relative) ioctl(uinput_, UI_SET_RELBIT, rel);
    if (!caps.absolute.empty()) ioctl(uinput_, UI_SET_EVBIT, EV_ABS);
    for (const Axis& axis : caps.absolute) {
      ioctl(uinput_, UI_SET_ABSBIT, axis.code);
      uinput_abs_setup abs{};
      abs.code = axis.code;
      abs.absinfo.minimum = axis.min;
      abs.absinfo.maximum = axis.max;
      ioctl(uinput_, UI_ABS_SETUP, &abs);
    }
    if (caps.direct) ioctl(uinput_, UI_SET_PROPBIT, INPUT_PROP_DIRECT);

    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1d6b;
    setup.id.product = product;
    std::snprintf(setup.name, sizeof setup.name, "%s", name.c_str());
    if (ioctl(uinput_, UI_DEV_SETUP, &setup) < 0 || ioctl(uinput_, UI_DEV_CREATE) < 0) return;
    node_ = find_node();
  }
  ~Device() { unplug(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool ok() const { return !node_.empty(); }
  const std::string& node() const { return node_; }

  // Writes one frame; the kernel wakes readers at its SYN_REPORT.
  void frame(std::vector<input_event> events) {
    // The parameter is a copy, so the closing record can be appended here; touch(0) alone becomes
    // a write of two records.
    events.push_back(syn());
    const auto size = static_cast<ssize_t>(events.size() * sizeof(input_event));
    if (write(uinput_, events.data(), events.size() * sizeof(input_event)) != size)
      std::printf("uinput write failed: %s\n", std::strerror(errno));
  }
  void touch_and_lift() {
    // Press and release go in separate frames, so a reader sees the finger down with a position
    // before it sees the lift.
    frame({touch(1), record(EV_ABS, ABS_X, 100), record(EV_ABS, ABS_Y, 200)});
    frame({touch(0)});
  }
  // A second call does nothing, because uinput_ is -1 by then; a scenario can unplug early and
  // still leave the destructor to run. node() keeps its path afterwards.
  void unplug() {
    if (uinput_ < 0) return;
    ioctl(uinput_, UI_DEV_DESTROY);
    close(uinput_);
    uinput_ = -1;
  }

 private:
  // Asks uinput for the device's sysfs name, looks for an "event" entry in that directory and maps
  // it to /dev/input/. The wait for the node lasts at most 200 × 10 ms, or 2 s.
  std::string find_node() {
    char sysname[64] = {};
    if (ioctl(uinput_, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return {};
    const std::string dir = std::string("/sys/class/input/") + sysname;
    std::string node;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* entry = readdir(d))
        if (std::strncmp(entry->d_name, "event", 5) == 0) node = std::string("/dev/input/") + entry->d_name;
      closedir(d);
    }
    // devtmpfs makes the node a moment after the device appears.
    for (int i = 0; i < 200 && !node.empty() && access(node.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return node;
  }

  int uinput_ = -1;
  std::string node_;
};

Capabilities keyboard();
Capabilities mouse();
Capabilities touchscreen();
Capabilities touchpad();
Capabilities multitouch_screen(int slots);

}  // namespace guest
