// SPDX-License-Identifier: MIT
// The kinds of device the scenarios make.

#include "devices.h"

namespace guest {

// Lists the key codes, axes and ranges from which Device builds each kind of virtual input device.
// The brace order is that of Capabilities: keys, relative axes, absolute axes, then the direct
// flag, which is what sets a touchscreen apart from a touchpad with the same axes.
Capabilities keyboard() { return {{KEY_A, KEY_B, KEY_ENTER, KEY_LEFTSHIFT}, {}, {}, false}; }
Capabilities mouse() { return {{BTN_LEFT, BTN_RIGHT}, {REL_X, REL_Y}, {}, false}; }
Capabilities touchscreen() {
  return {{BTN_TOUCH}, {}, {{ABS_X, 0, 4095}, {ABS_Y, 0, 4095}}, true};
}
Capabilities touchpad() {
  return {{BTN_TOUCH, BTN_LEFT, BTN_TOOL_FINGER}, {}, {{ABS_X, 0, 4095}, {ABS_Y, 0, 4095}}, false};
}
// Slots count from 0, so slots = 10 gives ABS_MT_SLOT the range 0 to 9.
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

}  // namespace guest
