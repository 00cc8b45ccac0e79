// SPDX-License-Identifier: MIT
// The settings app's reading of `map-touchscreens --status`: the nine
// fields, "-" for none, the engine's escapes back to their bytes, lines it
// cannot read refused whole; the connected outputs; and which devices a
// walk may still be touched on once some were mapped, a panel's pen going
// with its touch; and what `--describe` says of the desktop.
#include "status_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests index these lines by position, so a new one belongs at the end. The first two share
// the panel path /sys/devices/usb1/1-1, the third names an output but has neither a connected
// field nor a panel, the fourth is unmapped with escapes in its name, and the last is an output
// with no device.
const char* const status_text =
    "HDMI-A-1\tconnected\tDELL P2418HT\t/dev/input/event9\t/dev/input/by-path/usb-1-event\t"
    "file:/home/ada/.config/sway/config.d/touchscreen-outputs\t-\t/sys/devices/usb1/1-1\teGalax Touch\n"
    "HDMI-A-1\tconnected\tDELL P2418HT\t/dev/input/event10\t-\t"
    "file:/home/ada/.config/sway/config.d/touchscreen-outputs\t-\t/sys/devices/usb1/1-1\teGalax Pen\n"
    "DP-9\t-\t-\t/dev/input/event11\t-\tfile:/x\trule:udev\t-\tElsewhere\n"
    "-\t-\t-\t/dev/input/event12\t-\t-\t-\t/sys/devices/usb1/1-2\tBack\\\\slash\\tTab\\n\\x1b[2J Caf\xc3\xa9\n"
    "HDMI-A-2\tconnected\tDELL P2418HT\t-\t-\t-\t-\t-\t-\n";

TEST(StatusLines, ReadsEachFieldWithDashesAsNone) {
  std::vector<StatusLine> lines;
  std::string why;
  ASSERT_TRUE(read_status(status_text, lines, why)) << why;
  // ASSERT stops the test here on a wrong count; the checks below index up to lines[4] and would
  // read past the end.
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0].output, "HDMI-A-1");
  EXPECT_TRUE(lines[0].connected);
  EXPECT_EQ(lines[0].monitor, "DELL P2418HT");
  EXPECT_EQ(lines[0].node, "/dev/input/event9");
  EXPECT_EQ(lines[0].key, "/dev/input/by-path/usb-1-event");
  EXPECT_EQ(lines[0].mapping, "file:/home/ada/.config/sway/config.d/touchscreen-outputs");
  EXPECT_EQ(lines[0].calibration, "");
  EXPECT_EQ(lines[0].panel, "/sys/devices/usb1/1-1");
  EXPECT_EQ(lines[0].name, "eGalax Touch");
  // DP-9 has a name but "-" in its second field: a named output is not by itself a connected one.
  EXPECT_FALSE(lines[2].connected);
  EXPECT_EQ(lines[2].calibration, "rule:udev");
  EXPECT_EQ(lines[3].output, "");
  EXPECT_EQ(lines[4].node, "");
}

TEST(StatusLines, EscapesComeBackAsTheirBytes) {
  std::vector<StatusLine> lines;
  std::string why;
  ASSERT_TRUE(read_status(status_text, lines, why)) << why;
  // C++ takes one level of backslashes first: four in the literal reach the reader as two and come
  // back as one. The \x1b arrives as four characters and becomes one byte, while the UTF-8 bytes
  // of the é pass through unchanged.
  EXPECT_EQ(lines[3].name, "Back\\slash\tTab\n\x1b[2J Caf\xc3\xa9");
}

TEST(StatusLines, LinesThatCannotBeReadAreRefusedWhole) {
  // Here why is only the label printed on failure, not the message expected from read_status. The
  // last four cases have the right nine fields, so only the escape in the name can get them
  // refused.
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"HDMI-A-1\tconnected\tM\t/dev/input/event9\t-\t-\t-\t-\n", "eight fields"},
      {"HDMI-A-1\tconnected\tM\t/dev/input/event9\t-\t-\t-\t-\tname\textra\n", "ten fields"},
      {"-\t-\t-\t/dev/input/event9\t-\t-\t-\t-\tbad \\q escape\n", "an escape the engine never writes"},
      {"-\t-\t-\t/dev/input/event9\t-\t-\t-\t-\tcut \\x1\n", "a \\x cut short"},
      {"-\t-\t-\t/dev/input/event9\t-\t-\t-\t-\tupper \\x1B\n", "a \\x in capitals"},
      {"-\t-\t-\t/dev/input/event9\t-\t-\t-\t-\tends in \\\n", "a backslash at the end"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a reason left by the one before cannot satisfy the check that why is
    // filled.
    std::vector<StatusLine> lines;
    std::string why;
    EXPECT_FALSE(read_status(c.line, lines, why)) << c.why;
    EXPECT_FALSE(why.empty()) << c.why;
  }
}

