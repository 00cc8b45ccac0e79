// SPDX-License-Identifier: MIT
#include "relay.h"

#include <algorithm>

namespace alias {

namespace {

// The keys that say how many contacts are down, as the kernel sets them
// for a multi-touch device (input_mt_report_pointer_emulation): BTN_TOUCH
// while any is, and one tool bit for one to five.
constexpr std::array<int, 5> count_tools{BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP,
                                         BTN_TOOL_QUADTAP, BTN_TOOL_QUINTTAP};

bool is_count_key(int code) {
  return code == BTN_TOUCH || std::find(count_tools.begin(), count_tools.end(), code) != count_tools.end();
}

bool is_slot_code(int code) { return code > ABS_MT_SLOT && code <= ABS_MAX; }

input_event event_of(int type, int code, int value) {
  input_event event{};
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  return event;
}

bool multitouch(const Codes& codes) { return codes.slots > 0 && codes.axes[ABS_MT_TRACKING_ID]; }

// Appends an event for slot SLOT of the clone, selecting it first.
void put_slot_value(View& view, int slot, int code, int value, std::vector<input_event>& out) {
  if (view.clone.slot != slot) {
    out.push_back(event_of(EV_ABS, ABS_MT_SLOT, slot));
    view.clone.slot = slot;
  }
  out.push_back(event_of(EV_ABS, code, value));
  view.clone.slots[static_cast<std::size_t>(slot)][static_cast<std::size_t>(code)] = value;
}

void put_key(View& view, int code, bool down, std::vector<input_event>& out) {
  if (view.clone.keys[static_cast<std::size_t>(code)] == down) return;
  out.push_back(event_of(EV_KEY, code, down ? 1 : 0));
  view.clone.keys[static_cast<std::size_t>(code)] = down;
}

int contacts_down(const DeviceState& state) {
  int down = 0;
  for (const auto& slot : state.slots)
    if (slot[ABS_MT_TRACKING_ID] >= 0) ++down;
  return down;
}

// BTN_TOUCH and the tool bits for the contacts the clone has.
void put_count_keys(const Codes& codes, View& view, std::vector<input_event>& out) {
  const int down = contacts_down(view.clone);
  if (codes.keys[BTN_TOUCH]) put_key(view, BTN_TOUCH, down > 0, out);
  for (std::size_t i = 0; i < count_tools.size(); ++i)
    if (codes.keys[static_cast<std::size_t>(count_tools[i])])
      put_key(view, count_tools[i], down == static_cast<int>(i) + 1, out);
}

bool any_left_out(const View& view) {
  return std::any_of(view.left_out.begin(), view.left_out.end(), [](int id) { return id >= 0; });
}

// A multi-touch value of the panel's current slot.
void relay_slot_value(Relay& relay, const input_event& event, std::vector<input_event>& out) {
  View& view = relay.frame;
  const int slot = view.panel_slot;
  if (slot < 0 || slot >= relay.codes.slots) return;
  int& left_out = view.left_out[static_cast<std::size_t>(slot)];
  if (left_out >= 0) {
    // Left out until lifted; a new contact in its slot is the panel's own.
    if (event.code != ABS_MT_TRACKING_ID) return;
    left_out = -1;
    if (event.value < 0) return;
  }
  put_slot_value(view, slot, event.code, event.value, out);
}

}  // namespace

DeviceState empty_state(const Codes& codes) {
  DeviceState state;
  state.slots.assign(static_cast<std::size_t>(codes.slots), {});
  for (auto& slot : state.slots) slot[ABS_MT_TRACKING_ID] = -1;
  return state;
}

Relay make_relay(const Codes& codes) {
  Relay relay;
  relay.codes = codes;
  relay.told.clone = empty_state(codes);
  relay.told.left_out.assign(static_cast<std::size_t>(codes.slots), -1);
  relay.frame = relay.told;
  return relay;
}

void relay_event(Relay& relay, const input_event& event, std::vector<input_event>& out) {
  View& view = relay.frame;
  if (!view.in_frame) {
    view.in_frame = true;
    view.deriving = multitouch(relay.codes) && any_left_out(view);
  }
  if (event.type == EV_SYN && event.code == SYN_DROPPED) return;  // the caller's
  if (event.type == EV_SYN && event.code == SYN_REPORT) {
    if (view.deriving) put_count_keys(relay.codes, view, out);
    if (!out.empty()) out.push_back(event);
    view.in_frame = false;
    relay.told = view;
    return;
  }
  if (event.type == EV_ABS && multitouch(relay.codes) && event.code == ABS_MT_SLOT) {
    view.panel_slot = event.value;
    return;
  }
  if (event.type == EV_ABS && multitouch(relay.codes) && is_slot_code(event.code)) {
    relay_slot_value(relay, event, out);
    return;
  }
  if (event.type == EV_KEY && view.deriving && is_count_key(event.code)) return;
  if (event.type == EV_ABS && event.code < ABS_CNT) view.clone.axes[event.code] = event.value;
  if (event.type == EV_KEY && event.code < KEY_CNT) view.clone.keys[event.code] = event.value != 0;
  out.push_back(event);
}

void relay_state(Relay& relay, const DeviceState& panel, std::vector<input_event>& out) {
  out.clear();
  relay.frame = relay.told;
  View& view = relay.frame;
  const Codes& codes = relay.codes;
  if (multitouch(codes)) {
    for (int slot = 0; slot < codes.slots; ++slot) {
      const auto& has = panel.slots[static_cast<std::size_t>(slot)];
      const auto& holds = view.clone.slots[static_cast<std::size_t>(slot)];
      int& left_out = view.left_out[static_cast<std::size_t>(slot)];
      const int id = has[ABS_MT_TRACKING_ID];
      if (holds[ABS_MT_TRACKING_ID] >= 0 && holds[ABS_MT_TRACKING_ID] != id) {
        // Its contact is gone; one that took its slot waits to be lifted,
        // since a slot ends and begins a contact in frames of their own.
        put_slot_value(view, slot, ABS_MT_TRACKING_ID, -1, out);
        if (id >= 0) left_out = id;
        continue;
      }
      if (id < 0 || id == left_out) {
        left_out = id < 0 ? -1 : left_out;
        continue;
      }
      left_out = -1;
      if (holds[ABS_MT_TRACKING_ID] != id) put_slot_value(view, slot, ABS_MT_TRACKING_ID, id, out);
      for (int code = ABS_MT_SLOT + 1; code < ABS_CNT; ++code) {
        if (code == ABS_MT_TRACKING_ID || !codes.axes[static_cast<std::size_t>(code)]) continue;
        if (holds[static_cast<std::size_t>(code)] != has[static_cast<std::size_t>(code)])
          put_slot_value(view, slot, code, has[static_cast<std::size_t>(code)], out);
      }
    }
    view.panel_slot = panel.slot;
  }
  for (int code = 0; code < ABS_CNT; ++code) {
    const auto at = static_cast<std::size_t>(code);
    // Multi-touch values are the slots' (without slots, each frame's own).
    if (!codes.axes[at] || code >= ABS_MT_SLOT) continue;
    if (view.clone.axes[at] == panel.axes[at]) continue;
    out.push_back(event_of(EV_ABS, code, panel.axes[at]));
    view.clone.axes[at] = panel.axes[at];
  }
  // The count keys are the panel's where the clone has all its contacts.
  const bool derive = multitouch(codes) && contacts_down(view.clone) != contacts_down(panel);
  for (int code = 0; code < KEY_CNT; ++code) {
    const auto at = static_cast<std::size_t>(code);
    if (!codes.keys[at] || (derive && is_count_key(code))) continue;
    put_key(view, code, panel.keys[at], out);
  }
  if (derive) put_count_keys(codes, view, out);
  if (!out.empty()) out.push_back(event_of(EV_SYN, SYN_REPORT, 0));
  view.in_frame = false;
  relay.told = view;
}

}  // namespace alias
