// SPDX-License-Identifier: MIT
// The /init of the test VM: loads evdev and uinput, then, for every
// touch_release_probe build under /abi/<name>/, creates virtual devices
// with uinput, runs the probe on them, plays events and checks what it
// does. Prints "PASS <abi> <scenario>" or "FAIL <abi> <scenario>: why" per
// scenario and "N passed, N failed" at the end, then powers the VM off.
// Booted with the word "demo" on the kernel command line, it instead shows
// one run of the probe on a few devices; with "bench", it prints figures;
// with "usb", it runs the scenarios on two USB pens with udev.

#include "event_records.h"

#include <linux/input.h>
#include <linux/uinput.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Serves as both user id and group id when a Probe drops root. Root passes permission checks on
// device nodes, so the scenarios about node modes need an id other than 0.
constexpr uid_t ordinary_user = 65534;

// The polling loops use this as their step, so a step count times the pause gives the rough limit:
// 200 steps of 10ms are about 2 seconds.
void pause_for(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

// ---------------------------------------------------------------------------
// Virtual devices

struct Axis {
  // An event code such as ABS_X, followed by the range the device announces for it. Both ends are
  // inclusive, so ten slots are announced as 0 to 9.
  std::uint16_t code;
  std::int32_t min, max;
};

// What a virtual device can send. An empty list leaves its whole event type switched off, so a
// keyboard announces no EV_ABS and a mouse no EV_ABS either. The order of the fields matters to
// the brace initialisers in keyboard(), mouse() and the other factories.
struct Capabilities {
  std::vector<std::uint16_t> keys;
  std::vector<std::uint16_t> relative;
  std::vector<Axis> absolute;
  bool direct = false;  // a touchscreen, as opposed to a touchpad
};

// One uinput device that lives as long as the object. The constructor reports trouble by leaving
// the node empty, so callers check ok() before using node(). It cannot be copied, because two
// owners would destroy and close the same descriptor twice.
class Device {
 public:
  Device(const std::string& name, const Capabilities& caps, std::uint16_t product = 0x0104) {
    uinput_ = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (uinput_ < 0) return;
    // uinput accepts capability ioctls only before UI_DEV_CREATE, so the event types, codes,
    // ranges and properties are all declared first. Events for a code that was not declared are
    // dropped by the kernel without an error.
    if (!caps.keys.empty()) ioctl(uinput_, UI_SET_EVBIT, EV_KEY);
    for (auto key : caps.keys) ioctl(uinput_, UI_SET_KEYBIT, key);
    if (!caps.relative.empty()) ioctl(uinput_, UI_SET_EVBIT, EV_REL);
    for (auto rel : caps.relative) ioctl(uinput_, UI_SET_RELBIT, rel);
    if (!caps.absolute.empty()) ioctl(uinput_, UI_SET_EVBIT, EV_ABS);
    for (const Axis& axis : caps.absolute) {
      ioctl(uinput_, UI_SET_ABSBIT, axis.code);
      // The value-initialised structure leaves resolution, fuzz and flat at zero. With no fuzz the
      // kernel does not smooth small movements away, so a change of 1 on an axis still reaches
      // readers.
      uinput_abs_setup abs{};
      abs.code = axis.code;
      abs.absinfo.minimum = axis.min;
      abs.absinfo.maximum = axis.max;
      ioctl(uinput_, UI_ABS_SETUP, &abs);
    }
    // This property sets touchscreen() apart from touchpad(), since both have BTN_TOUCH and the
    // same two axes. The name-touchscreens scenario depends on that difference.
    if (caps.direct) ioctl(uinput_, UI_SET_PROPBIT, INPUT_PROP_DIRECT);

    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1d6b;
    setup.id.product = product;
    // snprintf cuts a name that is too long for the fixed field and still ends it with a null
    // byte.
    std::snprintf(setup.name, sizeof setup.name, "%s", name.c_str());
    // Setup has to come before create. If either fails, the node stays empty and ok() returns
    // false, while the open descriptor is still closed by the destructor.
    if (ioctl(uinput_, UI_DEV_SETUP, &setup) < 0 || ioctl(uinput_, UI_DEV_CREATE) < 0) return;
    node_ = find_node();
  }
  ~Device() { unplug(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Stays true after unplug(), which leaves the node name in place, so a scenario can still name a
  // device that is gone.
  bool ok() const { return !node_.empty(); }
  const std::string& node() const { return node_; }

  // Writes one frame; the kernel wakes readers at its SYN_REPORT.
  void frame(std::vector<input_event> events) {
    // The vector is taken by value so that the closing report can be appended without touching the
    // caller's copy. Callers therefore pass the events of a frame without a SYN_REPORT of their
    // own.
    events.push_back(syn());
    const auto size = static_cast<ssize_t>(events.size() * sizeof(input_event));
    if (write(uinput_, events.data(), events.size() * sizeof(input_event)) != size)
      std::printf("uinput write failed: %s\n", std::strerror(errno));
  }
  // Two frames, because the press and the release have to arrive as separate reports. On a second
  // call the coordinates are the same as before and the kernel drops them as unchanged, but
  // BTN_TOUCH still goes to 1 and back to 0.
  void touch_and_lift() {
    frame({touch(1), record(EV_ABS, ABS_X, 100), record(EV_ABS, ABS_Y, 200)});
    frame({touch(0)});
  }
  // May be called more than once: the descriptor becomes -1 after the first call, so the
  // destructor does nothing when a scenario has already unplugged the device.
  void unplug() {
    if (uinput_ < 0) return;
    ioctl(uinput_, UI_DEV_DESTROY);
    close(uinput_);
    uinput_ = -1;
  }

 private:
  std::string find_node() {
    char sysname[64] = {};
    // The kernel answers with the name of the input device, such as input7. Its sysfs directory
    // holds an entry such as event5, which becomes /dev/input/event5. An error at this step yields
    // an empty node.
    if (ioctl(uinput_, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return {};
    const std::string dir = std::string("/sys/class/input/") + sysname;
    std::string node;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* entry = readdir(d))
        if (std::strncmp(entry->d_name, "event", 5) == 0) node = std::string("/dev/input/") + entry->d_name;
      closedir(d);
    }
    // devtmpfs makes the node a moment after the device appears.
    for (int i = 0; i < 200 && !node.empty() && access(node.c_str(), F_OK) != 0; ++i) pause_for(10ms);
    return node;
  }

  int uinput_ = -1;
  std::string node_;
};

Capabilities keyboard() { return {{KEY_A, KEY_B, KEY_ENTER, KEY_LEFTSHIFT}, {}, {}, false}; }
Capabilities mouse() { return {{BTN_LEFT, BTN_RIGHT}, {REL_X, REL_Y}, {}, false}; }
Capabilities touchscreen() {
  return {{BTN_TOUCH}, {}, {{ABS_X, 0, 4095}, {ABS_Y, 0, 4095}}, true};
}
Capabilities touchpad() {
  return {{BTN_TOUCH, BTN_LEFT, BTN_TOOL_FINGER}, {}, {{ABS_X, 0, 4095}, {ABS_Y, 0, 4095}}, false};
}
// The slot axis runs from 0 to slots - 1, so multitouch_screen(2) announces slots 0 and 1. The
// single-touch axes are declared too, because the scenarios also send the pointer emulation events
// that a real touchscreen driver would add.
Capabilities multitouch_screen(int slots) {
  return {{BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP},
          {},
          {{ABS_X, 0, 4095},
           {ABS_Y, 0, 4095},
           {ABS_MT_SLOT, 0, slots - 1},
           {ABS_MT_TRACKING_ID, 0, 65535},
           {ABS_MT_POSITION_X, 0, 4095},
           {ABS_MT_POSITION_Y, 0, 4095},
           {ABS_MT_PRESSURE, 0, 255},
           {ABS_MT_TOUCH_MAJOR, 0, 255},
           {ABS_MT_TOUCH_MINOR, 0, 255},
           {ABS_MT_WIDTH_MAJOR, 0, 255}},
          true};
}

// ---------------------------------------------------------------------------
// The probe as a child process

struct Outcome {
  // False when a signal ended the process or finish() had to kill it. Status then says nothing
  // about an exit code, so the checks look at this field first.
  bool exited = false;
  int status = -1;
  std::string out, err;
};

// A small file's text (its first 4 KiB); "" if unreadable.
std::string read_text(const std::string& path) {
  char buffer[4096];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // A single read is enough for the short /proc and sysfs files used here. A failed read returns
  // -1, which is turned into an empty string instead of a huge length.
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

// The /proc/PID/stat line of a process, or "" once it is gone.
std::string proc_stat(pid_t pid) { return read_text("/proc/" + std::to_string(pid) + "/stat"); }

// Runs any program as a child with its output captured, including the example scripts and udevadm.
// The usual order is construct, opened(), play events, then finish(). The destructor kills a child
// that is still running, so a scenario may return early at any check.
class Probe {
 public:
  Probe(const std::string& binary, const std::vector<std::string>& args, bool as_ordinary_user = false) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the started program. That matters for opened(),
    // which expects exactly the three standard descriptors plus the devices.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    // The strings are all in place before pointers to them are taken, because a later insertion
    // could move them. Building argv before fork() also leaves the child with nothing to allocate.
    std::vector<std::string> owned{binary};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
      const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
      // dup2 clears close-on-exec on the copy, so descriptors 0, 1 and 2 survive execv while the
      // originals close.
      dup2(null_in, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // Groups go first and the user id last, since a process that has given up root may no longer
      // change its groups. A step that fails ends the child instead of letting it run with root's
      // rights.
      if (as_ordinary_user &&
          (setgroups(0, nullptr) != 0 || setgid(ordinary_user) != 0 || setuid(ordinary_user) != 0))
        _exit(126);
      execv(argv[0], argv.data());
      // Reached only if execv fails. _exit skips the flush of stdio buffers copied from the
      // parent, which would print them twice. Neither 126 nor 127 equals the 255 that
      // expect_failure() wants, so a failed start is not mistaken for the tool's own failure.
      _exit(127);
    }
    // The parent gives up its copies of the write ends, so the pipes reach end of file once the
    // child and its descendants have closed theirs.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Probe() {
    // running() also reaps a child that has just ended. After that no signal is sent, since the
    // kernel may already have given the pid to another process.
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  pid_t pid() const { return pid_; }

  // True once the probe has opened `devices` descriptors and sleeps.
  bool opened(std::size_t devices) {
    // Events sent before the tool has opened a device would be lost to it, so scenarios wait here
    // first. For three devices the count must be 3 + 3 = 6, and the sleeping state shows that it
    // has gone on to wait. Gives up after about 5 seconds, or at once if the process ends.
    for (int i = 0; i < 500; ++i) {
      if (!running()) return false;
      if (open_descriptors() == 3 + devices && state() == 'S') return true;
      pause_for(10ms);
    }
    return false;
  }
  // Proves that something does not happen, so it has to spend the full time. A longer pause makes
  // the check stronger and the run slower.
  bool still_waiting_after(std::chrono::milliseconds time) {
    pause_for(time);
    return running();
  }
  // Polls until the process ends or the limit passes, then kills it if needed. Output is read
  // after that point, so what a child prints must fit into the pipe's buffer or it would block
  // until the limit. Exit fields keep their defaults after a timeout, but the output so far is
  // still returned.
  Outcome finish(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) pause_for(5ms);
    Outcome outcome;
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    } else {
      outcome.exited = WIFEXITED(status_);
      outcome.status = WEXITSTATUS(status_);
    }
    outcome.out = drain(out_);
    outcome.err = drain(err_);
    return outcome;
  }
  // Blocks until the probe exits.
  void wait_exit() {
    // The blocking waitpid returns as soon as the child ends. finish() looks every 5ms, which
    // would be far too coarse for the latency figures.
    if (!reaped_ && pid_ > 0 && waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
  }
  char state() const {
    const std::string stat = proc_stat(pid_);
    // The command name sits in parentheses and may itself contain spaces or parentheses, so the
    // search is for the last one. In "12 (sh) S 1" the state letter is two characters after it. A
    // process that is gone gives '?'.
    const auto close_paren = stat.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= stat.size() ? '?' : stat[close_paren + 2];
  }
  // User and system time so far, in clock ticks.
  long cpu_ticks() const {
    const std::string stat = proc_stat(pid_);
    const auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // Fields after the command name start at field 3; utime and stime are 14 and 15.
    long utime = 0, stime = 0;
    // The starred conversions skip fields 3 to 13, from the state letter to the count of major
    // faults of children, and leave utime and stime as the two values stored. The result is -1
    // when the process is gone, which callers can tell from a real count of 0.
    std::sscanf(stat.c_str() + close_paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                &stime);
    return utime + stime;
  }

 private:
  bool running() {
    // The test of reaped_ comes first because a second waitpid on a reaped child would fail.
    // WNOHANG makes this a quick look that also collects the status once the child has ended.
    if (pid_ <= 0 || reaped_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
  }
  std::size_t open_descriptors() const {
    std::size_t count = 0;
    const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
    if (DIR* d = opendir(dir.c_str())) {
      // The entries "." and ".." are skipped, as they are not descriptors. A process that is gone
      // has no such directory and counts as 0.
      while (const dirent* entry = readdir(d))
        if (entry->d_name[0] != '.') ++count;
      closedir(d);
    }
    return count;
  }
  static std::string drain(int fd) {
    std::string text;
    char buffer[256];
    // Non-blocking, so that a process started by the child and still holding the write end cannot
    // hang the test. The loop stops at end of file or when there is nothing more to read for now.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  // Holds a wait status only once reaped_ is true.
  int status_ = 0;
  bool reaped_ = false;
};

// ---------------------------------------------------------------------------
// Scenarios: each returns "" on success, or what went wrong.

using Failure = std::string;

// Leaves the enclosing scenario with a message at the first check that fails. The message is
// evaluated only in that case, and the do-while wrapper makes the macro behave as one statement,
// also in an if without braces.
#define REQUIRE(condition, why) \
  do {                          \
    if (!(condition)) return why; \
  } while (0)

// Makes newlines visible as \n and adds quotes, which keeps a FAIL report on one console line and
// shows a missing final newline or an empty string.
std::string shown(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

Failure expect_found(Probe& probe, const std::string& path) {
  // The checks run from general to particular: whether it exited, its status, its output, and last
  // its stderr. A timeout is therefore reported as such and not as wrong output. Success means
  // exactly one line with the expected path and nothing on stderr.
  const Outcome outcome = probe.finish();
  REQUIRE(outcome.exited, "did not exit");
  REQUIRE(outcome.status == 0, "exit status " + std::to_string(outcome.status));
  REQUIRE(outcome.out == path + "\n", "printed " + shown(outcome.out) + ", not " + shown(path));
  REQUIRE(outcome.err.empty(), "wrote to stderr: " + shown(outcome.err));
  return {};
}

Failure expect_failure(Probe& probe) {
  // The tool must end by itself within 5 seconds with status 255 and print nothing on either
  // stream.
  const Outcome outcome = probe.finish(5s);
  REQUIRE(outcome.exited, "did not exit");
  REQUIRE(outcome.status == 255, "exit status " + std::to_string(outcome.status));
  REQUIRE(outcome.out.empty(), "printed " + shown(outcome.out));
  REQUIRE(outcome.err.empty(), "wrote to stderr: " + shown(outcome.err));
  return {};
}

// Needs a string literal as the name, because it is joined to the error text at compile time. The
// device is declared in the scenario's own scope. Declaring devices before the Probe means the
// probe is destroyed first and the devices afterwards.
#define CREATE(var, name, ...)  \
  Device var(name, __VA_ARGS__); \
  REQUIRE(var.ok(), "could not create " name)

// The device touched is in the middle, so a tool that reports its first or last argument
// regardless would fail. The check between the two frames shows that a touch alone is not enough.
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

Failure input_without_a_finished_touch(const std::string& probe_path) {
  CREATE(keys, "Test Keyboard", keyboard());
  CREATE(screen, "Test Touchscreen", touchscreen());
  CREATE(pointer, "Test Mouse", mouse());
  Probe probe(probe_path, {keys.node(), screen.node(), pointer.node()});
  REQUIRE(probe.opened(3), "did not open three devices and wait");
  screen.frame({record(EV_KEY, BTN_TOUCH, 1)});
  // Each step sends a new value, 100 up to 500, since the kernel drops an absolute event that
  // repeats the last value.
  for (int x = 1; x <= 5; ++x) screen.frame({record(EV_ABS, ABS_X, 100 * x)});
  // A mouse button and a key are both pressed and released here. Their releases must not be taken
  // for the end of a touch, and the finger on the screen stays down to the end.
  pointer.frame({record(EV_KEY, BTN_LEFT, 1)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 0)});
  pointer.frame({record(EV_REL, REL_X, 5), record(EV_REL, REL_Y, -3)});
  keys.frame({record(EV_KEY, KEY_A, 1)});
  keys.frame({record(EV_KEY, KEY_A, 0)});
  REQUIRE(probe.still_waiting_after(500ms), "ended without a finished touch");
  return {};
}

Failure two_fingers_reported_when_the_last_lifts(const std::string& probe_path) {
  CREATE(screen, "Test Multitouch", multitouch_screen(2));
  Probe probe(probe_path, {screen.node()});
  REQUIRE(probe.opened(1), "did not open the device and wait");
  auto e = record;
  // Plays both layers of a multitouch driver: slots with tracking ids for each finger, and
  // BTN_TOUCH with ABS_X and ABS_Y for simple readers. Tracking id -1 means that the finger in the
  // chosen slot has lifted.
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 0), e(EV_ABS, ABS_MT_TRACKING_ID, 1), e(EV_ABS, ABS_MT_POSITION_X, 100),
                e(EV_ABS, ABS_MT_POSITION_Y, 100), e(EV_KEY, BTN_TOUCH, 1), e(EV_KEY, BTN_TOOL_FINGER, 1),
                e(EV_ABS, ABS_X, 100), e(EV_ABS, ABS_Y, 100)});
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 1), e(EV_ABS, ABS_MT_TRACKING_ID, 2), e(EV_ABS, ABS_MT_POSITION_X, 900),
                e(EV_ABS, ABS_MT_POSITION_Y, 900), e(EV_KEY, BTN_TOOL_FINGER, 0), e(EV_KEY, BTN_TOOL_DOUBLETAP, 1)});
  // The first finger lifts; pointer emulation keeps BTN_TOUCH down.
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 0), e(EV_ABS, ABS_MT_TRACKING_ID, -1), e(EV_KEY, BTN_TOOL_DOUBLETAP, 0),
                e(EV_KEY, BTN_TOOL_FINGER, 1), e(EV_ABS, ABS_X, 900), e(EV_ABS, ABS_Y, 900)});
  REQUIRE(probe.still_waiting_after(300ms), "ended when the first of two fingers lifted");
  // The last finger goes, and in the same frame BTN_TOUCH drops to 0. This is the point at which
  // the tool has to report the device.
  screen.frame({e(EV_ABS, ABS_MT_SLOT, 1), e(EV_ABS, ABS_MT_TRACKING_ID, -1), e(EV_KEY, BTN_TOUCH, 0),
                e(EV_KEY, BTN_TOOL_FINGER, 0)});
  return expect_found(probe, screen.node());
}

