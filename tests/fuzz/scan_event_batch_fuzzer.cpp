// SPDX-License-Identifier: MIT
// Fuzzes the batch scan through a real descriptor: the input is one batch,
// sent as one message on a seqpacket socket. Checks that the scan makes
// exactly one read (a second message, sent after the batch, must still be
// there), that it stays inside its buffer (AddressSanitizer), and that it
// reports a finished touch exactly when an oracle, written over the records
// with standard algorithms, says so.

#include "touch_events.h"

#include <linux/input.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t batch_records = 64;
constexpr char sentinel[] = "second message";

// Whether the records that one read of `bytes` delivers end a touch.
bool oracle(const std::uint8_t* data, std::size_t size) {
  const std::size_t delivered = std::min(size, batch_records * sizeof(input_event));
  std::vector<input_event> records(delivered / sizeof(input_event));
  if (!records.empty()) std::memcpy(records.data(), data, records.size() * sizeof(input_event));
  const auto release = std::find_if(records.begin(), records.end(), [](const input_event& e) {
    return e.type == EV_KEY && e.code == BTN_TOUCH && e.value == 0;
  });
  return release != records.end() &&
         std::any_of(release + 1, records.end(), [](const input_event& e) { return e.type == EV_SYN; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;  // an empty message reads as end of file, not a batch
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
  if (send(ends[1], data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  if (send(ends[1], sentinel, sizeof sentinel, 0) != sizeof sentinel) std::abort();

  const batch_result result = scan_event_batch(ends[0]);

  char left[sizeof sentinel + 1] = {};
  const ssize_t got = recv(ends[0], left, sizeof left, MSG_DONTWAIT);
  if (got != sizeof sentinel || std::memcmp(left, sentinel, sizeof sentinel) != 0) std::abort();  // read twice
  if (result == batch_result::device_lost) std::abort();
  if ((result == batch_result::touch_completed) != oracle(data, size)) std::abort();

  close(ends[0]);
  close(ends[1]);
  return 0;
}
