// SPDX-License-Identifier: MIT
#include "calibrate.h"

#include <glib-unix.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "calibration_window.h"
#include "exit_status.h"
#include "raw_touches.h"

namespace {

// An eighth in from each edge, where a panel's dead border cannot be, then
// the middle to check the fit.
constexpr std::array<calibration::Point, 5> targets{
    {{0.125, 0.125}, {0.875, 0.125}, {0.875, 0.875}, {0.125, 0.875}, {0.5, 0.5}}};
// The most a touch may land off its target, as a share of the output.
constexpr double bound = 0.02;

// What the callbacks share for one run; each gets a pointer to it. A lift goes from on_device into
// touched[next], and show_target moves the view to the next target until conclude has all five.
// While status is -1 the walk goes on; the callbacks end it through finish.
struct Walk {
  GMainLoop* loop;
  GdkMonitor* monitor;
  const char* output;
  const char* device;
  calibration::Transform transform;
  Touching touching;
  RawTouches touches;
  TargetView view;
  std::array<calibration::Point, targets.size()> touched;
  std::size_t next;
  int status;
};

// The first reason to end wins: a signal that comes after the matrix was printed does not turn
// exit_done into exit_stopped.
void finish(Walk* walk, int status) {
  if (walk->status == -1) walk->status = status;
  g_main_loop_quit(walk->loop);
}

// The view holds the target as a share of the output; only the line on standard error is in the
// monitor's own units. On 1920 by 1080 the first target, 0.125 of each, is reported at 240,135.
void show_target(Walk* walk) {
  walk->view.at = targets[walk->next];
  gtk_widget_queue_draw(walk->view.area);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(walk->monitor, &geometry);
  std::fprintf(stderr, "%s: target %zu of %zu at %ld,%ld\n", walk->output, walk->next + 1, targets.size(),
               std::lround(walk->view.at.x * geometry.width), std::lround(walk->view.at.y * geometry.height));
}

// Positions from the failed round stay in touched, but each is overwritten before conclude runs
// again, as that needs next to climb from 0 to 5.
void start_again(Walk* walk, const char* why) {
  std::fprintf(stderr, "%s: %s; touch the targets again.\n", walk->output, why);
  walk->next = 0;
  show_target(walk);
}

// The largest miss, not the mean, so that one bad touch is not hidden by four good ones.
double worst_miss(const calibration::Matrix& matrix, const std::array<calibration::Point, targets.size()>& touched,
                  const std::array<calibration::Point, targets.size()>& wanted) {
  double worst = 0;
  for (std::size_t i = 0; i < touched.size(); ++i) worst = std::fmax(worst, calibration::miss(matrix, touched[i], wanted[i]));
  return worst;
}

// All touched: fit on the corners, check on the middle, and print.
void conclude(Walk* walk) {
  std::array<calibration::Point, targets.size()> wanted;
  // The desktop applies its transform after the matrix, so the matrix must aim at where a target
  // lies before it. With rotated_90, the target seen at 0.125,0.125 is wanted at 0.125,0.875.
  for (std::size_t i = 0; i < targets.size(); ++i) wanted[i] = calibration::before_transform(targets[i], walk->transform);
  calibration::Matrix matrix{};
  // The middle is left out of this fit, so it can show an error the corners alone would absorb.
  if (!calibration::solve(std::span(walk->touched).first(4), std::span(wanted).first(4), matrix)) {
    start_again(walk, "the touches lie on one spot or one line");
    return;
  }
  // With exact corners and a middle touch 0.05 off, the miss is 0.05, over the bound of 0.02: the
  // user is told 5% and starts again.
  if (const double missed = worst_miss(matrix, walk->touched, wanted); missed > bound) {
    const std::string why = "a touch landed " + std::to_string(std::lround(missed * 100)) + "% of the screen off its target";
    start_again(walk, why.c_str());
    return;
  }
  // Judges the touches as they came, with no correction. If one is over the bound, the matrix is
  // fitted again on all five, the middle now included; otherwise the identity is printed, not a
  // fit to the small scatter of a finger.
  if (worst_miss(calibration::identity, walk->touched, wanted) > bound) {
    calibration::solve(walk->touched, wanted, matrix);
  } else {
    matrix = calibration::identity;
  }
  std::printf("%s\n", calibration::to_text(matrix).c_str());
  // Standard output is buffered when it is a pipe; this hands the matrix to the reader at once.
  std::fflush(stdout);
  finish(walk, exit_done);
}

// One wake-up may bring several lifts, so it reads until nothing is pending.
gboolean on_device(gint, GIOCondition, gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  calibration::Point where{};
  for (;;) {
    const RawRead read = read_lift(walk->touches, where);
    if (read == RawRead::pending) return G_SOURCE_CONTINUE;
    if (read == RawRead::gone) {
      std::fprintf(stderr, "%s: %s went away; nothing was calibrated.\n", walk->output, walk->device);
      finish(walk, exit_failed);
      return G_SOURCE_REMOVE;
    }
    walk->touched[walk->next++] = where;
    if (walk->next < targets.size()) {
      show_target(walk);
    } else {
      conclude(walk);
      // With status still -1, conclude has started the round again and put next back to 0, so the
      // loop may go on. Otherwise next is still 5, and another lift would be written past the end
      // of touched.
      if (walk->status != -1) return G_SOURCE_REMOVE;
    }
  }
}

// Run by the window's button or by Escape. Both cases end with exit_skipped; only the words
// differ.
void on_cancel(void* data) {
  auto* walk = static_cast<Walk*>(data);
  if (walk->touching == Touching::pen) {
    std::fprintf(stderr, "%s: the pen was skipped; %s keeps its calibration.\n", walk->output, walk->device);
  } else {
    std::fprintf(stderr, "%s: calibration cancelled; nothing was changed.\n", walk->output);
  }
  finish(walk, exit_skipped);
}

// Ended before a matrix: nothing calibrated. Kept, as the prompt's, for
// the signals that may follow.
gboolean on_signal(gpointer data) {
  finish(static_cast<Walk*>(data), exit_stopped);
  return G_SOURCE_CONTINUE;
}

void on_monitor_gone(GdkMonitor*, gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  std::fprintf(stderr, "%s: the monitor went away; nothing was calibrated.\n", walk->output);
  finish(walk, exit_no_monitor);
}

void on_display_closed(GdkDisplay*, gboolean, gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  std::fprintf(stderr, "%s: the display went away; nothing was calibrated.\n", walk->output);
  finish(walk, exit_no_display);
}

}  // namespace