// Sends frames of up to 71 events, so a reader that takes in fewer at once meets the end of a
// frame in a later read. Ten slots with seven events each make the 70.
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
    // Adding the step changes each value from one frame to the next, which stops the kernel from
    // dropping the events as repeats. In slot 9 the X position goes 901, 902, 903.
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
  // All ten fingers lift in one frame, and the release of BTN_TOUCH comes behind 20 slot events.
  std::vector<input_event> up;
  for (int slot = 0; slot < fingers; ++slot)
    for (auto ev : {e(EV_ABS, ABS_MT_SLOT, slot), e(EV_ABS, ABS_MT_TRACKING_ID, -1)}) up.push_back(ev);
  up.push_back(e(EV_KEY, BTN_TOUCH, 0));
  screen.frame(up);
  return expect_found(probe, screen.node());
}

Failure earlier_argument_wins(const std::string& probe_path) {
  CREATE(first, "Test Touchscreen Left", touchscreen());
  CREATE(second, "Test Touchscreen Right", touchscreen());
  Probe probe(probe_path, {first.node(), second.node()});
  REQUIRE(probe.opened(2), "did not open two devices and wait");
  // While the tool is stopped, both touches queue up in the kernel, so it finds both devices ready
  // when it wakes. Without the stop it would see the second device's touch first and the test
  // would say nothing about argument order.
  kill(probe.pid(), SIGSTOP);
  // SIGSTOP takes effect a moment after kill() returns, so the state is polled for up to about a
  // second.
  for (int i = 0; i < 200 && probe.state() != 'T'; ++i) pause_for(5ms);
  REQUIRE(probe.state() == 'T', "did not stop");
  second.touch_and_lift();  // lifted first, but named second
  first.touch_and_lift();
  kill(probe.pid(), SIGCONT);
  return expect_found(probe, first.node());
}

