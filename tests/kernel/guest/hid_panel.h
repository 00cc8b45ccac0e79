// SPDX-License-Identifier: MIT
// A touch panel with a pen, as one HID device made through /dev/uhid: its
// report descriptor has a touch screen and a pen application, so that the
// kernel's hid-multitouch makes two event devices (NAME, and NAME
// " Stylus") of one parent, as it does for a laptop's i2c-HID panel. Its
// axes have a size, without which libinput takes no pen (libinput 1.28.1,
// src/evdev-tablet.c, tablet_reject_device). Its PHYS, which its event
// devices take, tells it from another of the same name.
#pragma once

#include <linux/input.h>
#include <linux/uhid.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

namespace guest {

class HidPanel {
 public:
  explicit HidPanel(const std::string& name, std::uint16_t product = 0x0108, const std::string& phys = "rig-hid")
      : name_(name), phys_(phys) {
    static constexpr std::uint8_t descriptor[] = {
        0x05, 0x0d, 0x09, 0x04, 0xa1, 0x01,  // Digitizer: Touch Screen application
        0x85, 0x01,                          //   report 1
        0x09, 0x22, 0xa1, 0x02,              //   Finger, logical collection
        0x09, 0x42, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,  // Tip Switch
        0x95, 0x07, 0x81, 0x03,                                                  // padding
        0x09, 0x51, 0x25, 0x7f, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,              // Contact Identifier
        0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x26, 0xff, 0x0f, 0x75, 0x10, 0x95, 0x02,  // X, Y
        0x55, 0x0f, 0x65, 0x11, 0x35, 0x00, 0x46, 0xd0, 0x07, 0x81, 0x02,            // over 20 cm
        0x55, 0x00, 0x65, 0x00, 0x45, 0x00,                                          // no unit after
        0xc0,                                                                    //   end
        0x05, 0x0d, 0x09, 0x54, 0x25, 0x0a, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,  //   Contact Count
        0xc0,                                                                    // end
        0x05, 0x0d, 0x09, 0x02, 0xa1, 0x01,  // Digitizer: Pen application
        0x85, 0x02,                          //   report 2
        0x09, 0x20, 0xa1, 0x00,              //   Stylus, physical collection
        0x09, 0x42, 0x09, 0x32, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02,  // Tip, In Range
        0x95, 0x06, 0x81, 0x03,                                                              // padding
        0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x26, 0xff, 0x0f, 0x75, 0x10, 0x95, 0x02,  // X, Y
        0x55, 0x0f, 0x65, 0x11, 0x35, 0x00, 0x46, 0xd0, 0x07, 0x81, 0x02,            // over 20 cm
        0x55, 0x00, 0x65, 0x00, 0x45, 0x00,                                          // no unit after
        0xc0, 0xc0,
    };
    uhid_ = open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (uhid_ < 0) return;
    uhid_event create{};
    create.type = UHID_CREATE2;
    std::snprintf(reinterpret_cast<char*>(create.u.create2.name), sizeof create.u.create2.name, "%s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(create.u.create2.phys), sizeof create.u.create2.phys, "%s", phys.c_str());
    create.u.create2.rd_size = sizeof descriptor;
    create.u.create2.bus = BUS_I2C;
    create.u.create2.vendor = 0x1d6b;
    create.u.create2.product = product;
    std::memcpy(create.u.create2.rd_data, descriptor, sizeof descriptor);
    created_ = write(uhid_, &create, sizeof create) == static_cast<ssize_t>(sizeof create);
  }
  ~HidPanel() {
    if (created_) {
      uhid_event destroy{};
      destroy.type = UHID_DESTROY;
      [[maybe_unused]] const ssize_t written = write(uhid_, &destroy, sizeof destroy);
    }
    if (uhid_ >= 0) close(uhid_);
  }
  HidPanel(const HidPanel&) = delete;
  HidPanel& operator=(const HidPanel&) = delete;

  bool ok() const { return created_; }

  // The node of its touch device (SUFFIX "") or its pen (" Stylus"), as the
  // kernel names them, once there (up to 10 s); "" if it never comes.
  std::string node(const std::string& suffix) const {
    for (int i = 0; created_ && i < 500; ++i) {
      if (DIR* d = opendir("/sys/class/input")) {
        std::string found;
        while (const dirent* entry = readdir(d)) {
          if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
          const std::string device = std::string("/sys/class/input/") + entry->d_name + "/device/";
          std::ifstream name(device + "name"), phys(device + "phys");
          std::string name_line, phys_line;
          if (std::getline(name, name_line) && name_line == name_ + suffix && std::getline(phys, phys_line) &&
              phys_line == phys_)
            found = std::string("/dev/input/") + entry->d_name;
        }
        closedir(d);
        if (!found.empty()) return found;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  // A finger put down at raw X, Y and lifted.
  void touch(std::uint16_t x, std::uint16_t y) {
    report({1, 1, 0, lo(x), hi(x), lo(y), hi(y), 1});
    report({1, 0, 0, lo(x), hi(x), lo(y), hi(y), 1});
  }
  // The pen brought near, its tip put down at X, Y, lifted and taken away.
  void pen(std::uint16_t x, std::uint16_t y) {
    report({2, 2, lo(x), hi(x), lo(y), hi(y)});
    report({2, 3, lo(x), hi(x), lo(y), hi(y)});
    report({2, 2, lo(x), hi(x), lo(y), hi(y)});
    report({2, 0, lo(x), hi(x), lo(y), hi(y)});
  }

 private:
  static std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xff); }
  static std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
  void report(std::initializer_list<std::uint8_t> bytes) {
    uhid_event input{};
    input.type = UHID_INPUT2;
    input.u.input2.size = static_cast<std::uint16_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), input.u.input2.data);
    [[maybe_unused]] const ssize_t written = write(uhid_, &input, sizeof input);
  }

  std::string name_;
  std::string phys_;
  int uhid_ = -1;
  bool created_ = false;
};

}  // namespace guest
