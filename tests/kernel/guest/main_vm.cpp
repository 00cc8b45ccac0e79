// SPDX-License-Identifier: MIT
// The scenarios of the amd64 and arm64 VMs: each makes the uinput devices
// it needs, runs one probe build on them, plays events and checks what the
// probe does; then, where there is a shell, name-touchscreens.

#include "init.h"
#include "scenario.h"

#include <sys/stat.h>

#include <cstdlib>

namespace guest {
namespace {

// Plays touch, key and mouse events into fresh uinput devices and checks how one probe build
// answers. A scenario creates its devices, starts the probe on their nodes, waits for it to open
// them, and then plays frames, since earlier events would not reach it. CREATE and REQUIRE return
// from the scenario at the first failure, and the Device and Probe destructors run on the way out.
// run_scenarios() goes through the table once per probe build and adds the mapping script where a
// shell exists.
Failure touch_on_second_of_three(const std::string& probe_path) {
  CREATE(keys, "Test Keyboard", keyboard());
  CREATE(screen, "Test Touchscreen", touchscreen());
  CREATE(pointer, "Test Mouse", mouse());
  Probe probe(probe_path, {keys.node(), screen.node(), pointer.node()});
  REQUIRE(probe.opened(3), "did not open three devices and wait");
  screen.frame({record(EV_KEY, BTN_TOUCH, 1), record(EV_ABS, ABS_X, 300)});
  REQUIRE(probe.still_waiting_after(300ms), "ended before the finger was lifted");
  screen.frame({record(EV_KEY, BTN_TOUCH, 0)});
  return expect_found(probe, screen.node());
}

// Everything short of a complete touch: a press and moves with no release, then clicks, motion and
// typing on the other devices. The pass is that the probe is still running at the end, so no
// outcome is collected.
Failure input_without_a_finished_touch(const std::string& probe_path) {
  CREATE(keys, "Test Keyboard", keyboard());
  CREATE(screen, "Test Touchscreen", touchscreen());
  CREATE(pointer, "Test Mouse", mouse());
  Probe probe(probe_path, {keys.node(), screen.node(), pointer.node()});
  REQUIRE(probe.opened(3), "did not open three devices and wait");
  screen.frame({record(EV_KEY, BTN_TOUCH, 1)});
  // The kernel drops an absolute value equal to the last one, so x changes each time, from 100 to
  // 500.
  for (int x = 1; x <= 5; ++x) screen.frame({record(EV_ABS, ABS_X, 100 * x)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 1)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 0)});
  pointer.frame({record(EV_REL, REL_X, 5), record(EV_REL, REL_Y, -3)});
  keys.frame({record(EV_KEY, KEY_A, 1)});
  keys.frame({record(EV_KEY, KEY_A, 0)});
  REQUIRE(probe.still_waiting_after(500ms), "ended without a finished touch");
  return {};
}

// Plays two contacts in the slot protocol: a tracking id of 0 or more starts a contact in the
// current slot, and -1 ends it. BTN_TOUCH stays at 1 until the second contact ends, and only then
// may the probe report.
Failure two_fingers_reported_when_the_last_lifts(const std::string& probe_path) {
  CREATE(screen, "Test Multitouch", multitouch_screen(2));
  Probe probe(probe_path, {screen.node()});
  REQUIRE(probe.opened(1), "did not open the device and wait");
  auto e = record;
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 0), e(EV_ABS, ABS_MT_TRACKING_ID, 1), e(EV_ABS, ABS_MT_POSITION_X, 100),
                e(EV_ABS, ABS_MT_POSITION_Y, 100), e(EV_KEY, BTN_TOUCH, 1), e(EV_KEY, BTN_TOOL_FINGER, 1),
                e(EV_ABS, ABS_X, 100), e(EV_ABS, ABS_Y, 100)});
  // BTN_TOUCH is not repeated here, as it is already down; only the finger-count tools change from
  // one finger to two.
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 1), e(EV_ABS, ABS_MT_TRACKING_ID, 2), e(EV_ABS, ABS_MT_POSITION_X, 900),
                e(EV_ABS, ABS_MT_POSITION_Y, 900), e(EV_KEY, BTN_TOOL_FINGER, 0), e(EV_KEY, BTN_TOOL_DOUBLETAP, 1)});
  // The first finger lifts; pointer emulation keeps BTN_TOUCH down.
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 0), e(EV_ABS, ABS_MT_TRACKING_ID, -1), e(EV_KEY, BTN_TOOL_DOUBLETAP, 0),
                e(EV_KEY, BTN_TOOL_FINGER, 1), e(EV_ABS, ABS_X, 900), e(EV_ABS, ABS_Y, 900)});
  REQUIRE(probe.still_waiting_after(300ms), "ended when the first of two fingers lifted");
  // The last contact ends and BTN_TOUCH goes to 0 in the same frame, which completes the touch.
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 1), e(EV_ABS, ABS_MT_TRACKING_ID, -1), e(EV_KEY, BTN_TOUCH, 0),
                e(EV_KEY, BTN_TOOL_FINGER, 0)});
  return expect_found(probe, screen.node());
}