Failure unplugged_device_costs_nothing(const std::string& probe_path) {
  CREATE(gone, "Test Touchscreen Unplugged", touchscreen());
  CREATE(kept, "Test Touchscreen Kept", touchscreen());
  Probe probe(probe_path, {gone.node(), kept.node()});
  REQUIRE(probe.opened(2), "did not open two devices and wait");
  gone.unplug();
  // Lets the tool finish dealing with the unplug, so that this work is not part of the measured
  // two seconds.
  pause_for(200ms);
  const long before = probe.cpu_ticks();
  pause_for(2s);
  const long used = probe.cpu_ticks() - before;
  REQUIRE(before >= 0, "no CPU figures");
  // At the usual 100 ticks a second, a loop spinning on the dead device would use about 200 ticks
  // in 2 seconds. The limit of 5 leaves room for ordinary noise.
  REQUIRE(used <= 5, "used " + std::to_string(used) + " ticks in 2 s after an unplug");
  // The remaining device must still work after the other has gone.
  kept.touch_and_lift();
  return expect_found(probe, kept.node());
}

Failure every_device_unplugged(const std::string& probe_path) {
  CREATE(first, "Test Touchscreen A", touchscreen());
  CREATE(second, "Test Touchscreen B", touchscreen());
  Probe probe(probe_path, {first.node(), second.node()});
  REQUIRE(probe.opened(2), "did not open two devices and wait");
  // With no device left to wait for, the tool must give up instead of sleeping forever.
  first.unplug();
  second.unplug();
  return expect_failure(probe);
}

