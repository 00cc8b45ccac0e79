// SPDX-License-Identifier: MIT
// What the alias tells its clone: the panel's frames as they come, and
// after dropped events or at its start one frame to the panel's state;
// every frame one the multi-touch protocol allows.
#include "relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<input_event>;

input_event ev(int type, int code, int value) {
  input_event event{};
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  return event;
}
input_event slot(int n) { return ev(EV_ABS, ABS_MT_SLOT, n); }
input_event id(int n) { return ev(EV_ABS, ABS_MT_TRACKING_ID, n); }
input_event x(int n) { return ev(EV_ABS, ABS_MT_POSITION_X, n); }
input_event y(int n) { return ev(EV_ABS, ABS_MT_POSITION_Y, n); }
input_event key(int code, int value) { return ev(EV_KEY, code, value); }
input_event syn() { return ev(EV_SYN, SYN_REPORT, 0); }

// A ten-finger panel as the kernel's multi-touch drivers report one.
alias::Codes panel_codes() {
  alias::Codes codes;
  for (int code : {ABS_X, ABS_Y, ABS_MT_SLOT, ABS_MT_TRACKING_ID, ABS_MT_POSITION_X, ABS_MT_POSITION_Y})
    codes.axes[static_cast<std::size_t>(code)] = true;
  for (int code : {BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP,
                   BTN_TOOL_QUINTTAP})
    codes.keys[static_cast<std::size_t>(code)] = true;
  codes.slots = 10;
  return codes;
}

// The panel's state with contacts down: slot, tracking id, x, y each.
struct Contact {
  int slot, id, x, y;
};
alias::DeviceState panel_with(const std::vector<Contact>& contacts) {
  const auto codes = panel_codes();
  auto state = alias::empty_state(codes);
  state.slot = 0;
  for (const auto& c : contacts) {
    auto& values = state.slots[static_cast<std::size_t>(c.slot)];
    values[ABS_MT_TRACKING_ID] = c.id;
    values[ABS_MT_POSITION_X] = c.x;
    values[ABS_MT_POSITION_Y] = c.y;
  }
  const auto down = contacts.size();
  state.keys[BTN_TOUCH] = down > 0;
  state.keys[BTN_TOOL_FINGER] = down == 1;
  state.keys[BTN_TOOL_DOUBLETAP] = down == 2;
  return state;
}

// The clone as the kernel would hold it after each frame, and what in a
// frame the multi-touch protocol does not allow.
struct Clone {
  alias::DeviceState state = alias::empty_state(panel_codes());
  std::vector<std::string> problems;

  void take(const Events& frame) {
    if (frame.empty()) return;
    if (!(frame.back().type == EV_SYN && frame.back().code == SYN_REPORT)) problems.push_back("no SYN_REPORT at the end");
    std::vector<bool> began(10, false);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const auto& e = frame[i];
      if (e.type == EV_SYN && i + 1 != frame.size()) problems.push_back("a SYN_REPORT inside the frame");
      if (e.type == EV_ABS && e.code == ABS_MT_SLOT) {
        state.slot = e.value;
      } else if (e.type == EV_ABS && e.code > ABS_MT_SLOT) {
        if (state.slot < 0) {
          problems.push_back("a slot value before any slot");
          continue;
        }
        auto& values = state.slots[static_cast<std::size_t>(state.slot)];
        if (e.code == ABS_MT_TRACKING_ID) {
          if (began[static_cast<std::size_t>(state.slot)]) problems.push_back("a slot ended and begun in one frame");
          if (e.value >= 0 && values[ABS_MT_TRACKING_ID] >= 0 && values[ABS_MT_TRACKING_ID] != e.value)
            problems.push_back("a contact replaced without a lift");
          began[static_cast<std::size_t>(state.slot)] = true;
        } else if (values[ABS_MT_TRACKING_ID] < 0) {
          problems.push_back("a value for a slot with no contact");
        }
        values[e.code] = e.value;
      } else if (e.type == EV_KEY) {
        state.keys[e.code] = e.value != 0;
      }
    }
    int down = 0;
    for (const auto& values : state.slots) down += values[ABS_MT_TRACKING_ID] >= 0;
    if (state.keys[BTN_TOUCH] != (down > 0)) problems.push_back("BTN_TOUCH with " + std::to_string(down) + " down");
    if (state.keys[BTN_TOOL_FINGER] != (down == 1)) problems.push_back("BTN_TOOL_FINGER with " + std::to_string(down) + " down");
    if (state.keys[BTN_TOOL_DOUBLETAP] != (down == 2))
      problems.push_back("BTN_TOOL_DOUBLETAP with " + std::to_string(down) + " down");
  }

  std::vector<int> contacts() const {
    std::vector<int> ids;
    for (const auto& values : state.slots) ids.push_back(values[ABS_MT_TRACKING_ID]);
    return ids;
  }
};