int run_calibration(GdkMonitor* monitor, const char* output, const char* device, calibration::Transform transform,
                    Touching touching) {
  // The last two values are next, at the first target, and status, where -1 stands for not ended
  // yet.
  Walk walk{g_main_loop_new(nullptr, FALSE), monitor, output, device, transform, touching, {}, {{0.5, 0.5}, nullptr},
            {}, 0, -1};
  std::string why;
  if (!open_raw_touches(device, walk.touches, why)) {
    std::fprintf(stderr, "touchscreen-prompt: %s\n", why.c_str());
    return exit_failed;
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, &walk);
  g_signal_connect(monitor, "invalidate", G_CALLBACK(on_monitor_gone), &walk);
  g_signal_connect(gdk_monitor_get_display(monitor), "closed", G_CALLBACK(on_display_closed), &walk);
  // Hang-up and error are watched as well as input, so that a device that goes away wakes
  // on_device, which then ends the walk.
  g_unix_fd_add(walk.touches.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_device, &walk);
  // The window keeps pointers to this and to walk.view; both live on this stack frame, which lasts
  // as long as the main loop below.
  const SkipAction cancel{on_cancel, &walk};
  open_calibration_window(monitor, output, touching == Touching::pen, &cancel, &walk.view);
  // Must follow the opening of the window, which fills in view.area, the widget that show_target
  // asks to redraw.
  show_target(&walk);
  g_main_loop_run(walk.loop);
  close_raw_touches(walk.touches);
  return walk.status;
}