Failure ordinary_user_read_only_node(const std::string& probe_path) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  // Mode 0644 lets the ordinary user read the node but not write to it. The tool is expected to
  // fail here and to work with 0666 in the next scenario, so write permission is what makes the
  // difference.
  REQUIRE(chmod(screen.node().c_str(), 0644) == 0, "chmod failed");
  Probe probe(probe_path, {screen.node()}, true);
  return expect_failure(probe);
}

Failure ordinary_user_read_write_node(const std::string& probe_path) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  REQUIRE(chmod(screen.node().c_str(), 0666) == 0, "chmod failed");
  Probe probe(probe_path, {screen.node()}, true);
  REQUIRE(probe.opened(1), "did not open the device and wait");
  screen.touch_and_lift();
  return expect_found(probe, screen.node());
}

Failure ordinary_user_symbolic_link(const std::string& probe_path) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  REQUIRE(chmod(screen.node().c_str(), 0666) == 0, "chmod failed");
  // The result is ignored because the directory is already there when an earlier ABI has run this
  // scenario. The link is removed first for the same reason, as symlink() fails on an existing
  // path.
  mkdir("/tmp/by-id", 0755);
  const std::string link = "/tmp/by-id/usb-Test_Touchscreen-event-if00";
  unlink(link.c_str());
  REQUIRE(symlink(screen.node().c_str(), link.c_str()) == 0, "symlink failed");
  Probe probe(probe_path, {link}, true);
  REQUIRE(probe.opened(1), "did not open the device and wait");
  screen.touch_and_lift();
  // The output must be the path as it was given, the link, and not the event node it leads to.
  return expect_found(probe, link);
}

// The example scripts, run by busybox's sh with the probe on PATH.

// Waits for a touch_release_probe process other than `previous` to sleep
// in its wait, and returns its pid.
pid_t waiting_tool(pid_t previous) {
  for (int i = 0; i < 500; ++i) {
    if (DIR* d = opendir("/proc")) {
      pid_t found = -1;
      while (const dirent* entry = readdir(d)) {
        // atoi gives 0 for names in /proc that are not numbers, and these are skipped. Passing -1
        // as previous excludes no process.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == previous) continue;
        // The kernel keeps the first 15 bytes of the command name.
        if (proc_stat(pid).find("(touch_release_p) S ") != std::string::npos) found = pid;
      }
      closedir(d);
      if (found > 0) {
        pause_for(100ms);  // past its last open, into the wait
        return found;
      }
    }
    pause_for(10ms);
  }
  return -1;
}

