// SPDX-License-Identifier: MIT
// What every scenario shares: a scenario returns "" when it passes, or
// what went wrong; a tally prints one PASS or FAIL line per scenario. And
// the checks of how the probe ended.
#pragma once

#include "child.h"
#include "devices.h"

#include <string>
#include <vector>

namespace guest {

using Failure = std::string;

#define REQUIRE(condition, why) \
  do {                          \
    if (!(condition)) return why; \
  } while (0)

#define CREATE(var, name, ...)  \
  Device var(name, __VA_ARGS__); \
  REQUIRE(var.ok(), "could not create " name)

struct Scenario {
  const char* name;
  Failure (*run)(const std::string& probe_path);
};

struct Tally {
  int passed = 0, failed = 0;
  // Runs one scenario and prints its PASS or FAIL line.
  void run(const std::string& group, const Scenario& scenario, const std::string& probe_path);
};

// The text, quoted, with newlines shown as \n.
std::string shown(const std::string& text);

// The probe printed `path` and exited with 0, and wrote nothing else.
Failure expect_found(Probe& probe, const std::string& path);
// The probe exited with 255 and printed nothing.
Failure expect_failure(Probe& probe);

// The probe builds under /abi/, by name.
std::vector<std::string> abis();

}  // namespace guest
