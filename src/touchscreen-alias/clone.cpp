// SPDX-License-Identifier: MIT
#include "clone.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace alias {

namespace {

// Undoes whatever make_alias had finished and returns false, so each failed step can end in one
// return. The message arrives already built, its errno text read before the closing in
// remove_alias can change errno.
bool fail(Alias& alias, std::string& problem, std::string why) {
  problem = std::move(why);
  remove_alias(alias);
  return false;
}

// Takes both signs, since system calls leave a positive errno while libevdev returns it negated:
// 19 and -19 both give the text for ENODEV.
std::string error_text(int error) { return std::strerror(error < 0 ? -error : error); }

}  // namespace

bool make_alias(const Options& options, Alias& alias, std::string& problem) {
  // Not blocking: the forwarding sleeps in poll(), and after dropped
  // events libevdev reads what is pending before it takes the state.
  alias.device_fd = open(options.device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (alias.device_fd < 0) return fail(alias, problem, "cannot open " + options.device + ": " + error_text(errno));
  if (int rc = libevdev_new_from_fd(alias.device_fd, &alias.device); rc < 0) {
    // Keeps remove_alias from freeing a device that was never made; the open descriptor is still
    // closed there.
    alias.device = nullptr;
    return fail(alias, problem, options.device + " is not an input event device: " + error_text(rc));
  }
  if (!libevdev_has_event_code(alias.device, EV_KEY, BTN_TOUCH) ||
      !libevdev_has_property(alias.device, INPUT_PROP_DIRECT))
    return fail(alias, problem, options.device + " is not a touchscreen (no BTN_TOUCH on a direct surface)");
  if (libevdev_grab(alias.device, LIBEVDEV_GRAB) < 0)
    return fail(alias, problem,
                options.device + " is grabbed already (has it an alias?): " + error_text(errno));

  // With a port "usb-1" the phys is "touchscreen-alias:usb-1". Without one, the panel's own phys
  // follows the prefix; libevdev returns null when there is none, and a std::string may not be
  // built from null.
  const std::string phys =
      phys_prefix + (options.port.empty() ? std::string(libevdev_get_phys(alias.device) ? libevdev_get_phys(alias.device) : "")
                                          : options.port);
  // Changes libevdev's copy in memory alone, not the panel, so it must precede the creation of the
  // clone, which reads its identity from that copy.
  libevdev_set_name(alias.device, options.name.c_str());
  if (options.product) libevdev_set_id_product(alias.device, *options.product);

  // libevdev copies types, codes, axes, properties and ids, but not phys:
  // set it on our own uinput descriptor first.
  const int uinput = open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (uinput < 0) return fail(alias, problem, "cannot open /dev/uinput: " + error_text(errno));
  if (ioctl(uinput, UI_SET_PHYS, phys.c_str()) < 0) {
    // Saved because close may overwrite errno.
    const int error = errno;
    close(uinput);
    return fail(alias, problem, "cannot give the alias its phys: " + error_text(error));
  }
  // Given a descriptor of ours, libevdev never closes it. Until alias.clone is set, remove_alias
  // cannot reach it, so both failures here close it themselves.
  if (int rc = libevdev_uinput_create_from_device(alias.device, uinput, &alias.clone); rc < 0) {
    alias.clone = nullptr;
    close(uinput);
    return fail(alias, problem, "cannot make the alias: " + error_text(rc));
  }
  return true;
}

// Works on a half-made alias and when called twice, since each member is reset once released. The
// device is ungrabbed and freed while its descriptor is still open.
void remove_alias(Alias& alias) {
  if (alias.clone) {
    // Fetched first, because destroying the clone frees the struct that holds it.
    const int uinput = libevdev_uinput_get_fd(alias.clone);
    libevdev_uinput_destroy(alias.clone);  // UI_DEV_DESTROY; the descriptor is ours
    close(uinput);
    alias.clone = nullptr;
  }
  if (alias.device) {
    libevdev_grab(alias.device, LIBEVDEV_UNGRAB);
    libevdev_free(alias.device);
    alias.device = nullptr;
  }
  if (alias.device_fd >= 0) {
    close(alias.device_fd);
    alias.device_fd = -1;
  }
}

}  // namespace alias
