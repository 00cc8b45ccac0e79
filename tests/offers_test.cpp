// SPDX-License-Identifier: MIT
// Which panels the offer shows, from what `map-touchscreens --status` says:
// one per panel whose devices are all unmapped, not one dismissed or
// offered already, not one an alias stands in for; the memory of dismissed
// panels, whatever their keys hold; and a device's name made safe to show.
#include "offers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pen display, mapped by its pen alone; a laptop's panel, touch and pen,
// unmapped; a touchscreen without a key (made by software); an alias and
// the grabbed panel it stands for, which --status leaves out.
const char* const status_text =
    "HDMI-A-1\tconnected\tDELL\t/dev/input/event5\t/dev/input/by-path/usb-1-event\t-\t-\t/sys/usb1/1-1\tPen Display "
    "Touch\n"
    "HDMI-A-1\tconnected\tDELL\t/dev/input/event6\t/dev/input/by-path/usb-1-event-mouse\tfile:/c\t-\t/sys/usb1/1-1\t"
    "Pen Display Pen\n"
    "-\t-\t-\t/dev/input/event7\t/dev/input/by-path/i2c-ELAN-event\t-\t-\t/sys/i2c/ELAN\tELAN Touchscreen\n"
    "-\t-\t-\t/dev/input/event8\t/dev/input/by-path/i2c-ELAN-event-mouse\t-\t-\t/sys/i2c/ELAN\tELAN Stylus\n"
    "-\t-\t-\t/dev/input/event9\t-\t-\t-\t-\tVirtual Touch\n"
    "DP-1\tconnected\tAOC\t/dev/input/event12\t/dev/input/by-path/usb-2-event\tfile:/c\t-\t-\ttouchscreen-alias 1\n"
    "DP-2\tconnected\tAOC\t-\t-\t-\t-\t-\t-\n";

std::vector<StatusLine> status() {
  std::vector<StatusLine> lines;
  std::string why;
  EXPECT_TRUE(read_status(status_text, lines, why)) << why;
  return lines;
}

const std::vector<std::string> attached{"/dev/input/event5", "/dev/input/event7", "/dev/input/event9",
                                        "/dev/input/event11", "/dev/input/event12"};

std::vector<std::string> offered_nodes(const std::vector<std::string>& dismissed,
                                       const std::vector<std::string>& offered) {
  std::vector<std::string> nodes;
  for (const Offer& offer : panels_to_offer(status(), attached, dismissed, offered)) nodes.push_back(offer.node);
  return nodes;
}

TEST(Offers, OnlyPanelsWithNoDeviceMapped) {
  const std::vector<Offer> offers = panels_to_offer(status(), attached, {}, {});
  ASSERT_EQ(offers.size(), 2U);
  // The pen display's pen is mapped: its touch is not offered. event11 is
  // grabbed by the alias, which --status shows instead: mapped.
  EXPECT_EQ(offers[0].node, "/dev/input/event7");
  EXPECT_EQ(offers[0].memory, "/dev/input/by-path/i2c-ELAN-event");
  EXPECT_EQ(offers[0].name, "ELAN Touchscreen");
  EXPECT_EQ(offers[1].node, "/dev/input/event9");
  EXPECT_EQ(offers[1].memory, "name:Virtual Touch");
}

TEST(Offers, OnePerPanelWhicheverOfItsDevicesAppeared) {
  const std::vector<Offer> offers = panels_to_offer(status(), {"/dev/input/event7", "/dev/input/event8"}, {}, {});
  ASSERT_EQ(offers.size(), 1U);
  EXPECT_EQ(offers[0].node, "/dev/input/event7");
}

TEST(Offers, NotAPanelDismissedOrOfferedBefore) {
  struct Case {
    const char* what;
    std::vector<std::string> dismissed, offered, wanted;
  };
  const std::vector<Case> cases{
      {"nothing remembered", {}, {}, {"/dev/input/event7", "/dev/input/event9"}},
      {"dismissed", {"/dev/input/by-path/i2c-ELAN-event"}, {}, {"/dev/input/event9"}},
      {"offered this session", {}, {"name:Virtual Touch"}, {"/dev/input/event7"}},
      {"both", {"name:Virtual Touch"}, {"/dev/input/by-path/i2c-ELAN-event"}, {}},
      {"another panel's name is not its key",
       {"name:ELAN Touchscreen"},
       {},
       {"/dev/input/event7", "/dev/input/event9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(offered_nodes(c.dismissed, c.offered), c.wanted) << c.what;
}

TEST(Offers, NothingWhenNoTouchscreenIsAttachedOrShown) {
  EXPECT_TRUE(panels_to_offer(status(), {}, {}, {}).empty());
  EXPECT_TRUE(panels_to_offer({}, attached, {}, {}).empty());
  EXPECT_TRUE(panels_to_offer(status(), {"/dev/input/event11"}, {}, {}).empty());
}

TEST(OfferMemory, KeepsAnyKeyOnOneLine) {
  const std::vector<std::string> memory{"/dev/input/by-path/usb-1-event", "name:Two\nLines \\n", "name:"};
  const std::string text = memory_text(memory);
  EXPECT_EQ(text, "/dev/input/by-path/usb-1-event\nname:Two\\nLines \\\\n\nname:\n");
  EXPECT_EQ(read_memory(text), memory);
}

TEST(OfferMemory, PassesOverWhatItCannotRead) {
  EXPECT_EQ(read_memory("a\n\nbad\\q\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read_memory("").empty());
}

TEST(OfferNames, ShownWithoutControlsOrMarkup) {
  struct Case {
    std::string name;
    bool markup;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"ELAN Touchscreen", true, "ELAN Touchscreen"},
      {"\x1b[2JTouch\nPanel\t", false, " [2JTouch Panel "},
      {"<b>Touch</b> & <a href=\"x\">", true, "&lt;b&gt;Touch&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;"},
      {"<b>Touch</b>", false, "<b>Touch</b>"},
      {"Caf\xc3\xa9 \xff\xfe", false, "Caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd"},
      {"C1\xc2\x9b"
       "1m",
       false, "C1 1m"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_name(c.name, c.markup), c.shown) << c.name;
}

}  // namespace
