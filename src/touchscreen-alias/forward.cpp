// SPDX-License-Identifier: MIT
#include "forward.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace alias {

namespace {

// Moves events from the panel to the clone, gathering them in one vector until a SYN_REPORT closes
// the frame. forward_events fills the vector and write_frame sends and empties it, so the next
// frame starts clean in the same storage. When libevdev reports dropped events, the same pair
// carries the resynchronising events before normal reading resumes.
bool write_frame(const Alias& alias, std::vector<input_event>& frame, std::string& problem) {
  const int uinput = libevdev_uinput_get_fd(alias.clone);
  const auto size = static_cast<ssize_t>(frame.size() * sizeof(input_event));
  const ssize_t written = write(uinput, frame.data(), frame.size() * sizeof(input_event));
  frame.clear();
  if (written == size) return true;
  problem = std::string("cannot write to the alias: ") + (written < 0 ? std::strerror(errno) : "short write");
  return false;
}

bool ends_frame(const input_event& event) { return event.type == EV_SYN && event.code == SYN_REPORT; }

}  // namespace

Ended forward_events(Alias& alias, std::string& problem) {
  std::vector<input_event> frame;
  frame.reserve(256);
  for (;;) {
    input_event event;
    int rc = libevdev_next_event(alias.device, LIBEVDEV_READ_FLAG_NORMAL, &event);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
      frame.push_back(event);
      if (ends_frame(event) && !write_frame(alias, frame, problem)) return Ended::failed;
    } else if (rc == LIBEVDEV_READ_STATUS_SYNC) {
      // The frame in hand is incomplete; what replaces it is the difference
      // between what the clone was told and the panel's state now.
      frame.clear();
      // Ends on any other status, usually -EAGAIN once the difference is used up. A real error is
      // not judged here; the next normal read meets it.
      while ((rc = libevdev_next_event(alias.device, LIBEVDEV_READ_FLAG_SYNC, &event)) ==
             LIBEVDEV_READ_STATUS_SYNC) {
        frame.push_back(event);
        if (ends_frame(event) && !write_frame(alias, frame, problem)) return Ended::failed;
      }
      if (!frame.empty()) {
        // Closes a difference that came without its own SYN_REPORT; without one, readers of the
        // clone would not take the events as a finished frame.
        frame.push_back(input_event{{}, EV_SYN, SYN_REPORT, 0});
        if (!write_frame(alias, frame, problem)) return Ended::failed;
      }
    } else if (rc == -EAGAIN || rc == -EINTR) {
      continue;
    } else {
      return Ended::unplugged;  // ENODEV, or the device is otherwise gone
    }
  }
}

}  // namespace alias
