// SPDX-License-Identifier: MIT
// Describes an event device as the kernel reports it, one fact per line,
// for the desktop VM to compare a panel with its alias: ids, name, phys,
// properties, every event type's codes, each axis's range, fuzz, flat and
// resolution, and the state: keys down and each slot's tracking id.
//   evdev-describe NODE
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

bool test_bit(const std::vector<unsigned char>& bits, unsigned bit) {
  return bit / 8 < bits.size() && (bits[bit / 8] >> (bit % 8)) & 1;
}

std::vector<unsigned char> bits_of(int fd, unsigned long request, unsigned max) {
  std::vector<unsigned char> bits(max / 8 + 1);
  if (ioctl(fd, request | (bits.size() << 16), bits.data()) < 0) bits.clear();
  return bits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  input_id id{};
  ioctl(fd, EVIOCGID, &id);
  std::printf("bus %04x vendor %04x version %04x\nproduct %04x\n", id.bustype, id.vendor, id.version, id.product);
  char text[256] = {};
  ioctl(fd, EVIOCGNAME(sizeof text - 1), text);
  std::printf("name %s\n", text);
  text[0] = 0;
  ioctl(fd, EVIOCGPHYS(sizeof text - 1), text);
  std::printf("phys %s\n", text);
  const auto props = bits_of(fd, EVIOCGPROP(0), INPUT_PROP_MAX);
  for (unsigned p = 0; p <= INPUT_PROP_MAX; ++p)
    if (test_bit(props, p)) std::printf("property %u\n", p);
  const auto types = bits_of(fd, EVIOCGBIT(0, 0), EV_MAX);
  for (unsigned type = 1; type <= EV_MAX; ++type) {
    if (!test_bit(types, type)) continue;
    const auto codes = bits_of(fd, EVIOCGBIT(type, 0), KEY_MAX);
    for (unsigned code = 0; code <= KEY_MAX; ++code) {
      if (!test_bit(codes, code)) continue;
      std::printf("type %u code %u", type, code);
      if (type == EV_ABS) {
        input_absinfo abs{};
        ioctl(fd, EVIOCGABS(code), &abs);
        std::printf(" min %d max %d fuzz %d flat %d resolution %d", abs.minimum, abs.maximum, abs.fuzz, abs.flat,
                    abs.resolution);
      }
      std::printf("\n");
    }
  }
  const auto keys = bits_of(fd, EVIOCGKEY(0), KEY_MAX);
  for (unsigned code = 0; code <= KEY_MAX; ++code)
    if (test_bit(keys, code)) std::printf("state key %u down\n", code);
  input_absinfo slots{};
  if (ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slots) == 0 && slots.maximum > 0) {
    std::vector<__s32> request(static_cast<size_t>(slots.maximum) + 2);
    request[0] = ABS_MT_TRACKING_ID;
    if (ioctl(fd, EVIOCGMTSLOTS(request.size() * sizeof(__s32)), request.data()) == 0)
      for (int slot = 0; slot <= slots.maximum; ++slot)
        if (request[slot + 1] >= 0) std::printf("state slot %d tracking %d\n", slot, request[slot + 1]);
  }
  close(fd);
  return 0;
}
