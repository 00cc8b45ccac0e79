// SPDX-License-Identifier: MIT
// x11-devices-added: prints the X id of every enabled input device, one per
// line, then of each device X enables from then on (a panel plugged in, the
// device X's libinput driver makes for a pen when it first comes near),
// until the X server goes away. map-touchscreens reads it to map each
// device as it appears. It sleeps in the X connection between changes.
//
// The events are selected before the first list is taken, so no device can
// appear unseen in between; a device may be named twice, and that is all.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool is_slave(int use) {
  return use == XISlavePointer || use == XISlaveKeyboard || use == XIFloatingSlave;
}

// The end of the session closes the connection: not a failure.
int on_connection_lost(Display*) { std::exit(0); }

int fail(const char* message) {
  std::fprintf(stderr, "x11-devices-added: %s\n", message);
  return 1;
}

void print_enabled_devices(Display* display) {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    if (is_slave(devices[i].use) && devices[i].enabled) std::printf("%d\n", devices[i].deviceid);
  }
  XIFreeDeviceInfo(devices);
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1) return fail("takes no arguments; it reads the display from DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11-devices-added: cannot open the X display '%s'\n", XDisplayName(nullptr));
    return 1;
  }
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error))
    return fail("the X server has no XInput extension");
  int major = 2, minor = 0;
  if (XIQueryVersion(display, &major, &minor) != Success) return fail("the X server has no XInput 2");
  XSetIOErrorHandler(on_connection_lost);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  unsigned char bits[XIMaskLen(XI_HierarchyChanged)] = {};
  XISetMask(bits, XI_HierarchyChanged);
  XIEventMask mask{XIAllDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  print_enabled_devices(display);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;
    if (cookie->evtype == XI_HierarchyChanged) {
      auto* change = static_cast<XIHierarchyEvent*>(cookie->data);
      for (int i = 0; i < change->num_info; ++i) {
        const XIHierarchyInfo& info = change->info[i];
        if ((info.flags & XIDeviceEnabled) && is_slave(info.use)) std::printf("%d\n", info.deviceid);
      }
    }
    XFreeEventData(display, cookie);
    if (std::ferror(stdout)) return 0;  // no one reads any more
  }
}
