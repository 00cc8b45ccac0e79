// SPDX-License-Identifier: MIT
// A touchscreen's own positions, read from its event node with libevdev:
// where each contact was when it lifted, on the axes libinput reads (the
// multi-touch ones where the device has them), normalised as libinput
// normalises them. libevdev keeps the device's state, so a touch that
// repeats a coordinate of the last one (the kernel then sends no event for
// it) still reads right.
#pragma once

#include <libevdev/libevdev.h>

#include <string>

#include "calibration.h"

struct RawTouches {
  int fd = -1;
  libevdev* device = nullptr;
  unsigned x_code = 0;
  unsigned y_code = 0;
  calibration::AxisRange x_range{};
  calibration::AxisRange y_range{};
};

// Opens PATH for reading; false, with the reason in WHY, when it cannot be
// read or has no absolute x and y to calibrate.
bool open_raw_touches(const char* path, RawTouches& touches, std::string& why);

enum class RawRead { pending, lifted, gone };

// Reads what the device has queued: `lifted`, with where the contact was
// in WHERE, when a touch ended; `gone` when the device was unplugged.
RawRead read_lift(RawTouches& touches, calibration::Point& where);

void close_raw_touches(RawTouches& touches);