Failure example_name_touchscreens(const std::string&) {
  CREATE(left, "Test Panel Left", touchscreen(), 0x0104);
  CREATE(right, "Test Panel Right", touchscreen(), 0x0105);
  CREATE(pad, "Test Touchpad", touchpad(), 0x0107);
  // The scripts start the tool as a child of the shell, so opened() on this Probe would look at
  // the shell's descriptors. waiting_tool() finds the tool itself.
  Probe script("/bin/sh", {"/examples/name-touchscreens", "LEFT", "RIGHT"});
  const pid_t first = waiting_tool(-1);
  REQUIRE(first > 0, "the tool did not start for LEFT");
  pad.touch_and_lift();  // not a screen: not offered
  pause_for(300ms);
  // Signal 0 delivers nothing and only tests whether the process exists. A touchpad offered to the
  // tool would have ended it by now.
  REQUIRE(kill(first, 0) == 0, "a touchpad was offered as a screen");
  left.touch_and_lift();
  // The script starts the tool again for the next name. Passing the first pid makes sure that a
  // new process is found and not the one that is about to end.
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

Failure example_sway_map_touchscreen(const std::string&) {
  CREATE(other, "Test Panel Other", touchscreen(), 0x0104);
  // The leading space, the inner spaces and the quotes in the name test how the script cleans and
  // quotes it.
  CREATE(screen, " Test Panel \"Sway\"", touchscreen(), 0x0106);
  Probe script("/bin/sh", {"/examples/sway-map-touchscreen", "eDP-1", other.node(), screen.node()});
  REQUIRE(waiting_tool(-1) > 0, "the tool did not start");
  screen.touch_and_lift();
  const Outcome outcome = script.finish();
  REQUIRE(outcome.exited && outcome.status == 0, "exit status " + std::to_string(outcome.status));
  // The ids appear in decimal here: 0x1d6b is 7531 and 0x0106 is 262. The leading space is gone,
  // the other spaces have become underscores, and the quotes are escaped with backslashes.
  const std::string expected = "input \"7531:262:Test_Panel_\\\"Sway\\\"\" map_to_output eDP-1\n";
  REQUIRE(outcome.out == expected, "printed " + shown(outcome.out) + ", not " + shown(expected));
  return {};
}

// ---------------------------------------------------------------------------
// The USB VM: two identical pen tablets on qemu's USB ports 1 and 2, served
// by the kernel's wacom driver, with real udev. The host touches one pen at
// a time through qemu's monitor when the guest asks on the console.

constexpr const char* pen_name = "Wacom Penpartner Pen";

std::string first_line(const std::string& path) {
  // Sysfs attributes end in a newline, which would spoil comparisons. Text without one is returned
  // whole, and an unreadable file gives an empty string.
  const std::string text = read_text(path);
  return text.substr(0, text.find('\n'));
}

std::string sysfs_of(const std::string& node) {
  // Turns /dev/input/event3 into /sys/class/input/event3/device/, where the name, phys and id
  // attributes of the input device are found.
  return "/sys/class/input/" + node.substr(node.rfind('/') + 1) + "/device/";
}

// The event node of the pen on a USB port, known by its phys
// ("usb-0000:00:01.2-<port>/input0"); "" if there is none.
std::string pen_node(int port) {
  std::string found;
  if (DIR* d = opendir("/sys/class/input")) {
    // The leading dash is part of the match, so port 1 does not match a phys ending in
    // "-11/input0". The size check in the condition below keeps the subtraction from wrapping for
    // a short or missing phys.
    const std::string phys_end = "-" + std::to_string(port) + "/input0";
    while (const dirent* entry = readdir(d)) {
      if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
      const std::string node = std::string("/dev/input/") + entry->d_name;
      const std::string phys = first_line(sysfs_of(node) + "phys");
      if (first_line(sysfs_of(node) + "name") == pen_name && phys.size() > phys_end.size() &&
          phys.compare(phys.size() - phys_end.size(), phys_end.size(), phys_end) == 0)
        found = node;
    }
    closedir(d);
  }
  return found;
}

Outcome run_command(const std::string& binary, const std::vector<std::string>& args) {
  Probe command(binary, args);
  return command.finish(30s);
}

void udevadm(const std::vector<std::string>& args) { run_command("/bin/udevadm", args); }

// Makes udev read its rules again and apply them to every input device.
void reapply_udev_rules() {
  // Reload makes udev read the rules, trigger sends the devices through them again, and settle
  // waits until those events are handled. A property read before settle could still be the old
  // one.
  udevadm({"control", "--reload"});
  udevadm({"trigger", "--action=change", "--subsystem-match=input"});
  udevadm({"settle"});
}

std::string udev_property(const std::string& node, const std::string& key) {
  const std::string properties = run_command("/bin/udevadm", {"info", "--query=property", "--name=" + node}).out;
  // The equals sign is part of the prefix, so asking for ID_PATH does not match a line for
  // ID_PATH_TAG. Comparison starts at the beginning of a line, and an absent property gives an
  // empty string.
  const std::string prefix = key + "=";
  for (std::size_t at = 0; at < properties.size();) {
    // A last line without a newline ends at the end of the text.
    const std::size_t end = std::min(properties.find('\n', at), properties.size());
    if (properties.compare(at, prefix.size(), prefix) == 0)
      return properties.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return {};
}

// The first /dev/input/by-path/ link, in name order, that leads to a node.
std::string by_path_link(const std::string& node) {
  std::vector<std::string> links;
  if (DIR* d = opendir("/dev/input/by-path")) {
    while (const dirent* entry = readdir(d))
      if (entry->d_name[0] != '.') links.push_back(std::string("/dev/input/by-path/") + entry->d_name);
    closedir(d);
  }
  // readdir returns entries in no fixed order. Sorting makes the choice repeatable when several
  // links lead to the same node.
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    char target[PATH_MAX];
    // realpath follows the link to its end, so the node passed in must be a real path such as
    // /dev/input/event3 and not itself a link.
    if (realpath(link.c_str(), target) != nullptr && node == target) return link;
  }
  return {};
}

bool write_file(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A short write counts as a failure, since half a rule would be worse than none.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Asks the host to touch and lift the pen on a USB port; the host watches
// the console for this line.
void touch_pen(int port) {
  std::printf("host: touch port %d\n", port);
  std::fflush(stdout);
}

// Runs an example script on the two pens after OUTPUT, touches one, and
// returns what the script did.
Outcome example_on_pens(const std::string& script, const std::string& output, int touched_port) {
  Probe run("/bin/sh", {"/examples/" + script, output, pen_node(1), pen_node(2)});
  // The touch is requested only after the tool sleeps in its wait, as an earlier one would be
  // missed. If the tool never starts, no touch is asked for and the outcome shows what the script
  // said.
  if (waiting_tool(-1) > 0) touch_pen(touched_port);
  return run.finish(20s);
}

std::string ids_of(const std::string& node) {
  return first_line(sysfs_of(node) + "id/vendor") + ":" + first_line(sysfs_of(node) + "id/product");
}

Failure usb_identical_pens_told_apart_by_port(const std::string&) {
  const std::string one = pen_node(1), two = pen_node(2);
  REQUIRE(!one.empty() && !two.empty(), "the two pens did not show up");
  // The scenario makes sense only if the pens cannot be told apart by their ids. After that,
  // ID_PATH and the by-path links have to separate them.
  REQUIRE(ids_of(one) == ids_of(two), "different ids: " + ids_of(one) + ", " + ids_of(two));
  const std::string path_one = udev_property(one, "ID_PATH"), path_two = udev_property(two, "ID_PATH");
  REQUIRE(!path_one.empty() && !path_two.empty(), "udev gave a pen no ID_PATH");
  REQUIRE(path_one != path_two, "both pens have the ID_PATH " + path_one);
  REQUIRE(!by_path_link(one).empty() && !by_path_link(two).empty(), "a pen has no by-path link");
  return {};
}

Failure usb_tool_reports_the_touched_pen(const std::string& probe_path) {
  // Port 2 goes first, so the touched pen is once the second argument and once the first. A tool
  // that ignores the touch fails one of the two rounds.
  for (int port : {2, 1}) {
    Probe probe(probe_path, {pen_node(1), pen_node(2)});
    REQUIRE(probe.opened(2), "did not open both pens and wait");
    touch_pen(port);
    const Failure failure = expect_found(probe, pen_node(port));
    REQUIRE(failure.empty(), "pen on port " + std::to_string(port) + ": " + failure);
  }
  return {};
}

Failure usb_udev_rule_maps_one_of_two_identical_pens(const std::string&) {
  const std::string one = pen_node(1), two = pen_node(2);
  const Outcome outcome = example_on_pens("udev-map-touchscreen", "HDMI-A-2", 2);
  REQUIRE(outcome.exited && outcome.status == 0,
          "exit status " + std::to_string(outcome.status) + ", said " + shown(outcome.err));
  // The script prints a comment line with the name, ids and by-path link of the touched pen, then
  // the rule. The rule matches on ID_PATH because that is what differs between identical pens.
  const std::string expected = std::string("# ") + pen_name + ", " + ids_of(two) + ", " + by_path_link(two) +
                               "\nSUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_PATH}==\"" +
                               udev_property(two, "ID_PATH") + "\", ENV{WL_OUTPUT}=\"HDMI-A-2\"\n";
  REQUIRE(outcome.out == expected, "printed " + shown(outcome.out) + ", not " + shown(expected));

  // Installed as the README says, the rule marks that pen alone.
  const std::string rules = "/etc/udev/rules.d/70-touchscreen-outputs.rules";
  REQUIRE(write_file(rules, outcome.out), "could not write " + rules);
  reapply_udev_rules();
  // Both properties are read while the rule is installed, and they are checked after it has been
  // removed and udev has been run again. A failed check thus leaves no rule behind for later
  // scenarios.
  const std::string output_two = udev_property(two, "WL_OUTPUT"), output_one = udev_property(one, "WL_OUTPUT");
  unlink(rules.c_str());
  reapply_udev_rules();
  REQUIRE(output_two == "HDMI-A-2", "the touched pen has WL_OUTPUT " + shown(output_two));
  REQUIRE(output_one.empty(), "the other pen has WL_OUTPUT " + shown(output_one));
  return {};
}

Failure usb_udev_rule_refused_when_another_device_shares_the_port(const std::string&) {
  // A rule of the test's own gives a virtual device the second pen's port.
  const std::string id_path = udev_property(pen_node(2), "ID_PATH");
  // The prefix 61 sorts this file behind those numbered 60 and lower, so its ID_PATH replaces a
  // value set there.
  const std::string rules = "/etc/udev/rules.d/61-test-clone.rules";
  REQUIRE(write_file(rules, "SUBSYSTEM==\"input\", ATTRS{name}==\"Test Clone\", ENV{ID_PATH}=\"" + id_path + "\"\n"),
          "could not write " + rules);
  // The rule has to be loaded before the clone exists, because udev applies it when the device is
  // added.
  udevadm({"control", "--reload"});
  // Declared without CREATE, which would return at once on failure and leave the rule file in
  // place. The state of the clone is checked further down, after the cleanup.
  Device clone("Test Clone", touchscreen());
  udevadm({"settle"});
  const std::string clone_path = clone.ok() ? udev_property(clone.node(), "ID_PATH") : "";
  const Outcome outcome = example_on_pens("udev-map-touchscreen", "HDMI-A-2", 2);
  unlink(rules.c_str());
  udevadm({"control", "--reload"});
  REQUIRE(clone_path == id_path, "the clone's ID_PATH is " + shown(clone_path));
  REQUIRE(outcome.exited && outcome.status != 0, "a rule was made for a shared port");
  REQUIRE(outcome.out.empty(), "printed " + shown(outcome.out));
  // The refusal must name the device that shares the port, so that a user can find it.
  REQUIRE(outcome.err.find(clone.node()) != std::string::npos, "did not name the clone: " + shown(outcome.err));
  return {};
}

// A uinput device sits on no bus port, so udev gives it no ID_PATH. The script must then refuse
// and print no rule, even though the touch itself was found.
Failure usb_udev_rule_refused_without_id_path(const std::string&) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  udevadm({"settle"});
  Probe script("/bin/sh", {"/examples/udev-map-touchscreen", "HDMI-A-1", screen.node()});
  REQUIRE(waiting_tool(-1) > 0, "the tool did not start");
  screen.touch_and_lift();
  const Outcome outcome = script.finish();
  REQUIRE(outcome.exited && outcome.status != 0, "a rule was made for a device without ID_PATH");
  REQUIRE(outcome.out.empty(), "printed " + shown(outcome.out));
  REQUIRE(outcome.err.find("no ID_PATH") != std::string::npos, "said " + shown(outcome.err));
  return {};
}

Failure usb_sway_recipe_warns_about_an_identical_pen(const std::string&) {
  const Outcome outcome = example_on_pens("sway-map-touchscreen", "eDP-1", 1);
  REQUIRE(outcome.exited && outcome.status == 0, "exit status " + std::to_string(outcome.status));
  // Only the end of the line is compared, which leaves out the ids in front of the name. Both pens
  // yield the same identifier, so this line would map both, and the warning on stderr has to say
  // so.
  REQUIRE(outcome.out.find("Wacom_Penpartner_Pen\" map_to_output eDP-1\n") != std::string::npos,
          "printed " + shown(outcome.out));
  REQUIRE(outcome.err.find(pen_node(2)) != std::string::npos &&
              outcome.err.find("udev-map-touchscreen") != std::string::npos,
          "no warning naming the other pen and the udev recipe: " + shown(outcome.err));
  return {};
}

Failure usb_name_touchscreens_keys_identical_pens_apart(const std::string&) {
  const std::string one = pen_node(1), two = pen_node(2);
  // The arguments after "--" are the devices to choose from. Touching port 2 for LEFT makes the
  // expected order the reverse of the argument order.
  Probe script("/bin/sh", {"/examples/name-touchscreens", "LEFT", "RIGHT", "--", one, two});
  const pid_t first = waiting_tool(-1);
  REQUIRE(first > 0, "the tool did not start for LEFT");
  touch_pen(2);
  REQUIRE(waiting_tool(first) > 0, "the tool did not start for RIGHT");
  touch_pen(1);
  const Outcome outcome = script.finish(20s);
  REQUIRE(outcome.exited && outcome.status == 0, "exit status " + std::to_string(outcome.status));
  // The five fields are separated by tabs: label, node, ids, name and stable key. For these pens
  // the key is the by-path link, where a virtual device shows "-".
  const auto line = [](const char* name, const std::string& node) {
    return std::string(name) + "\t" + node + "\t" + ids_of(node) + "\t" + pen_name + "\t" + by_path_link(node) + "\n";
  };
  REQUIRE(outcome.out == line("LEFT", two) + line("RIGHT", one), "printed " + shown(outcome.out));
  REQUIRE(by_path_link(one) != by_path_link(two), "both pens have the key " + by_path_link(one));
  return {};
}

struct Scenario {
  const char* name;
  // Receives the path of the tool under test and returns an empty string on success. The example
  // scenarios ignore the path and find the tool through PATH.
  Failure (*run)(const std::string& probe_path);
};

const Scenario example_scenarios[] = {
    {"name_touchscreens", example_name_touchscreens},
    {"sway_map_touchscreen", example_sway_map_touchscreen},
};

const Scenario usb_scenarios[] = {
    {"identical_pens_told_apart_by_port", usb_identical_pens_told_apart_by_port},
    {"tool_reports_the_touched_pen", usb_tool_reports_the_touched_pen},
    {"udev_rule_maps_one_of_two_identical_pens", usb_udev_rule_maps_one_of_two_identical_pens},
    {"udev_rule_refused_when_another_device_shares_the_port",
     usb_udev_rule_refused_when_another_device_shares_the_port},
    {"udev_rule_refused_without_id_path", usb_udev_rule_refused_without_id_path},
    {"sway_recipe_warns_about_an_identical_pen", usb_sway_recipe_warns_about_an_identical_pen},
    {"name_touchscreens_keys_identical_pens_apart", usb_name_touchscreens_keys_identical_pens_apart},
};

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

std::vector<std::string> abis() {
  std::vector<std::string> names;
  if (DIR* d = opendir("/abi")) {
    while (const dirent* entry = readdir(d))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(d);
  }
  // Sorting gives a fixed order of the runs and settles which ABI the demo takes, the first, and
  // which the example scripts use, the last.
  std::sort(names.begin(), names.end());
  return names;
}

struct Tally {
  int passed = 0, failed = 0;
  void run(const std::string& group, const Scenario& scenario, const std::string& probe_path) {
    const Failure failure = scenario.run(probe_path);
    if (failure.empty()) {
      // An empty string is what counts as success, so a scenario must never return an empty
      // message for a failure.
      ++passed;
      std::printf("PASS %s %s\n", group.c_str(), scenario.name);
    } else {
      ++failed;
      std::printf("FAIL %s %s: %s\n", group.c_str(), scenario.name, failure.c_str());
    }
    std::fflush(stdout);
  }
};

void run_scenarios() {
  Tally tally;
  for (const std::string& abi : abis())
    for (const Scenario& scenario : scenarios) tally.run(abi, scenario, "/abi/" + abi + "/touch_release_probe");
  // Where the initramfs brings a shell, the example scripts too.
  if (access("/bin/sh", X_OK) == 0) {
    // The shell scripts call the tool by name, so its directory comes first in PATH. They run
    // once, with the last ABI in name order, and not once for each.
    setenv("PATH", ("/abi/" + abis().back() + ":/bin").c_str(), 1);
    for (const Scenario& scenario : example_scenarios) tally.run("examples", scenario, {});
  }
  std::printf("guest: %d passed, %d failed\n", tally.passed, tally.failed);
}

// ---------------------------------------------------------------------------
// Demo: what a user without touch hardware would see.

void run_demo() {
  Device keys("Demo Keyboard", keyboard());
  Device left("Demo Touchscreen Left", touchscreen());
  Device right("Demo Touchscreen Right", touchscreen());
  Device pointer("Demo Mouse", mouse());
  if (!keys.ok() || !left.ok() || !right.ok() || !pointer.ok()) {
    std::printf("demo: could not create the virtual devices\n");
    return;
  }
  const std::string probe_path = "/abi/" + abis().front() + "/touch_release_probe";
  std::printf("\nVirtual devices:\n  %s  Demo Keyboard\n  %s  Demo Touchscreen Left\n"
              "  %s  Demo Touchscreen Right\n  %s  Demo Mouse\n",
              keys.node().c_str(), left.node().c_str(), right.node().c_str(), pointer.node().c_str());
  std::printf("\n$ touch_release_probe %s %s %s %s\n", keys.node().c_str(), left.node().c_str(),
              right.node().c_str(), pointer.node().c_str());
  // Flushing before the probe starts keeps the shown command line ahead of what follows on the
  // console.
  std::fflush(stdout);
  Probe probe(probe_path, {keys.node(), left.node(), right.node(), pointer.node()});
  // The result is not used: the demo goes on either way, and finish() reports what happened.
  probe.opened(4);
  std::printf("(a key is pressed, the mouse clicks, then a finger touches and leaves Demo Touchscreen Right)\n");
  std::fflush(stdout);
  keys.frame({record(EV_KEY, KEY_A, 1)});
  keys.frame({record(EV_KEY, KEY_A, 0)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 1)});
  pointer.frame({record(EV_KEY, BTN_LEFT, 0)});
  pause_for(500ms);
  right.touch_and_lift();
  const Outcome outcome = probe.finish();
  std::printf("%s", outcome.out.c_str());
  // Shows the exit status the way a shell user would ask for it, or -1 if the probe did not exit
  // by itself.
  std::printf("$ echo $?\n%d\n\n", outcome.exited ? outcome.status : -1);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Figures for the benchmark: printed as "bench ..." lines, nothing asserted.

double median(std::vector<double> values) {
  // Sorts its own copy. The list must not be empty. With an even count the upper of the two middle
  // values is taken: for 50 values that is index 25, the 26th smallest.
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Microseconds from the write of a finished touch to the exit of `binary`,
// started on one device and waiting in it.
std::vector<double> release_to_exit(const std::string& binary, int runs) {
  std::vector<double> times;
  Device screen("Bench Touchscreen", touchscreen());
  const auto e = record;
  // One device serves all runs, while the process is new each time. A probe that does not get
  // ready ends the series early, so the result can hold fewer values than asked for, or none.
  for (int i = 0; i < runs && screen.ok(); ++i) {
    Probe probe(binary, {screen.node()});
    if (!probe.opened(1)) break;
    // The clock starts before the finger goes down, so the figure covers both frames, the wake-up,
    // the tool's work and its exit until the parent has collected it.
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

void run_benchmarks() {
  constexpr int runs = 50;
  // The floor program goes through the same steps on the same kind of device. Dividing by its
  // median shows how much the tool adds to the unavoidable cost.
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
    // Skips only the idle figures of this ABI; its latency has already been printed.
    if (!probe.opened(2)) continue;
    // Two windows of 5 seconds are measured, before and after an unplug. At the usual 100 ticks a
    // second a constantly busy process would show about 500 in each.
    const long start = probe.cpu_ticks();
    pause_for(5s);
    const long waiting = probe.cpu_ticks() - start;
    gone.unplug();
    // Keeps the one-off work of handling the unplug out of the second window.
    pause_for(100ms);
    const long unplugged = probe.cpu_ticks();
    pause_for(5s);
    std::printf("bench idle_ticks_5s %-8s waiting %ld  after an unplug %ld\n", abi.c_str(), waiting,
                probe.cpu_ticks() - unplugged);
    std::fflush(stdout);
  }
}

// ---------------------------------------------------------------------------

bool load_module(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Called through syscall(), with an empty string for no module options. EEXIST means that the
  // module is already loaded, which is as good as loading it.
  const bool loaded = syscall(SYS_finit_module, fd, "", 0) == 0 || errno == EEXIST;
  close(fd);
  return loaded;
}

bool set_up_system() {
  // The results of mkdir and mount are not checked, since the directories may exist already. The
  // test at the end for /dev/uinput decides whether the setup worked.
  mkdir("/dev", 0755);
  mkdir("/proc", 0555);
  mkdir("/sys", 0555);
  mkdir("/tmp", 01777);
  mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
  mount("proc", "/proc", "proc", 0, nullptr);
  mount("sysfs", "/sys", "sysfs", 0, nullptr);
  // Comes after the mounts, as /dev has to be in place for the uinput node to show up there. If
  // either module fails to load, errno is left for main() to print.
  if (!load_module("/evdev.ko") || !load_module("/uinput.ko")) return false;
  for (int i = 0; i < 200 && access("/dev/uinput", F_OK) != 0; ++i) pause_for(10ms);
  if (access("/bin/busybox", X_OK) == 0) {
    const pid_t child = fork();
    if (child == 0) {
      // Busybox creates symbolic links in /bin for its applets, sh among them. The parent waits
      // for it, because run_scenarios() looks for /bin/sh to decide whether the example scripts
      // can run.
      execl("/bin/busybox", "busybox", "--install", "-s", "/bin", static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(child, nullptr, 0);
  }
  return access("/dev/uinput", F_OK) == 0;
}

// Loads the USB and HID modules in the order the host wrote, waits for the
// two pens, and starts udev on them.
bool set_up_usb() {
  // udev keeps its database and control socket under /run, so this has to be writable before the
  // daemon starts.
  mount("tmpfs", "/run", "tmpfs", 0, nullptr);
  const std::string order = read_text("/usb/order");
  for (std::size_t at = 0; at < order.size();) {
    const std::size_t end = std::min(order.find('\n', at), order.size());
    // The kernel does not load the modules another one depends on, so the file must list those
    // first. A line "hid" becomes /usb/hid.ko, and the first module that fails stops the setup.
    if (!load_module(("/usb/" + order.substr(at, end - at) + ".ko").c_str())) return false;
    at = end + 1;
  }
  // Waits up to about 20 seconds. Missing pens are not treated as an error here; the first USB
  // scenario reports them.
  for (int i = 0; i < 1000 && (pen_node(1).empty() || pen_node(2).empty()); ++i) pause_for(20ms);
  run_command("/bin/systemd-udevd", {"--daemon"});
  // The pens appeared before udev was running, so their add events are sent again. settle then
  // waits until the properties and links have been made.
  udevadm({"trigger", "--action=add"});
  udevadm({"settle"});
  return true;
}

void run_usb_scenarios() {
  Tally tally;
  setenv("PATH", "/abi/x86_64:/bin", 1);
  if (!set_up_usb()) {
    std::printf("FAIL usb setup: could not load the USB modules: %s\n", std::strerror(errno));
    // A failed setup counts as one failure, so the closing line cannot read as a clean run.
    ++tally.failed;
  } else {
    for (const Scenario& scenario : usb_scenarios) tally.run("usb", scenario, "/abi/x86_64/touch_release_probe");
  }
  std::printf("guest: %d passed, %d failed\n", tally.passed, tally.failed);
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering brings each line to the console at once, even if the VM stops abruptly later.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("\n");  // the firmware leaves escape codes on the console line
  if (!set_up_system()) {
    std::printf("guest: could not load evdev and uinput: %s\n", std::strerror(errno));
  } else if (argc > 1 && std::strcmp(argv[1], "demo") == 0) {
    run_demo();
  } else if (argc > 1 && std::strcmp(argv[1], "usb") == 0) {
    run_usb_scenarios();
  } else if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
    run_benchmarks();
  } else {
    run_scenarios();
  }
  // The reboot call does not write out cached data itself, so sync() comes first. Powering off is
  // also the proper way to end here, because the kernel panics when init returns. The return below
  // is reached only if the call fails.
  sync();
  reboot(RB_POWER_OFF);
  return 0;
}
