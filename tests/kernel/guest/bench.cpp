// SPDX-License-Identifier: MIT
// Figures for the benchmark, printed as "bench ..." lines; nothing is
// asserted. Release-to-exit time against a floor, and CPU ticks while the
// probe waits, before and after an unplug.

#include "init.h"
#include "scenario.h"

#include <algorithm>

namespace guest {
namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Microseconds from the write of a finished touch to the exit of `binary`,
// started on one device and waiting in it.
std::vector<double> release_to_exit(const std::string& binary, int runs) {
  std::vector<double> times;
  Device screen("Bench Touchscreen", touchscreen());
  const auto e = record;
  for (int i = 0; i < runs && screen.ok(); ++i) {
    Probe probe(binary, {screen.node()});
    if (!probe.opened(1)) break;
    const auto start = std::chrono::steady_clock::now();
    screen.frame({e(EV_KEY, BTN_TOUCH, 1)});
    screen.frame({e(EV_KEY, BTN_TOUCH, 0)});
    probe.wait_exit();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return times;
}

void print_latency(const std::string& what, const std::vector<double>& times) {
  if (times.empty()) {
    std::printf("bench release_to_exit %s: no figures\n", what.c_str());
    return;
  }
  std::printf("bench release_to_exit %-8s median %7.0f us  worst %7.0f us  (%zu runs)\n", what.c_str(),
              median(times), *std::max_element(times.begin(), times.end()), times.size());
}

}  // namespace

void run_benchmarks() {
  constexpr int runs = 50;
  const std::vector<double> floor = release_to_exit("/bench/read_floor", runs);
  print_latency("floor", floor);
  for (const std::string& abi : abis()) {
    const std::vector<double> tool = release_to_exit("/abi/" + abi + "/touch_release_probe", runs);
    print_latency(abi, tool);
    if (!tool.empty() && !floor.empty())
      std::printf("bench release_to_exit %-8s ratio to floor %.2f\n", abi.c_str(), median(tool) / median(floor));

    Device gone("Bench Touchscreen Unplugged", touchscreen());
    Device kept("Bench Touchscreen Kept", touchscreen());
    Probe probe("/abi/" + abi + "/touch_release_probe", {gone.node(), kept.node()});
    if (!probe.opened(2)) continue;
    const long start = probe.cpu_ticks();
    pause_for(5s);
    const long waiting = probe.cpu_ticks() - start;
    gone.unplug();
    pause_for(100ms);
    const long unplugged = probe.cpu_ticks();
    pause_for(5s);
    std::printf("bench idle_ticks_5s %-8s waiting %ld  after an unplug %ld\n", abi.c_str(), waiting,
                probe.cpu_ticks() - unplugged);
    std::fflush(stdout);
  }
}

}  // namespace guest
