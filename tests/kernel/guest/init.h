// SPDX-License-Identifier: MIT
// What the VM's /init runs, chosen by a word on the kernel command line:
// the scenarios (none), the USB pens with udev ("usb"), the demo ("demo"),
// or the benchmark ("bench").
#pragma once

namespace guest {

void run_scenarios();
void run_usb_scenarios();
void run_demo();
void run_benchmarks();

// Loads a kernel module from a file; true if it is loaded now.
bool load_module(const char* path);

}  // namespace guest
