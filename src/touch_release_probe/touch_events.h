// SPDX-License-Identifier: MIT
// Judging one batch of input events: did a touch contact just end?
//
// A batch is what one read of an event device returns. A touch has ended
// when the batch holds a BTN_TOUCH release followed, later in the same
// batch, by any EV_SYN record. Nothing is kept from one batch to the next.
#pragma once

enum class batch_result {
  no_touch,         // read and dropped; nothing finished in it
  touch_completed,  // a BTN_TOUCH release and a later EV_SYN
  device_lost,      // the read failed or hit end of file: never readable again
};

// Makes exactly one read of `fd`, at most 64 input_event records long.
batch_result scan_event_batch(int fd);