// The frames the clone gets for the panel's EVENTS.
std::vector<Events> relayed(alias::Relay& relay, const Events& events, Clone& clone) {
  std::vector<Events> frames;
  Events out;
  for (const auto& e : events) {
    alias::relay_event(relay, e, out);
    if (e.type == EV_SYN && e.code == SYN_REPORT && !out.empty()) {
      clone.take(out);
      frames.push_back(out);
      out.clear();
    }
  }
  return frames;
}

Events resynced(alias::Relay& relay, const alias::DeviceState& panel, Clone& clone) {
  Events out;
  alias::relay_state(relay, panel, out);
  clone.take(out);
  return out;
}

std::vector<int> ids(std::initializer_list<int> down) {
  std::vector<int> all(10, -1);
  int i = 0;
  for (int value : down) all[static_cast<std::size_t>(i++)] = value;
  return all;
}

bool same(const Events& a, const Events& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].code != b[i].code || a[i].value != b[i].value) return false;
  return true;
}

const Events touch_down{slot(0), id(7), x(100), y(200), key(BTN_TOUCH, 1), key(BTN_TOOL_FINGER, 1), syn()};

TEST(Relay, PassesThePanelsFramesAsTheyAre) {
  auto relay = alias::make_relay(panel_codes());
  Clone clone;
  const Events move{x(110), syn()};
  const Events lift{id(-1), key(BTN_TOUCH, 0), key(BTN_TOOL_FINGER, 0), syn()};
  auto frames = relayed(relay, touch_down, clone);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(same(frames[0], touch_down));
  frames = relayed(relay, move, clone);
  ASSERT_EQ(frames.size(), 1u);
  // The slot is said once: the clone is on it already.
  EXPECT_TRUE(same(frames[0], Events{x(110), syn()}));
  frames = relayed(relay, lift, clone);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(same(frames[0], Events{id(-1), key(BTN_TOUCH, 0), key(BTN_TOOL_FINGER, 0), syn()}));
  EXPECT_TRUE(clone.problems.empty()) << clone.problems.front();
}

TEST(Relay, AgreeingStatesNeedNoFrame) {
  auto relay = alias::make_relay(panel_codes());
  Clone clone;
  relayed(relay, touch_down, clone);
  EXPECT_TRUE(resynced(relay, panel_with({{0, 7, 100, 200}}), clone).empty());
}

// After dropped events: one frame, the clone then holds what the panel
// holds (but a contact that took another's slot), every frame allowed.
struct Dropped {
  const char* what;
  std::vector<Contact> before;  // down on both before the drop
  std::vector<Contact> after;   // down on the panel after it
  std::vector<int> clone_ids;   // the clone's slots after the frame
};

class RelayAfterADrop : public testing::TestWithParam<Dropped> {};

