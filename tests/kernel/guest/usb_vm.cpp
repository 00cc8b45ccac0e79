// SPDX-License-Identifier: MIT
// The USB VM: two identical pen tablets on qemu's USB ports 1 and 2, served
// by the kernel's wacom driver, with real udev. The host touches one pen at
// a time through qemu's monitor when the guest asks on the console.

#include "hid_panel.h"
#include "init.h"
#include "scenario.h"

#include <limits.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace guest {
namespace {

// Checks the probe and the mapping scripts against two USB pens that differ only in their port.
// set_up_usb() loads the modules and starts udev, and after that the scenarios find the pens
// through sysfs, read udev's properties and links, and run the tools. A touch is asked for by a
// line on the console once a tool is waiting, because a pen event that nobody has the node open
// for is lost. The Weston scenarios share one rules file, and the later ones expect it to be
// absent when they start.
constexpr const char* pen_name = "Wacom Penpartner Pen";

// Sysfs values end in a newline, which would spoil comparisons. Without a newline find() gives
// npos and the whole text is returned.
std::string first_line(const std::string& path) {
  const std::string text = read_text(path);
  return text.substr(0, text.find('\n'));
}

// Goes from the event node to its parent input device, where name, phys and id/ are:
// /dev/input/event3 gives /sys/class/input/event3/device/.
std::string sysfs_of(const std::string& node) {
  return "/sys/class/input/" + node.substr(node.rfind('/') + 1) + "/device/";
}

// The event node of the pen on a USB port, known by its phys
// ("usb-0000:00:01.2-<port>/input0"); "" if there is none.
std::string pen_node(int port) {
  std::string found;
  if (DIR* d = opendir("/sys/class/input")) {
    // Port 1 gives "-1/input0". The leading dash is part of the match, so that port 11 is not
    // taken for port 1.
    const std::string phys_end = "-" + std::to_string(port) + "/input0";
    while (const dirent* entry = readdir(d)) {
      if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
      const std::string node = std::string("/dev/input/") + entry->d_name;
      const std::string phys = first_line(sysfs_of(node) + "phys");
      // The size test comes first because the subtraction in compare() is unsigned and would wrap
      // for a phys shorter than the ending.
      if (first_line(sysfs_of(node) + "name") == pen_name && phys.size() > phys_end.size() &&
          phys.compare(phys.size() - phys_end.size(), phys_end.size(), phys_end) == 0)
        found = node;
    }
    closedir(d);
  }
  return found;
}

// The outcome is dropped; a udevadm that failed shows up later as a property or link that is not
// there.
void udevadm(const std::vector<std::string>& args) { run_command("/bin/udevadm", args); }

// Makes udev read its rules again and apply them to every input device.
void reapply_udev_rules() {
  // A reload affects only events that come later, so change events are triggered for the devices
  // already present, and settle waits until udev has handled them.
  udevadm({"control", "--reload"});
  udevadm({"trigger", "--action=change", "--subsystem-match=input"});
  udevadm({"settle"});
}

// Searches udev's KEY=value lines for one key. The "=" belongs to the prefix, so ID_PATH does not
// match ID_PATH_TAG. A missing key and an empty value both give "".
std::string udev_property(const std::string& node, const std::string& key) {
  const std::string properties = run_command("/bin/udevadm", {"info", "--query=property", "--name=" + node}).out;
  const std::string prefix = key + "=";
  for (std::size_t at = 0; at < properties.size();) {
    // A last line without a newline ends at the end of the text; at then moves past the size and
    // the loop stops.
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
  std::sort(links.begin(), links.end());
  // realpath() follows the link to its end, so relative targets compare equal to the node's full
  // path. A dangling link gives a null pointer and is passed over.
  for (const std::string& link : links) {
    char target[PATH_MAX];
    if (realpath(link.c_str(), target) != nullptr && node == target) return link;
  }
  return {};
}

// Replaces what the file held. A short write counts as a failure, and the file is closed before
// the caller has udev read it.
bool write_file(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Asks the host to touch and lift the pen on a USB port; the host watches
// the console for this line.
void touch_pen(int port) {
  // The text is a protocol with the host, so a change here needs the same change there. The flush
  // gets the request out before the guest starts waiting for the touch.
  std::printf("host: touch port %d\n", port);
  std::fflush(stdout);
}

constexpr const char* map_touchscreens = "/usr/bin/map-touchscreens";
constexpr const char* weston_rules = "/etc/udev/rules.d/70-touchscreen-outputs.rules";

// Runs map-touchscreens for Weston on the two pens, touches them in the
// order given, one per output, and returns what it did.
Outcome map_pens_for_weston(int first_port, int second_port) {
  // The outputs stand before "--" and the pens after it, always port 1 first, so only the touches
  // decide which pen goes to which output.
  Probe run(map_touchscreens, {"--desktop", "weston", "Virtual-1", "Virtual-2", "--", pen_node(1), pen_node(2)});
  const pid_t first = waiting_tool(-1);
  // Each touch waits for its own tool process. If one does not start, no touch is asked for, and
  // the caller's checks report the outcome that finish() returns.
  if (first > 0) touch_pen(first_port);
  if (first > 0 && waiting_tool(first) > 0) touch_pen(second_port);
  return run.finish(30s);
}

// The number of lines of a file that hold a text.
int lines_with(const std::string& path, const std::string& text) {
  const std::string all = read_text(path);
  int count = 0;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find('\n', at), all.size());
    // A line counts once, however often it holds the text.
    if (all.substr(at, end - at).find(text) != std::string::npos) ++count;
    at = end + 1;
  }
  return count;
}

std::string ids_of(const std::string& node) {
  return first_line(sysfs_of(node) + "id/vendor") + ":" + first_line(sysfs_of(node) + "id/product");
}

// Checks the ground the other scenarios stand on: the ids are equal, so they cannot tell the pens
// apart, while ID_PATH differs and each pen has a by-path link.
Failure usb_identical_pens_told_apart_by_port(const std::string&) {
  const std::string one = pen_node(1), two = pen_node(2);
  REQUIRE(!one.empty() && !two.empty(), "the two pens did not show up");
  REQUIRE(ids_of(one) == ids_of(two), "different ids: " + ids_of(one) + ", " + ids_of(two));
  const std::string path_one = udev_property(one, "ID_PATH"), path_two = udev_property(two, "ID_PATH");
  REQUIRE(!path_one.empty() && !path_two.empty(), "udev gave a pen no ID_PATH");
  REQUIRE(path_one != path_two, "both pens have the ID_PATH " + path_one);
  REQUIRE(!by_path_link(one).empty() && !by_path_link(two).empty(), "a pen has no by-path link");
  return {};
}

Failure usb_tool_reports_the_touched_pen(const std::string& probe_path) {
  // Port 2 is touched first although it is the second argument, so a probe that just printed its
  // first argument would fail on the first pass.
  for (int port : {2, 1}) {
    Probe probe(probe_path, {pen_node(1), pen_node(2)});
    REQUIRE(probe.opened(2), "did not open both pens and wait");
    touch_pen(port);
    const Failure failure = expect_found(probe, pen_node(port));
    REQUIRE(failure.empty(), "pen on port " + std::to_string(port) + ": " + failure);
  }
  return {};
}

// Maps the pens twice with the touches swapped and checks the printed lines, the udev properties
// and the rules file. The output names are walked in order, so touching port 2 first gives
// Virtual-1 to the pen on port 2.
Failure usb_weston_maps_identical_pens_each_to_its_output(const std::string&) {
  const std::string one = pen_node(1), two = pen_node(2);
  const auto line = [](const char* output, const std::string& node) {
    return std::string(output) + "\t" + node + "\t" + by_path_link(node) + "\n";
  };
  Outcome outcome = map_pens_for_weston(2, 1);
  REQUIRE(outcome.exited && outcome.status == 0,
          "exit status " + std::to_string(outcome.status) + ", said " + shown(outcome.err));
  REQUIRE(outcome.out == line("Virtual-1", two) + line("Virtual-2", one), "printed " + shown(outcome.out));
  REQUIRE(outcome.err.find("Virtual-1 (QEMU Monitor)") != std::string::npos, "said " + shown(outcome.err));
  REQUIRE(udev_property(two, "WL_OUTPUT") == "Virtual-1" && udev_property(one, "WL_OUTPUT") == "Virtual-2",
          "WL_OUTPUT " + udev_property(one, "WL_OUTPUT") + ", " + udev_property(two, "WL_OUTPUT"));

  // Again, touched the other way round: the rules are replaced, not added.
  outcome = map_pens_for_weston(1, 2);
  // The second run's results are all read before the clean-up and checked after it, so a failed
  // check here leaves no rules behind for the scenarios that follow.
  const int rules = lines_with(weston_rules, "WL_OUTPUT");
  const std::string output_one = udev_property(one, "WL_OUTPUT"), output_two = udev_property(two, "WL_OUTPUT");
  unlink(weston_rules);
  reapply_udev_rules();
  REQUIRE(outcome.exited && outcome.status == 0, "second run: exit status " + std::to_string(outcome.status));
  // One rule per pen: 2 after two runs means the file was rewritten, where appending would give 4.
  REQUIRE(rules == 2, std::to_string(rules) + " rules after two runs");
  REQUIRE(output_one == "Virtual-1" && output_two == "Virtual-2", "after the second run, WL_OUTPUT " + output_one +
                                                                     ", " + output_two);
  return {};
}

// A walk's output, applied with --apply after its rules are gone, writes
// the same rules: how a fleet of machines built alike is mapped.
Failure usb_weston_applies_a_walk_from_its_output(const std::string&) {
  const Outcome walked = map_pens_for_weston(2, 1);
  const std::string walked_rules = read_text(weston_rules);
  // The stream is a temporary that is flushed and closed at the end of this statement, so the file
  // is complete when --apply reads it.
  std::ofstream("/tmp/walked-mapping") << walked.out;
  // With the walk's file gone, rules found after the next command can only come from --apply.
  unlink(weston_rules);
  const Outcome applied = run_command(map_touchscreens, {"--desktop", "weston", "--apply", "/tmp/walked-mapping"});
  const std::string applied_rules = read_text(weston_rules);
  // Read while the applied rules are still in place. The walk touched port 2 first, so this pen
  // has to have Virtual-1.
  const std::string output_two = udev_property(pen_node(2), "WL_OUTPUT");
  // Cleaned up before the first check, since REQUIRE returns at once and would leave the rules in
  // force.
  unlink(weston_rules);
  reapply_udev_rules();
  REQUIRE(walked.exited && walked.status == 0, "the walk: exit status " + std::to_string(walked.status));
  REQUIRE(applied.exited && applied.status == 0,
          "--apply: exit status " + std::to_string(applied.status) + ", said " + shown(applied.err));
  REQUIRE(applied.out == walked.out, "--apply printed " + shown(applied.out));
  REQUIRE(!walked_rules.empty() && applied_rules == walked_rules, "--apply wrote " + shown(applied_rules) +
                                                                      ", the walk " + shown(walked_rules));
  REQUIRE(output_two == "Virtual-1", "after --apply, udev gives port 2 WL_OUTPUT " + output_two);
  return {};
}

Failure usb_weston_refuses_a_port_that_another_device_shares(const std::string&) {
  // A rule of the test's own gives a virtual device the second pen's port.
  const std::string id_path = udev_property(pen_node(2), "ID_PATH");
  const std::string rules = "/etc/udev/rules.d/61-test-clone.rules";
  REQUIRE(write_file(rules, "SUBSYSTEM==\"input\", ATTRS{name}==\"Test Clone\", ENV{ID_PATH}=\"" + id_path + "\"\n"),
          "could not write " + rules);
  udevadm({"control", "--reload"});
  Device clone("Test Clone", touchscreen());
  udevadm({"settle"});
  const std::string clone_path = clone.ok() ? udev_property(clone.node(), "ID_PATH") : "";
  const Outcome outcome = run_command(map_touchscreens, {"--desktop", "weston", "Virtual-1", "--", pen_node(2)});
  unlink(rules.c_str());
  udevadm({"control", "--reload"});
  REQUIRE(clone_path == id_path, "the clone's ID_PATH is " + shown(clone_path));
  REQUIRE(outcome.exited && outcome.status == 3, "exit status " + std::to_string(outcome.status));
  REQUIRE(outcome.out.empty(), "printed " + shown(outcome.out));
  REQUIRE(outcome.err.find(clone.node() + " look the same to weston") != std::string::npos,
          "did not name the clone: " + shown(outcome.err));
  REQUIRE(access(weston_rules, F_OK) != 0, "wrote " + std::string(weston_rules));
  return {};
}

// A uinput device sits on no physical bus, so udev gives it no ID_PATH and there is no port to
// write a rule on.
Failure usb_weston_refuses_a_device_without_id_path(const std::string&) {
  CREATE(screen, "Test Touchscreen", touchscreen());
  // Waits until udev has finished with the new device, so that a missing ID_PATH is final and not
  // just late.
  udevadm({"settle"});
  const Outcome outcome = run_command(map_touchscreens, {"--desktop", "weston", "Virtual-1", "--", screen.node()});
  REQUIRE(outcome.exited && outcome.status == 1, "exit status " + std::to_string(outcome.status));
  REQUIRE(outcome.out.empty(), "printed " + shown(outcome.out));
  REQUIRE(outcome.err.find("has no ID_PATH") != std::string::npos, "said " + shown(outcome.err));
  REQUIRE(access(weston_rules, F_OK) != 0, "wrote " + std::string(weston_rules));
  return {};
}

// Where the desktop keys a device on its ids or name, the two pens are one
// device to it: refused, before anything is watched, naming the remedy.
Failure usb_identical_pens_refused_where_the_key_is_not_the_port(const std::string&) {
  for (const char* desktop : {"gnome", "kde", "labwc", "sway"}) {
    const Outcome outcome =
        run_command(map_touchscreens, {"--desktop", desktop, "Virtual-1", "--", pen_node(1), pen_node(2)});
    REQUIRE(outcome.exited && outcome.status == 3,
            std::string(desktop) + ": exit status " + std::to_string(outcome.status));
    REQUIRE(outcome.err.find(pen_node(1) + " and " + pen_node(2) + " look the same to " + desktop) != std::string::npos &&
                outcome.err.find("sudo map-touchscreens --tell-apart', then run this again") != std::string::npos,
            std::string(desktop) + ": said " + shown(outcome.err));
  }
  return {};
}

// The displays' EDIDs as map-touchscreens reads them where no desktop runs
// to ask, against edid-decode.
Failure usb_monitor_identity_read_from_the_edid(const std::string&) {
  // Loads the script's function files into a shell and calls one function, which tests it without
  // a run of the whole tool.
  const std::string connectors =
      run_command("/bin/sh", {"-c", ". /usr/share/touch-release-probe/devices.sh; "
                                    ". /usr/share/touch-release-probe/outputs.sh; drm_connected_connectors"})
          .out;
  REQUIRE(connectors == "Virtual-1\nVirtual-2\n", "connected: " + shown(connectors));
  const std::string edid = "/sys/class/drm/card0-Virtual-1/edid";
  const std::string identity =
      run_command("/bin/sh", {"-c", ". /usr/share/touch-release-probe/outputs.sh; edid_identity " + edid}).out;
  // A second decoder reads the same bytes, so a change in the virtual monitor fails here and is
  // not mistaken for a fault in edid_identity.
  const std::string decoded = run_command("/bin/edid-decode", {edid}).out;
  REQUIRE(decoded.find("Manufacturer: RHT") != std::string::npos &&
              decoded.find("Display Product Name: 'QEMU Monitor'") != std::string::npos &&
              decoded.find("Display Product Serial Number") == std::string::npos,
          "edid-decode reads " + shown(decoded));
  // No serial descriptor: the serial number, as mutter prints it.
  REQUIRE(identity == "RHT\nQEMU Monitor\n0x00000000\n", "identity " + shown(identity));
  return {};
}

// A connector whose panel the kernel's command line says is mounted
// turned (left side up, a quarter turn), and one that says nothing: the
// calibration's reader of the property, as the prompt runs it.
Failure usb_panel_turn_read_from_the_connector(const std::string&) {
  const std::string turned = run_command("/bin/panel-turn", {"Virtual-1"}).out;
  const std::string plain = run_command("/bin/panel-turn", {"Virtual-2"}).out;
  const std::string none = run_command("/bin/panel-turn", {"HDMI-A-1"}).out;
  REQUIRE(turned == "1\n" && plain == "0\n" && none == "0\n",
          "Virtual-1 " + shown(turned) + ", Virtual-2 " + shown(plain) + ", HDMI-A-1 " + shown(none));
  return {};
}

// Touches port 2 for LEFT and port 1 for RIGHT, against the order of the arguments, so the names
// have to follow the touches.
Failure usb_name_touchscreens_keys_identical_pens_apart(const std::string&) {
  const std::string one = pen_node(1), two = pen_node(2);
  Probe script("/usr/bin/name-touchscreens", {"LEFT", "RIGHT", "--", one, two});
  const pid_t first = waiting_tool(-1);
  REQUIRE(first > 0, "the tool did not start for LEFT");
  touch_pen(2);
  REQUIRE(waiting_tool(first) > 0, "the tool did not start for RIGHT");
  touch_pen(1);
  const Outcome outcome = script.finish(20s);
  REQUIRE(outcome.exited && outcome.status == 0, "exit status " + std::to_string(outcome.status));
  // Five fields parted by tabs: the given name, the node, vendor:product, the device's name and
  // the stable key. The pens have a port, so the key is their by-path link.
  const auto line = [](const char* name, const std::string& node) {
    return std::string(name) + "\t" + node + "\t" + ids_of(node) + "\t" + pen_name + "\t" + by_path_link(node) + "\n";
  };
  REQUIRE(outcome.out == line("LEFT", two) + line("RIGHT", one), "printed " + shown(outcome.out));
  // Two missing links would both be "" and fail here as well.
  REQUIRE(by_path_link(one) != by_path_link(two), "both pens have the key " + by_path_link(one));
  return {};
}

// A panel with a pen, one HID device of which the kernel makes two event
// devices: a walk touched with the finger maps both, each named in its
// result line and in sway's file by its own identifier.
Failure usb_a_panel_s_pen_goes_with_its_touch(const std::string&) {
  HidPanel panel("Test Panel");
  REQUIRE(panel.ok(), std::string("could not make a HID device: ") + std::strerror(errno));
  const std::string touch = panel.node(""), pen = panel.node(" Stylus");
  if (touch.empty() || pen.empty()) {
    std::string names;
    for (int i = 0; i < 16; ++i) names += first_line(sysfs_of("/dev/input/event" + std::to_string(i)) + "name") + "|";
    return "after 10 s, no touchscreen and stylus; the devices: " + shown(names);
  }
  udevadm({"settle"});
  char touch_parent[PATH_MAX], pen_parent[PATH_MAX];
  REQUIRE(realpath((sysfs_of(touch) + "device").c_str(), touch_parent) != nullptr &&
              realpath((sysfs_of(pen) + "device").c_str(), pen_parent) != nullptr &&
              std::strcmp(touch_parent, pen_parent) == 0,
          "the kernel gave them two parents");
  Probe run(map_touchscreens, {"--desktop", "sway", "Virtual-1", "--", touch});
  REQUIRE(waiting_tool(-1) > 0, "the walk never waited for a touch");
  panel.touch(2000, 2000);
  const Outcome outcome = run.finish(30s);
  REQUIRE(outcome.exited && outcome.status == 0,
          "exit status " + std::to_string(outcome.status) + ", said " + shown(outcome.err));
  const std::string first = "Virtual-1\t" + touch + "\t", second = "\nVirtual-1\t" + pen + "\t";
  REQUIRE(outcome.out.compare(0, first.size(), first) == 0 && outcome.out.find(second) != std::string::npos &&
              std::count(outcome.out.begin(), outcome.out.end(), '\n') == 2,
          "printed " + shown(outcome.out));
  const std::string file = "/tmp/.config/sway/config.d/touchscreen-outputs";
  REQUIRE(lines_with(file, "input \"7531:264:Test_Panel\" map_to_output Virtual-1") == 1 &&
              lines_with(file, "input \"7531:264:Test_Panel_Stylus\" map_to_output Virtual-1") == 1,
          "sway's file holds " + shown(read_text(file)));
  return {};
}

const Scenario usb_scenarios[] = {
    {"identical_pens_told_apart_by_port", usb_identical_pens_told_apart_by_port},
    {"tool_reports_the_touched_pen", usb_tool_reports_the_touched_pen},
    {"weston_maps_identical_pens_each_to_its_output", usb_weston_maps_identical_pens_each_to_its_output},
    {"weston_applies_a_walk_from_its_output", usb_weston_applies_a_walk_from_its_output},
    {"weston_refuses_a_port_that_another_device_shares", usb_weston_refuses_a_port_that_another_device_shares},
    {"weston_refuses_a_device_without_id_path", usb_weston_refuses_a_device_without_id_path},
    {"identical_pens_refused_where_the_key_is_not_the_port",
     usb_identical_pens_refused_where_the_key_is_not_the_port},
    {"monitor_identity_read_from_the_edid", usb_monitor_identity_read_from_the_edid},
    {"panel_turn_read_from_the_connector", usb_panel_turn_read_from_the_connector},
    {"name_touchscreens_keys_identical_pens_apart", usb_name_touchscreens_keys_identical_pens_apart},
    {"a_panel_s_pen_goes_with_its_touch", usb_a_panel_s_pen_goes_with_its_touch},
};

// Loads the USB and HID modules in the order the host wrote, waits for the
// two pens, and starts udev on them.
bool set_up_usb() {
  // udev keeps its database and control socket under /run, so it must be writable before the
  // daemon starts.
  mount("tmpfs", "/run", "tmpfs", 0, nullptr);
  const std::string order = read_text("/usb/order");
  for (std::size_t at = 0; at < order.size();) {
    const std::size_t end = std::min(order.find('\n', at), order.size());
    // finit_module() does not load dependencies, so the order in the file matters. It holds one
    // name per line without ".ko"; a blank line would ask for /usb/.ko and end the setup.
    if (!load_module(("/usb/" + order.substr(at, end - at) + ".ko").c_str())) return false;
    at = end + 1;
  }
  // Polls up to 1000 times with 20 ms between, about 20 s. Running out of time is no error here;
  // the first scenario reports pens that did not show up.
  for (int i = 0; i < 1000 && (pen_node(1).empty() || pen_node(2).empty()); ++i) pause_for(20ms);
  run_command("/bin/systemd-udevd", {"--daemon"});
  // The pens appeared before the daemon ran, so their add events are sent again for it to set
  // properties and links.
  udevadm({"trigger", "--action=add"});
  udevadm({"settle"});
  return true;
}

}  // namespace

void run_usb_scenarios() {
  Tally tally;
  // The scripts look the probe up by name, so its directory comes first; the scenarios get the
  // same build by its full path.
  setenv("PATH", "/abi/x86_64:/usr/bin:/bin", 1);
  setenv("HOME", "/tmp", 1);
  if (!set_up_usb()) {
    std::printf("FAIL usb setup: could not load the USB modules: %s\n", std::strerror(errno));
    // Setup has no scenario of its own, so it is counted by hand and the last line reads 0 passed,
    // 1 failed.
    ++tally.failed;
  } else {
    for (const Scenario& scenario : usb_scenarios) tally.run("usb", scenario, "/abi/x86_64/touch_release_probe");
  }
  std::printf("guest: %d passed, %d failed\n", tally.passed, tally.failed);
}

}  // namespace guest
