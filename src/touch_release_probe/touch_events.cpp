// SPDX-License-Identifier: MIT
#include "touch_events.h"

#include <linux/input.h>

#include <cerrno>
#include <span>
#include <unistd.h>

namespace {

constexpr bool is_touch_release(const input_event& event) {
  return event.type == EV_KEY && event.code == BTN_TOUCH && event.value == 0;
}

}  // namespace

batch_result scan_event_batch(int fd) {
  // An array of records, not of bytes, so that each record is aligned and
  // its size is this system's own (16 bytes on 32-bit ABIs, 24 on 64-bit).
  input_event batch[64];
  const ssize_t got = read(fd, batch, sizeof batch);
  if (got == 0)
    return batch_result::device_lost;
  if (got < 0) {
    // No signal handler is installed, but a stray EINTR or EAGAIN is no
    // reason to stop watching the device.
    if (errno == EINTR || errno == EAGAIN)
      return batch_result::no_touch;
    return batch_result::device_lost;
  }

  // A trailing partial record is dropped; fewer bytes than one record
  // leave an empty span.
  const std::span records(batch, static_cast<size_t>(got) / sizeof(input_event));
  bool release_seen = false;
  for (const input_event& event : records) {
    if (is_touch_release(event))
      release_seen = true;
    else if (event.type == EV_SYN && release_seen)
      return batch_result::touch_completed;
  }
  return batch_result::no_touch;
}
