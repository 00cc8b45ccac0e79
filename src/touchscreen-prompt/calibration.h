// SPDX-License-Identifier: MIT
// The calibration matrix of a touchscreen, in libinput's terms: libinput
// normalises a raw position on each axis to [0, 1) of the axis's range,
// then applies a 2x3 affine matrix whose result is the position on the
// output, normalised the same way. Solved here from touches on targets,
// by least squares, and written as libinput and the desktops read it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace calibration {

struct Point {
  double x;
  double y;
};

// An axis as the kernel reports it (EVIOCGABS): its minimum and maximum.
struct AxisRange {
  int minimum;
  int maximum;
};

// x' = a x + b y + c, y' = d x + e y + f.
struct Matrix {
  double a, b, c, d, e, f;
};

inline constexpr Matrix identity{1, 0, 0, 0, 1, 0};

// A raw axis value as libinput normalises it before the matrix:
// (value - minimum) / (maximum - minimum + 1) (libinput 1.28,
// src/util-input-event.h, absinfo_range; src/evdev.c,
// evdev_device_calibrate).
double normalised(int value, AxisRange range);

Point apply(const Matrix& matrix, Point point);

// The matrix that takes each of TOUCHED (normalised device positions) to
// the TARGET of the same index (normalised output positions), fitted by
// least squares; false when the touches cannot determine one (fewer than
// three, or all on one spot or one line).
bool solve(std::span<const Point> touched, std::span<const Point> targets, Matrix& matrix);

// How far MATRIX puts TOUCHED from TARGET, as a share of the output's
// width or height, whichever is missed by more.
double miss(const Matrix& matrix, Point touched, Point target);

// The output's transform, as Wayland names it (wl_output.transform): the
// content rotated counter-clockwise by 90 degrees times the low two bits,
// after a mirror around the vertical axis when "flipped".
enum class Transform { normal, rotated_90, rotated_180, rotated_270, flipped, flipped_90, flipped_180, flipped_270 };

// A position on the output as the user sees it, both normalised, in the
// output's own frame before its transform: where desktops that apply the
// output's transform after calibration want the matrix to put it.
Point before_transform(Point seen, Transform transform);

// The matrix as six plain decimals, blank-separated, in the C locale's
// spelling whatever the process's locale: libinput drops a whole value
// with an exponent or a decimal comma.
std::string to_text(const Matrix& matrix);

}  // namespace calibration
