// SPDX-License-Identifier: MIT
#include "device_watch.h"

#include "touch_events.h"

#include <cstddef>

int wait_for_touch_release(std::span<pollfd> watch) {
  std::size_t watched = watch.size();
  for (pollfd& entry : watch)
    entry.events = POLLIN;

  while (watched > 0) {
    // After a failed poll, revents may be stale: a stale POLLIN would block
    // in one device's read while the others go unseen.
    if (poll(watch.data(), watch.size(), -1) < 0)
      continue;

    for (std::size_t i = 0; i < watch.size(); ++i) {
      pollfd& entry = watch[i];
      if (entry.fd < 0)
        continue;
      bool lost = (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      if (entry.revents & POLLIN) {
        const batch_result result = scan_event_batch(entry.fd);
        if (result == batch_result::touch_completed)
          return static_cast<int>(i);
        lost = lost || result == batch_result::device_lost;
      }
      if (lost) {
        // A negative fd makes poll pass the entry over; the descriptor
        // itself stays open until exit, like every other.
        entry.fd = -1;
        --watched;
      }
    }
  }
  return -1;
}
