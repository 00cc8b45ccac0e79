// SPDX-License-Identifier: MIT
// Reads a multi-touch event device as a desktop would, and checks every
// frame against the multi-touch protocol (slots and tracking ids): no slot
// ended and begun in one frame, no contact replaced without its lift, no
// value for a slot without a contact, BTN_TOUCH down exactly while a
// contact is. After events dropped (SYN_DROPPED) it takes the device's
// state again by ioctl, as libevdev does. On SIGTERM it prints
//   frames N dropped D problems P
// and the first problems, one per line.
//   frame-check NODE
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t ended = 0;
void on_term(int) { ended = 1; }

struct Model {
  std::vector<int> ids;  // per slot
  int slot = 0;
  bool touch = false;
};

void take_state(int fd, Model& model) {
  std::vector<__s32> request(model.ids.size() + 1);
  request[0] = ABS_MT_TRACKING_ID;
  if (ioctl(fd, EVIOCGMTSLOTS(request.size() * sizeof(__s32)), request.data()) == 0)
    for (std::size_t i = 0; i < model.ids.size(); ++i) model.ids[i] = request[i + 1];
  input_absinfo slot{};
  if (ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slot) == 0) model.slot = slot.value;
  unsigned char keys[KEY_MAX / 8 + 1] = {};
  ioctl(fd, EVIOCGKEY(sizeof keys), keys);
  model.touch = (keys[BTN_TOUCH / 8] >> (BTN_TOUCH % 8)) & 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct sigaction action {};
  action.sa_handler = on_term;  // no SA_RESTART: the read ends
  sigaction(SIGTERM, &action, nullptr);
  input_absinfo slots{};
  if (ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slots) < 0) return 1;
  Model model;
  model.ids.assign(static_cast<std::size_t>(slots.maximum) + 1, -1);
  take_state(fd, model);

  long frames = 0, dropped = 0, problems = 0;
  std::vector<std::string> said;
  auto problem = [&](const std::string& what) {
    ++problems;
    if (said.size() < 10) said.push_back("frame " + std::to_string(frames + 1) + ": " + what);
  };
  std::vector<bool> tracked(model.ids.size());
  bool skipping = false;
  input_event events[256];
  while (!ended) {
    const ssize_t got = read(fd, events, sizeof events);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i) {
      const input_event& e = events[i];
      if (e.type == EV_SYN && e.code == SYN_DROPPED) {
        ++dropped;
        skipping = true;
        continue;
      }
      if (skipping) {
        if (e.type == EV_SYN && e.code == SYN_REPORT) {
          skipping = false;
          take_state(fd, model);
          tracked.assign(tracked.size(), false);
        }
        continue;
      }
      if (e.type == EV_ABS && e.code == ABS_MT_SLOT) {
        model.slot = e.value;
      } else if (e.type == EV_ABS && e.code > ABS_MT_SLOT) {
        if (model.slot < 0 || model.slot >= static_cast<int>(model.ids.size())) {
          problem("a value for slot " + std::to_string(model.slot));
          continue;
        }
        const auto at = static_cast<std::size_t>(model.slot);
        if (e.code == ABS_MT_TRACKING_ID) {
          if (tracked[at]) problem("slot " + std::to_string(model.slot) + " ended and begun in one frame");
          if (e.value >= 0 && model.ids[at] >= 0) problem("slot " + std::to_string(model.slot) + " replaced without a lift");
          tracked[at] = true;
          model.ids[at] = e.value;
        } else if (model.ids[at] < 0) {
          problem("a value for slot " + std::to_string(model.slot) + ", which has no contact");
        }
      } else if (e.type == EV_KEY && e.code == BTN_TOUCH) {
        model.touch = e.value != 0;
      } else if (e.type == EV_SYN && e.code == SYN_REPORT) {
        int down = 0;
        for (int id : model.ids) down += id >= 0;
        if (model.touch != (down > 0)) problem("BTN_TOUCH " + std::to_string(model.touch) + " with " + std::to_string(down) + " down");
        tracked.assign(tracked.size(), false);
        ++frames;
      }
    }
  }
  std::printf("frames %ld dropped %ld problems %ld\n", frames, dropped, problems);
  for (const auto& line : said) std::printf("%s\n", line.c_str());
  return 0;
}