// Sends frames of many events, so that one frame can span several reads. With ten fingers the
// first frame has 10 × 4 + 1 = 41 events and the last 10 × 2 + 1 = 21, each followed by a
// SYN_REPORT.
Failure frame_larger_than_one_batch(const std::string& probe_path) {
  constexpr int fingers = 10;
  CREATE(screen, "Test Ten Finger Screen", multitouch_screen(fingers));
  Probe probe(probe_path, {screen.node()});
  REQUIRE(probe.opened(1), "did not open the device and wait");
  auto e = record;
  std::vector<input_event> down;
  for (int slot = 0; slot < fingers; ++slot)
    for (auto ev : {e(EV_ABS, ABS_MT_SLOT, slot), e(EV_ABS, ABS_MT_TRACKING_ID, 10 + slot),
                    e(EV_ABS, ABS_MT_POSITION_X, 100 * slot), e(EV_ABS, ABS_MT_POSITION_Y, 50 * slot)})
      down.push_back(ev);
  down.push_back(e(EV_KEY, BTN_TOUCH, 1));
  screen.frame(down);
  // Every finger moves on every axis: 70 events and a SYN_REPORT per frame.
  for (int step = 1; step <= 3; ++step) {
    // Adding step makes every value differ from the frame before, so the kernel filters none of
    // the axis events out: slot 3 has x = 300 at first, then 301, 302 and 303.
    std::vector<input_event> move;
    for (int slot = 0; slot < fingers; ++slot)
      for (auto ev : {e(EV_ABS, ABS_MT_SLOT, slot), e(EV_ABS, ABS_MT_POSITION_X, 100 * slot + step),
                      e(EV_ABS, ABS_MT_POSITION_Y, 50 * slot + step), e(EV_ABS, ABS_MT_PRESSURE, 10 + step),
                      e(EV_ABS, ABS_MT_TOUCH_MAJOR, 20 + step), e(EV_ABS, ABS_MT_TOUCH_MINOR, 15 + step),
                      e(EV_ABS, ABS_MT_WIDTH_MAJOR, 30 + step)})
        move.push_back(ev);
    screen.frame(move);
  }
  REQUIRE(probe.still_waiting_after(300ms), "ended while the fingers were still down");
  std::vector<input_event> up;
  for (int slot = 0; slot < fingers; ++slot)
    for (auto ev : {e(EV_ABS, ABS_MT_SLOT, slot), e(EV_ABS, ABS_MT_TRACKING_ID, -1)}) up.push_back(ev);
  // The release of BTN_TOUCH comes last in the frame, after all ten contacts have ended.
  up.push_back(e(EV_KEY, BTN_TOUCH, 0));
  screen.frame(up);
  return expect_found(probe, screen.node());
}

