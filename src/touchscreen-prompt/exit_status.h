// SPDX-License-Identifier: MIT
// touchscreen-prompt's exit statuses, for map-touchscreens' walk and its
// calibration, which act on them rather than on its words. Each failure is
// also said in one line on standard error.
#pragma once

// The prompt ended by the walk (SIGTERM, SIGINT or SIGHUP), once a screen
// was touched; the calibration's matrix printed.
inline constexpr int exit_done = 0;
// A usage error, or another failure: a device that cannot be read or went
// away.
inline constexpr int exit_failed = 2;
// The person said so: "no touch screen here" on the prompt, cancel on the
// calibration, "put back" (or closing it) on the confirmation.
inline constexpr int exit_skipped = 3;
// No display can be opened, or the display went away.
inline constexpr int exit_no_display = 4;
// The display has no monitor on the output, or the monitor went away.
inline constexpr int exit_no_monitor = 5;
// The calibration ended by a signal before a matrix: nothing calibrated.
inline constexpr int exit_stopped = 6;
// The confirmation's time ran out with nothing touched: not kept.
inline constexpr int exit_timed_out = 7;