TEST_P(RelayAfterADrop, TakesTheCloneToThePanelInOneFrame) {
  const Dropped& c = GetParam();
  auto relay = alias::make_relay(panel_codes());
  Clone clone;
  resynced(relay, panel_with(c.before), clone);
  // A frame the drop cut short: never written.
  Events out;
  alias::relay_event(relay, slot(0), out);
  alias::relay_event(relay, x(999), out);
  const Events frame = resynced(relay, panel_with(c.after), clone);
  EXPECT_FALSE(frame.empty());
  EXPECT_EQ(clone.contacts(), c.clone_ids);
  for (const auto& contact : c.after) {
    if (clone.contacts()[static_cast<std::size_t>(contact.slot)] != contact.id) continue;
    EXPECT_EQ(clone.state.slots[static_cast<std::size_t>(contact.slot)][ABS_MT_POSITION_X], contact.x);
  }
  EXPECT_TRUE(clone.problems.empty()) << c.what << ": " << clone.problems.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayAfterADrop,
    testing::Values(Dropped{"a contact moved", {{0, 7, 100, 200}}, {{0, 7, 300, 400}}, ids({7})},
                    Dropped{"a contact lifted", {{0, 7, 100, 200}}, {}, ids({})},
                    Dropped{"a contact landed", {{0, 7, 100, 200}}, {{0, 7, 100, 200}, {1, 8, 50, 60}}, ids({7, 8})},
                    Dropped{"one lifted, another landed elsewhere", {{0, 7, 100, 200}}, {{1, 8, 50, 60}}, ids({-1, 8})},
                    Dropped{"one took the slot of another", {{0, 7, 100, 200}}, {{0, 9, 50, 60}}, ids({})},
                    Dropped{"ten fingers down at once", {}, {{0, 1, 1, 1}, {1, 2, 2, 2}, {2, 3, 3, 3}, {3, 4, 4, 4},
                                                             {4, 5, 5, 5}, {5, 6, 6, 6}, {6, 7, 7, 7}, {7, 8, 8, 8},
                                                             {8, 9, 9, 9}, {9, 10, 10, 10}},
                            ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}),
    [](const testing::TestParamInfo<Dropped>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A contact left out stays out, with all its moves, until it is lifted;
// the others are forwarded, and the count keys follow the clone's.
TEST(Relay, LeavesOutAContactThatTookAnothersSlotUntilItIsLifted) {
  auto relay = alias::make_relay(panel_codes());
  Clone clone;
  relayed(relay, touch_down, clone);
  resynced(relay, panel_with({{0, 9, 50, 60}}), clone);
  EXPECT_TRUE(relayed(relay, {slot(0), x(55), syn()}, clone).empty());
  // Another finger lands: the panel says two are down, the clone has one.
  auto frames = relayed(relay, {slot(1), id(10), x(5), y(6), key(BTN_TOOL_FINGER, 0), key(BTN_TOOL_DOUBLETAP, 1), syn()}, clone);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(clone.contacts(), ids({-1, 10}));
  // The one left out lifts: nothing of it reaches the clone.
  frames = relayed(relay, {slot(0), id(-1), key(BTN_TOOL_DOUBLETAP, 0), key(BTN_TOOL_FINGER, 1), syn()}, clone);
  EXPECT_TRUE(frames.empty());
  // A new contact in its slot is forwarded as the panel's own.
  frames = relayed(relay, {slot(0), id(11), x(1), y(2), key(BTN_TOOL_FINGER, 0), key(BTN_TOOL_DOUBLETAP, 1), syn()}, clone);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(clone.contacts(), ids({11, 10}));
  EXPECT_TRUE(clone.problems.empty()) << clone.problems.front();
}

// A new alias on a panel with fingers on it: they begin on the clone with
// their tracking ids, and move on from there.
TEST(Relay, StartsFromThePanelsState) {
  auto relay = alias::make_relay(panel_codes());
  Clone clone;
  const Events first = resynced(relay, panel_with({{0, 7, 100, 200}, {3, 8, 10, 20}}), clone);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(clone.contacts(), (std::vector<int>{7, -1, -1, 8, -1, -1, -1, -1, -1, -1}));
  relayed(relay, {slot(3), x(11), syn()}, clone);
  EXPECT_EQ(clone.state.slots[3][ABS_MT_POSITION_X], 11);
  EXPECT_TRUE(clone.problems.empty()) << clone.problems.front();
}

// A panel of the protocol without slots: its frames, each contact ended
// by SYN_MT_REPORT, as they are.
TEST(Relay, PassesFramesOfContactsWithoutSlots) {
  alias::Codes codes;
  codes.axes[ABS_MT_POSITION_X] = codes.axes[ABS_MT_POSITION_Y] = true;
  codes.keys[BTN_TOUCH] = true;
  auto relay = alias::make_relay(codes);
  const Events frame{key(BTN_TOUCH, 1), x(10), y(20), ev(EV_SYN, SYN_MT_REPORT, 0), x(30), y(40),
                     ev(EV_SYN, SYN_MT_REPORT, 0), syn()};
  Events out;
  for (const auto& e : frame) alias::relay_event(relay, e, out);
  EXPECT_TRUE(same(out, frame));
}

// A panel without slots: the keys and axes it has, in one frame.
TEST(Relay, TakesASingleTouchPanelToItsState) {
  alias::Codes codes;
  codes.axes[ABS_X] = codes.axes[ABS_Y] = true;
  codes.keys[BTN_TOUCH] = true;
  auto relay = alias::make_relay(codes);
  Events out;
  for (const auto& e : Events{ev(EV_ABS, ABS_X, 5), key(BTN_TOUCH, 1), syn()}) alias::relay_event(relay, e, out);
  EXPECT_TRUE(same(out, Events{ev(EV_ABS, ABS_X, 5), key(BTN_TOUCH, 1), syn()}));
  auto panel = alias::empty_state(codes);
  panel.axes[ABS_X] = 9;
  alias::relay_state(relay, panel, out);
  EXPECT_TRUE(same(out, Events{ev(EV_ABS, ABS_X, 9), key(BTN_TOUCH, 0), syn()}));
}

}  // namespace