// Lets two finished touches queue up while the probe is stopped, so that it finds both when it
// resumes. The answer must then follow the order of the arguments and not the order of the lifts.
Failure earlier_argument_wins(const std::string& probe_path) {
  CREATE(first, "Test Touchscreen Left", touchscreen());
  CREATE(second, "Test Touchscreen Right", touchscreen());
  Probe probe(probe_path, {first.node(), second.node()});
  REQUIRE(probe.opened(2), "did not open two devices and wait");
  kill(probe.pid(), SIGSTOP);
  // A signal takes effect a little after kill() returns, so this waits up to 200 × 5 ms = 1 s for
  // the stopped state. Touches sent earlier could be read one at a time.
  for (int i = 0; i < 200 && probe.state() != 'T'; ++i) pause_for(5ms);
  REQUIRE(probe.state() == 'T', "did not stop");
  second.touch_and_lift();  // lifted first, but named second
  first.touch_and_lift();
  kill(probe.pid(), SIGCONT);
  return expect_found(probe, first.node());
}

// Unplugs one of two screens and checks that the probe neither spins on the dead descriptor nor
// stops listening to the other.
Failure unplugged_device_costs_nothing(const std::string& probe_path) {
  CREATE(gone, "Test Touchscreen Unplugged", touchscreen());
  CREATE(kept, "Test Touchscreen Kept", touchscreen());
  Probe probe(probe_path, {gone.node(), kept.node()});
  REQUIRE(probe.opened(2), "did not open two devices and wait");
  gone.unplug();
  // Leaves the probe time to deal with the unplug, so that this work is not counted in the
  // measured two seconds.
  pause_for(200ms);
  const long before = probe.cpu_ticks();
  pause_for(2s);
  const long used = probe.cpu_ticks() - before;
  REQUIRE(before >= 0, "no CPU figures");
  // At 100 ticks a second, the usual rate on Linux, a busy loop would use about 200 ticks in 2 s;
  // a limit of 5 leaves room for noise only.
  REQUIRE(used <= 5, "used " + std::to_string(used) + " ticks in 2 s after an unplug");
  kept.touch_and_lift();
  return expect_found(probe, kept.node());
}

// With both devices gone no touch can ever come, so the probe has to end by itself with the
// failure status instead of waiting on.
Failure every_device_unplugged(const std::string& probe_path) {
  CREATE(first, "Test Touchscreen A", touchscreen());
  CREATE(second, "Test Touchscreen B", touchscreen());
  Probe probe(probe_path, {first.node(), second.node()});
  REQUIRE(probe.opened(2), "did not open two devices and wait");
  first.unplug();
  second.unplug();
  return expect_failure(probe);
}

// Mode 0644 lets other users read the node but not write it, and the probe is expected to fail on
// that. It never gets as far as waiting, so there is no opened() check.
Failure ordinary_user_read_only_node(const std::string& probe_path) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  REQUIRE(chmod(screen.node().c_str(), 0644) == 0, "chmod failed");
  Probe probe(probe_path, {screen.node()}, true);
  return expect_failure(probe);
}

// The counterpart of the read-only case: with 0666 the same user may also write, and the probe
// must work as usual.
Failure ordinary_user_read_write_node(const std::string& probe_path) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  REQUIRE(chmod(screen.node().c_str(), 0666) == 0, "chmod failed");
  Probe probe(probe_path, {screen.node()}, true);
  REQUIRE(probe.opened(1), "did not open the device and wait");
  screen.touch_and_lift();
  return expect_found(probe, screen.node());
}

// The probe is given a link instead of the node, and must print the link as it was given and not
// the path it leads to.
Failure ordinary_user_symbolic_link(const std::string& probe_path) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  REQUIRE(chmod(screen.node().c_str(), 0666) == 0, "chmod failed");
  mkdir("/tmp/by-id", 0755);
  const std::string link = "/tmp/by-id/usb-Test_Touchscreen-event-if00";
  // The scenario runs once per probe build in the same /tmp, and symlink() fails on a name that
  // exists, so a link from an earlier run is removed first.
  unlink(link.c_str());
  REQUIRE(symlink(screen.node().c_str(), link.c_str()) == 0, "symlink failed");
  Probe probe(probe_path, {link}, true);
  REQUIRE(probe.opened(1), "did not open the device and wait");
  screen.touch_and_lift();
  return expect_found(probe, link);
}

