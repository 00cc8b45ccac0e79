// SPDX-License-Identifier: MIT
#include "calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace calibration {

double normalised(int value, AxisRange range) {
  return (static_cast<double>(value) - range.minimum) /
         (static_cast<double>(range.maximum) - range.minimum + 1.0);
}

Point apply(const Matrix& m, Point p) {
  return {m.a * p.x + m.b * p.y + m.c, m.d * p.x + m.e * p.y + m.f};
}

namespace {

// One row of the fitted matrix: the coefficients for x, for y, and the
// constant that put the touches on one coordinate of the targets.
struct Fit {
  double for_x, for_y, constant;
};

}  // namespace

bool solve(std::span<const Point> touched, std::span<const Point> targets, Matrix& matrix) {
  const std::size_t count = touched.size();
  if (targets.size() != count || count < 3) return false;
  // Least squares on rows [x y 1]. Centred on the means, the constant is
  // the targets' mean, and the rest is a 2x2 system of the touches' spread.
  Point touch_mean{0, 0}, target_mean{0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    touch_mean.x += touched[i].x / static_cast<double>(count);
    touch_mean.y += touched[i].y / static_cast<double>(count);
    target_mean.x += targets[i].x / static_cast<double>(count);
    target_mean.y += targets[i].y / static_cast<double>(count);
  }
  double xx = 0, xy = 0, yy = 0, x_to_x = 0, y_to_x = 0, x_to_y = 0, y_to_y = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double dx = touched[i].x - touch_mean.x, dy = touched[i].y - touch_mean.y;
    xx += dx * dx;
    xy += dx * dy;
    yy += dy * dy;
    x_to_x += dx * targets[i].x;
    y_to_x += dy * targets[i].x;
    x_to_y += dx * targets[i].y;
    y_to_y += dy * targets[i].y;
  }
  // All on one spot, or on (or near) one line: the touches' spread must
  // span a plane. 4 det / trace^2 is 1 for a spread as wide as it is
  // high, and 0 for a line, whatever the scale.
  const double det = xx * yy - xy * xy;
  const double trace = xx + yy;
  if (trace < 1e-8 * static_cast<double>(count) || 4 * det / (trace * trace) < 1e-3) return false;
  const auto fit = [&](double from_x, double from_y, double mean) {
    const double a = (from_x * yy - from_y * xy) / det;
    const double b = (from_y * xx - from_x * xy) / det;
    return Fit{a, b, mean - a * touch_mean.x - b * touch_mean.y};
  };
  const Fit x = fit(x_to_x, y_to_x, target_mean.x);
  const Fit y = fit(x_to_y, y_to_y, target_mean.y);
  matrix = {x.for_x, x.for_y, x.constant, y.for_x, y.for_y, y.constant};
  return true;
}

double miss(const Matrix& matrix, Point touched, Point target) {
  const Point landed = apply(matrix, touched);
  return std::max(std::fabs(landed.x - target.x), std::fabs(landed.y - target.y));
}

// The inverse of what wlroots 0.18 applies after the matrix to a device
// mapped to an output (types/wlr_cursor.c, apply_output_transform).
Point before_transform(Point seen, Transform transform) {
  const double x = seen.x, y = seen.y;
  switch (transform) {
    case Transform::normal: return {x, y};
    case Transform::rotated_90: return {y, 1 - x};
    case Transform::rotated_180: return {1 - x, 1 - y};
    case Transform::rotated_270: return {1 - y, x};
    case Transform::flipped: return {1 - x, y};
    case Transform::flipped_90: return {y, x};
    case Transform::flipped_180: return {x, 1 - y};
    case Transform::flipped_270: return {1 - y, 1 - x};
  }
  return seen;
}

std::string to_text(const Matrix& matrix) {
  std::string text;
  for (double value : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f}) {
    // Six places are a millionth of the output; no "-0".
    value = std::round(value * 1e6) / 1e6;
    if (value == 0) value = 0;
    char number[64];
    const auto written = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6);
    if (!text.empty()) text += ' ';
    text.append(number, written.ptr);
  }
  return text;
}

}  // namespace calibration
