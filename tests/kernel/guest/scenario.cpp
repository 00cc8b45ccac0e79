// SPDX-License-Identifier: MIT
// The checks and the tally that every scenario shares.

#include "scenario.h"

#include <algorithm>
#include <cstdio>

namespace guest {

// Turns the way a probe ended into a verdict, and prints and counts the verdicts. The two checks
// collect the outcome with finish() and compare exit, status, stdout and stderr in that order, so
// the first mismatch becomes the failure text. Output is quoted with its newlines escaped, which
// keeps a FAIL message on one line. An empty text means a pass all the way up to the tally.
std::string shown(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

Failure expect_found(Probe& probe, const std::string& path) {
  const Outcome outcome = probe.finish();
  REQUIRE(outcome.exited, "did not exit");
  REQUIRE(outcome.status == 0, "exit status " + std::to_string(outcome.status));
  REQUIRE(outcome.out == path + "\n", "printed " + shown(outcome.out) + ", not " + shown(path));
  REQUIRE(outcome.err.empty(), "wrote to stderr: " + shown(outcome.err));
  return {};
}

// No output is allowed on either stream. A status of 255 is what a parent sees of exit(-1), since
// only the low eight bits are kept.
Failure expect_failure(Probe& probe) {
  const Outcome outcome = probe.finish(5s);
  REQUIRE(outcome.exited, "did not exit");
  REQUIRE(outcome.status == 255, "exit status " + std::to_string(outcome.status));
  REQUIRE(outcome.out.empty(), "printed " + shown(outcome.out));
  REQUIRE(outcome.err.empty(), "wrote to stderr: " + shown(outcome.err));
  return {};
}

std::vector<std::string> abis() {
  std::vector<std::string> names;
  if (DIR* d = opendir("/abi")) {
    while (const dirent* entry = readdir(d))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(d);
  }
  // readdir() gives no fixed order; sorting makes front() and back() pick the same build on each
  // boot.
  std::sort(names.begin(), names.end());
  return names;
}

void Tally::run(const std::string& group, const Scenario& scenario, const std::string& probe_path) {
  const Failure failure = scenario.run(probe_path);
  if (failure.empty()) {
    ++passed;
    std::printf("PASS %s %s\n", group.c_str(), scenario.name);
  } else {
    ++failed;
    std::printf("FAIL %s %s: %s\n", group.c_str(), scenario.name, failure.c_str());
  }
  std::fflush(stdout);
}

}  // namespace guest
