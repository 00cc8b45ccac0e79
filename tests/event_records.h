// SPDX-License-Identifier: MIT
// Building input_event batches for the tests, and writing them to
// descriptors that stand in for event devices.
#pragma once

#include <linux/input.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline input_event record(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  return event;
}

inline input_event touch(std::int32_t value) { return record(EV_KEY, BTN_TOUCH, value); }
inline input_event syn(std::uint16_t code = SYN_REPORT) { return record(EV_SYN, code, 0); }
inline input_event motion(std::int32_t x) { return record(EV_ABS, ABS_X, x); }

// A finger lifted: the smallest batch that ends a touch.
inline std::vector<input_event> lift() { return {touch(0), syn()}; }
// A finger put down and moved: input, but no touch ended.
inline std::vector<input_event> press() { return {touch(1), motion(100), syn()}; }

inline std::span<const std::byte> bytes_of(std::span<const input_event> records) {
  return std::as_bytes(records);
}

// One write, so that a message-preserving descriptor delivers it as one batch.
inline bool write_batch(int fd, std::span<const std::byte> bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}
inline bool write_batch(int fd, std::span<const input_event> records) {
  return write_batch(fd, bytes_of(records));
}
