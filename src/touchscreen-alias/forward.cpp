// SPDX-License-Identifier: MIT
#include "forward.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "relay.h"

namespace alias {

namespace {

bool write_frame(const Alias& alias, std::vector<input_event>& frame, std::string& problem) {
  if (frame.empty()) return true;
  const int uinput = libevdev_uinput_get_fd(alias.clone);
  const auto size = static_cast<ssize_t>(frame.size() * sizeof(input_event));
  const ssize_t written = write(uinput, frame.data(), frame.size() * sizeof(input_event));
  frame.clear();
  if (written == size) return true;
  problem = std::string("cannot write to the alias: ") + (written < 0 ? std::strerror(errno) : "short write");
  return false;
}

bool ends_frame(const input_event& event) { return event.type == EV_SYN && event.code == SYN_REPORT; }

Codes codes_of(const libevdev* device) {
  Codes codes;
  for (unsigned code = 0; code < ABS_CNT; ++code) codes.axes[code] = libevdev_has_event_code(device, EV_ABS, code);
  for (unsigned code = 0; code < KEY_CNT; ++code) codes.keys[code] = libevdev_has_event_code(device, EV_KEY, code);
  codes.slots = libevdev_get_num_slots(device) > 0 ? libevdev_get_num_slots(device) : 0;
  return codes;
}

// The panel's state as libevdev holds it, into STATE (of CODES' shape).
void read_state(const libevdev* device, const Codes& codes, DeviceState& state) {
  for (int slot = 0; slot < codes.slots; ++slot)
    for (unsigned code = ABS_MT_SLOT + 1; code < ABS_CNT; ++code)
      if (codes.axes[code])
        state.slots[static_cast<std::size_t>(slot)][code] = libevdev_get_slot_value(device, static_cast<unsigned>(slot), code);
  state.slot = codes.slots > 0 ? libevdev_get_current_slot(device) : -1;
  for (unsigned code = 0; code < ABS_CNT; ++code)
    if (codes.axes[code]) state.axes[code] = libevdev_get_event_value(device, EV_ABS, code);
  for (unsigned code = 0; code < KEY_CNT; ++code)
    if (codes.keys[code]) state.keys[code] = libevdev_get_event_value(device, EV_KEY, code) != 0;
}

}  // namespace

Ended forward_events(Alias& alias, std::string& problem) {
  Relay relay = make_relay(codes_of(alias.device));
  DeviceState panel = empty_state(relay.codes);
  std::vector<input_event> frame;
  frame.reserve(256);
  // A panel touched already: the clone starts where it is.
  read_state(alias.device, relay.codes, panel);
  relay_state(relay, panel, frame);
  if (!write_frame(alias, frame, problem)) return Ended::failed;

  pollfd readable{alias.device_fd, POLLIN, 0};
  for (;;) {
    if (poll(&readable, 1, -1) < 0) {
      if (errno == EINTR) continue;
      problem = std::string("cannot wait for the panel: ") + std::strerror(errno);
      return Ended::failed;
    }
    // All that is there, in reads of as many events as libevdev takes,
    // each frame written as it ends; then back to sleep.
    do {
      input_event event;
      int rc = libevdev_next_event(alias.device, LIBEVDEV_READ_FLAG_NORMAL, &event);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
        relay_event(relay, event, frame);
        if (ends_frame(event) && !write_frame(alias, frame, problem)) return Ended::failed;
      } else if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // libevdev holds the panel's state now; its own account of the
        // difference goes, and the clone gets one frame to that state.
        while ((rc = libevdev_next_event(alias.device, LIBEVDEV_READ_FLAG_SYNC, &event)) == LIBEVDEV_READ_STATUS_SYNC) {
        }
        read_state(alias.device, relay.codes, panel);
        relay_state(relay, panel, frame);
        if (!write_frame(alias, frame, problem)) return Ended::failed;
        if (rc < 0 && rc != -EAGAIN && rc != -EINTR) return Ended::unplugged;
      } else if (rc == -EAGAIN) {
        break;
      } else if (rc != -EINTR) {
        return Ended::unplugged;  // ENODEV, or the device is otherwise gone
      }
    } while (libevdev_has_event_pending(alias.device) > 0);
  }
}

}  // namespace alias