// name-touchscreens, run by busybox's sh with the probe on PATH.

Failure mapping_name_touchscreens(const std::string&) {
  // Each device gets its own product id, so the ids in the expected lines also show which device
  // was taken.
  CREATE(left, "Test Panel Left", touchscreen(), 0x0104);
  CREATE(right, "Test Panel Right", touchscreen(), 0x0105);
  CREATE(pad, "Test Touchpad", touchpad(), 0x0107);
  Probe script("/usr/bin/name-touchscreens", {"LEFT", "RIGHT"});
  // The script starts one tool per name. Passing the pid of the previous one, or -1 at first, lets
  // the next call wait for a new process.
  const pid_t first = waiting_tool(-1);
  REQUIRE(first > 0, "the tool did not start for LEFT");
  pad.touch_and_lift();  // not a screen: not offered
  pause_for(300ms);
  // Signal 0 delivers nothing and only tests that the process exists: the tool must still be
  // waiting after the touchpad was used.
  REQUIRE(kill(first, 0) == 0, "a touchpad was offered as a screen");
  left.touch_and_lift();
  const pid_t second = waiting_tool(first);
  REQUIRE(second > 0, "the tool did not start for RIGHT");
  left.touch_and_lift();  // already named: must not count
  pause_for(300ms);
  REQUIRE(kill(second, 0) == 0, "a named screen was accepted twice");
  right.touch_and_lift();
  const Outcome outcome = script.finish();
  REQUIRE(outcome.exited && outcome.status == 0, "exit status " + std::to_string(outcome.status));
  // Virtual devices have no port, so no stable key: "-".
  const std::string expected = "LEFT\t" + left.node() + "\t1d6b:0104\tTest Panel Left\t-\n" + "RIGHT\t" +
                               right.node() + "\t1d6b:0105\tTest Panel Right\t-\n";
  REQUIRE(outcome.out == expected, "printed " + shown(outcome.out));
  return {};
}

const Scenario scenarios[] = {
    {"touch_on_second_of_three", touch_on_second_of_three},
    {"input_without_a_finished_touch", input_without_a_finished_touch},
    {"two_fingers_reported_when_the_last_lifts", two_fingers_reported_when_the_last_lifts},
    {"frame_larger_than_one_batch", frame_larger_than_one_batch},
    {"earlier_argument_wins", earlier_argument_wins},
    {"unplugged_device_costs_nothing", unplugged_device_costs_nothing},
    {"every_device_unplugged", every_device_unplugged},
    {"ordinary_user_read_only_node", ordinary_user_read_only_node},
    {"ordinary_user_read_write_node", ordinary_user_read_write_node},
    {"ordinary_user_symbolic_link", ordinary_user_symbolic_link},
};

// Kept out of the main table because these scenarios ignore the probe path and run once, not once
// per build.
const Scenario mapping_scenarios[] = {
    {"name_touchscreens", mapping_name_touchscreens},
};

}  // namespace

// With two builds under /abi/ the table of ten gives 20 runs, and a shell adds one more. A failed
// scenario does not stop the rest.
void run_scenarios() {
  Tally tally;
  for (const std::string& abi : abis())
    for (const Scenario& scenario : scenarios) tally.run(abi, scenario, "/abi/" + abi + "/touch_release_probe");
  // Where the initramfs brings a shell, name-touchscreens too.
  if (access("/bin/sh", X_OK) == 0) {
    // The script finds the probe by name, so the directory of one build, the last in sorted order,
    // goes ahead of /bin.
    setenv("PATH", ("/abi/" + abis().back() + ":/bin").c_str(), 1);
    for (const Scenario& scenario : mapping_scenarios) tally.run("mapping", scenario, {});
  }
  std::printf("guest: %d passed, %d failed\n", tally.passed, tally.failed);
}

}  // namespace guest
