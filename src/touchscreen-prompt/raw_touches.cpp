// SPDX-License-Identifier: MIT
#include "raw_touches.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool open_raw_touches(const char* path, RawTouches& touches, std::string& why) {
  touches.fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (touches.fd < 0) {
    why = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  if (libevdev_new_from_fd(touches.fd, &touches.device) < 0) {
    why = std::string(path) + " is not an input event device";
    close_raw_touches(touches);
    return false;
  }
  // libinput reads the multi-touch axes of a device that has them, unless
  // it only seems to: a device with more axes than the kernel has names
  // for has bits up to ABS_MT_SLOT set, and libevdev finds no slots in it
  // (libinput 1.28, src/evdev.c, evdev_extract_abs_axes and
  // evdev_is_fake_mt_device).
  const bool fake_multitouch = libevdev_has_event_code(touches.device, EV_ABS, ABS_MT_SLOT) &&
                               libevdev_get_num_slots(touches.device) == -1;
  const bool multitouch = !fake_multitouch && libevdev_has_event_code(touches.device, EV_ABS, ABS_MT_POSITION_X) &&
                          libevdev_has_event_code(touches.device, EV_ABS, ABS_MT_POSITION_Y);
  touches.x_code = multitouch ? ABS_MT_POSITION_X : ABS_X;
  touches.y_code = multitouch ? ABS_MT_POSITION_Y : ABS_Y;
  const input_absinfo* x = libevdev_get_abs_info(touches.device, touches.x_code);
  const input_absinfo* y = libevdev_get_abs_info(touches.device, touches.y_code);
  if (x == nullptr || y == nullptr || x->maximum <= x->minimum || y->maximum <= y->minimum) {
    why = std::string(path) + " reports no absolute position: there is nothing to calibrate";
    close_raw_touches(touches);
    return false;
  }
  touches.x_range = {x->minimum, x->maximum};
  touches.y_range = {y->minimum, y->maximum};
  return true;
}

namespace {

// Where the contact in the current slot (or the only contact) is now.
calibration::Point position(const RawTouches& touches) {
  int x = 0, y = 0;
  if (touches.x_code == ABS_MT_POSITION_X) {
    const int slot = libevdev_get_current_slot(touches.device);
    x = libevdev_get_slot_value(touches.device, static_cast<unsigned>(slot), ABS_MT_POSITION_X);
    y = libevdev_get_slot_value(touches.device, static_cast<unsigned>(slot), ABS_MT_POSITION_Y);
  } else {
    x = libevdev_get_event_value(touches.device, EV_ABS, ABS_X);
    y = libevdev_get_event_value(touches.device, EV_ABS, ABS_Y);
  }
  return {calibration::normalised(x, touches.x_range), calibration::normalised(y, touches.y_range)};
}

}  // namespace

RawRead read_lift(RawTouches& touches, calibration::Point& where) {
  unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
  bool released = false;
  for (;;) {
    input_event event{};
    const int status = libevdev_next_event(touches.device, flags, &event);
    if (status == -EAGAIN) {
      // Events dropped by the kernel: libevdev brings its state up to date;
      // a touch that ended meanwhile is lost, and is asked for again.
      if (flags == LIBEVDEV_READ_FLAG_SYNC) {
        flags = LIBEVDEV_READ_FLAG_NORMAL;
        continue;
      }
      return RawRead::pending;
    }
    if (status < 0) return status == -ENODEV ? RawRead::gone : RawRead::pending;
    if (status == LIBEVDEV_READ_STATUS_SYNC) {
      flags = LIBEVDEV_READ_FLAG_SYNC;
      released = false;
      continue;
    }
    if (event.type == EV_KEY && event.code == BTN_TOUCH && event.value == 0) released = true;
    if (event.type == EV_SYN && event.code == SYN_REPORT && released) {
      where = position(touches);
      return RawRead::lifted;
    }
  }
}

void close_raw_touches(RawTouches& touches) {
  if (touches.device != nullptr) libevdev_free(touches.device);
  if (touches.fd >= 0) close(touches.fd);
  touches.device = nullptr;
  touches.fd = -1;
}
