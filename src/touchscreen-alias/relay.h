// SPDX-License-Identifier: MIT
// What the alias tells its clone, frame by frame, kept so that the clone
// only ever gets frames the multi-touch protocol allows: the panel's own
// frames as they come; after the kernel dropped events, or when the alias
// starts on a panel already touched, one frame that takes the clone to
// the panel's state. A contact that took the slot of another while events
// were dropped is left out until it is lifted: a slot ends a contact in
// one frame and begins one in another, and libinput 1.28 takes a new
// tracking id on a slot still down for a driver's bug and drops the new
// touch, the old one staying down (src/evdev-fallback.c,
// fallback_flush_mt_down). While one is left out, BTN_TOUCH and the
// finger-count bits follow the contacts the clone has.
#pragma once

#include <linux/input.h>

#include <array>
#include <bitset>
#include <vector>

namespace alias {

// A device's state: each slot's multi-touch values (by code), the current
// slot (-1: not known), the other axes and the keys.
struct DeviceState {
  std::vector<std::array<int, ABS_CNT>> slots;
  int slot = -1;
  std::array<int, ABS_CNT> axes{};
  std::bitset<KEY_CNT> keys;
};

// The codes a device reports.
struct Codes {
  std::bitset<ABS_CNT> axes;  // ABS_MT_* among them
  std::bitset<KEY_CNT> keys;
  int slots = 0;  // 0: no slots (not multi-touch, or without slots)
};

// The clone as the relay sees it.
struct View {
  DeviceState clone;
  // Per panel slot: the tracking id of a contact left out, or -1.
  std::vector<int> left_out;
  int panel_slot = 0;  // the slot the panel's events are about
  bool deriving = false;  // the frame's count keys follow the clone's contacts
  bool in_frame = false;
};

struct Relay {
  Codes codes;
  View told;   // what the clone holds: every frame written
  View frame;  // and with the frame under way
};

// A state with every slot free and nothing pressed, for CODES.
DeviceState empty_state(const Codes& codes);

// A relay for a device with CODES whose clone holds nothing yet.
Relay make_relay(const Codes& codes);

// Appends to OUT what the clone gets of EVENT, one of the panel's; at the
// end of a frame (SYN_REPORT), the frame's end, unless OUT holds nothing of
// the frame. OUT holds the frame under way alone.
void relay_event(Relay& relay, const input_event& event, std::vector<input_event>& out);

// Drops the frame under way, and appends to OUT (emptied) one frame,
// ending in SYN_REPORT, that takes the clone from what it holds to the
// panel's state PANEL; nothing when they agree.
void relay_state(Relay& relay, const DeviceState& panel, std::vector<input_event>& out);

}  // namespace alias
