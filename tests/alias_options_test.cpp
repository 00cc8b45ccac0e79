// SPDX-License-Identifier: MIT
// touchscreen-alias's arguments: what is taken, and each refusal.
#include "alias_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ARGS is taken by value because the program's name is put in front, as in a real argv: two
// arguments make a count of 3.
std::optional<alias::Options> parse(std::vector<const char*> args, std::string& problem) {
  args.insert(args.begin(), "touchscreen-alias");
  return alias::parse_options(static_cast<int>(args.size()), args.data(), problem);
}

TEST(AliasOptions, TakesDeviceNameProductAndPort) {
  std::string problem;
  const auto options = parse({"--product", "fa01", "--port", "pci-0000:00:10.0", "/dev/input/event3",
                              "QEMU Virtio MultiTouch (10.0)"},
                             problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(options->device, "/dev/input/event3");
  EXPECT_EQ(options->name, "QEMU Virtio MultiTouch (10.0)");
  // The id is read as hexadecimal without needing a 0x prefix.
  EXPECT_EQ(options->product, 0xfa01);
  EXPECT_EQ(options->port, "pci-0000:00:10.0");
}

TEST(AliasOptions, ProductAndPortAreOptional) {
  std::string problem;
  // The "--" ends the options; without it "-odd-node" would look like an option rather than a
  // device.
  const auto options = parse({"--", "-odd-node", "Panel"}, problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(options->device, "-odd-node");
  EXPECT_FALSE(options->product);
  EXPECT_TRUE(options->port.empty());
}

// `says` is a fragment to be found in the message, not the whole of it.
struct Refusal {
  std::vector<const char*> args;
  const char* says;
};

TEST(AliasOptions, RefusesWithOneLineThatSaysWhy) {
  // One byte over the limit and exactly at it. Both strings must outlive the argument lists, which
  // hold only their c_str() pointers.
  const std::string too_long(80, 'a');
  const std::string longest(79, 'a');
  // Most rows break one rule at a time: "12345" is valid hex but a digit too long, "g1" is short
  // enough but not hex. DEL (0x7f) has its own row because it lies apart from the control
  // characters below 0x20.
  const Refusal refusals[] = {
      {{}, "usage:"},
      {{"/dev/input/event3"}, "usage:"},
      {{"/dev/input/event3", "A", "B"}, "usage:"},
      {{"--product"}, "--product needs a value"},
      {{"--product", "12345", "/dev/input/event3", "A"}, "the product id is 1 to 4 hex digits"},
      {{"--product", "g1", "/dev/input/event3", "A"}, "the product id is 1 to 4 hex digits"},
      {{"--product", "", "/dev/input/event3", "A"}, "the product id is 1 to 4 hex digits"},
      {{"--name", "A", "/dev/input/event3", "A"}, "unknown option --name"},
      {{"/dev/input/event3", ""}, "the name is empty"},
      {{"/dev/input/event3", too_long.c_str()}, "80 bytes long; the kernel keeps at most 79"},
      {{"/dev/input/event3", "Panel\nRUN"}, "control character"},
      {{"/dev/input/event3", "Panel\x7f"}, "control character"},
      {{"--port", "pci 1", "/dev/input/event3", "A"}, "the port holds a blank"},
  };
  // Each case gets a fresh `problem`, so a message left by the previous one cannot satisfy the
  // search.
  for (const Refusal& refusal : refusals) {
    std::string problem;
    EXPECT_FALSE(parse(refusal.args, problem)) << refusal.says;
    EXPECT_NE(problem.find(refusal.says), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  }
  // The accepted side of the limit: 79 bytes pass where 80 were refused, which pins the boundary
  // exactly.
  std::string problem;
  EXPECT_TRUE(parse({"/dev/input/event3", longest.c_str()}, problem)) << problem;
}

}  // namespace