TEST(StatusLines, ConnectedOutputsComeOnceInOrder) {
  std::vector<StatusLine> lines;
  std::string why;
  ASSERT_TRUE(read_status(status_text, lines, why)) << why;
  // HDMI-A-1 has two device lines but counts once; HDMI-A-2 counts without a device; DP-9 is not
  // connected, and the line with no output adds no empty name.
  EXPECT_EQ(connected_outputs(lines), (std::vector<std::string>{"HDMI-A-1", "HDMI-A-2"}));
}

// The touch and the pen of one panel go together: mapping one leaves
// neither for the next screen; a device of no known panel goes alone.
TEST(StatusLines, DevicesLeftAfterAPanelIsMapped) {
  std::vector<StatusLine> lines;
  std::string why;
  ASSERT_TRUE(read_status(status_text, lines, why)) << why;
  // With nothing mapped in this walk, devices that already have a mapping in the status are still
  // listed. The fifth line has no node and adds nothing.
  EXPECT_EQ(devices_left(lines, {}), (std::vector<std::string>{"/dev/input/event9", "/dev/input/event10",
                                                               "/dev/input/event11", "/dev/input/event12"}));
  // event10 takes event9 with it through their common panel path; event12 sits on 1-2 and stays.
  EXPECT_EQ(devices_left(lines, {"/dev/input/event10"}),
            (std::vector<std::string>{"/dev/input/event11", "/dev/input/event12"}));
  EXPECT_EQ(devices_left(lines, {"/dev/input/event11"}),
            (std::vector<std::string>{"/dev/input/event9", "/dev/input/event10", "/dev/input/event12"}));
}

TEST(StatusLines, APlaceWithoutItsKind) {
  EXPECT_EQ(place_of("file:/home/ada/.config/kcminputrc"), "/home/ada/.config/kcminputrc");
  // Only the text up to the first colon goes: the place has a colon of its own, and cutting at the
  // last one would leave just "/org/x/ output".
  EXPECT_EQ(place_of("setting:org.gnome.desktop.peripherals.touchscreen:/org/x/ output"),
            "org.gnome.desktop.peripherals.touchscreen:/org/x/ output");
}

TEST(DesktopFacts, WestonsRulesAreRootsAndItTakesThemAtItsNextStart) {
  DesktopFacts facts;
  std::string why;
  ASSERT_TRUE(read_facts("desktop\tweston\napplies\tat-next-start\n"
                         "root-writes-mapping\t/etc/udev/rules.d/70-touchscreen-outputs.rules\n"
                         "root-writes-calibration\t/etc/udev/rules.d/70-touchscreen-calibration.rules\n",
                         facts, why))
      << why;
  EXPECT_EQ(facts.desktop, "weston");
  EXPECT_TRUE(facts.at_next_start);
  EXPECT_EQ(facts.root_mapping, std::vector<std::string>{"/etc/udev/rules.d/70-touchscreen-outputs.rules"});
  EXPECT_EQ(facts.root_calibration, std::vector<std::string>{"/etc/udev/rules.d/70-touchscreen-calibration.rules"});
}

TEST(DesktopFacts, AUsersOwnDesktopAndFactsNotYetKnown) {
  DesktopFacts facts;
  std::string why;
  // The unknown key something-new does not fail the read, and the lists with no line of their own
  // stay empty.
  ASSERT_TRUE(read_facts("desktop\tsway\napplies\tat-once\nsomething-new\tx\n", facts, why)) << why;
  EXPECT_EQ(facts.desktop, "sway");
  EXPECT_FALSE(facts.at_next_start);
  EXPECT_TRUE(facts.root_mapping.empty());
  EXPECT_TRUE(facts.root_calibration.empty());
}

TEST(DesktopFacts, ANameIsEscapedAndWhatCannotBeReadIsRefused) {
  DesktopFacts facts;
  std::string why;
  // No applies line here, and the read still succeeds.
  ASSERT_TRUE(read_facts("desktop\tgnome\nroot-writes-calibration\t/etc/a\\tb\n", facts, why)) << why;
  EXPECT_EQ(facts.root_calibration, std::vector<std::string>{"/etc/a\tb"});
  EXPECT_FALSE(read_facts("desktop gnome\n", facts, why));
  // The reason is the refused line itself, without its newline; it has a space where the tab
  // belongs.
  EXPECT_EQ(why, "desktop gnome");
  EXPECT_FALSE(read_facts("desktop\tgnome\nroot-writes-mapping\t/etc/\\q\n", facts, why));
  // Well formed, but without a desktop line the facts are refused.
  EXPECT_FALSE(read_facts("applies\tat-once\n", facts, why));
}

}  // namespace
