// SPDX-License-Identifier: MIT
// The calibration arithmetic: a panel that reports a known distortion D of
// where it is touched, touched on the walk's targets, gives D back; noisy
// touches still fit; touches that cannot fix a matrix are refused; libinput's
// normalisation; the output's transforms; the matrix as text.
#include "calibration.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace {

using calibration::Matrix;
using calibration::Point;

// Four targets near the corners, an eighth in from the edges, and a check
// point off the centre.
const std::vector<Point> targets{{0.125, 0.125}, {0.875, 0.125}, {0.875, 0.875}, {0.125, 0.875}, {0.4, 0.6}};

// Where a panel with distortion D reports a touch on TARGET: the point that
// D takes to the target (D's inverse, worked out by hand for a 2x3 affine).
Point touched_on(const Matrix& d, Point target) {
  const double det = d.a * d.e - d.b * d.d;
  const double x = target.x - d.c, y = target.y - d.f;
  return {(d.e * x - d.b * y) / det, (d.a * y - d.d * x) / det};
}

void expect_matrix_near(const Matrix& got, const Matrix& want, double tolerance) {
  EXPECT_NEAR(got.a, want.a, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
  EXPECT_NEAR(got.c, want.c, tolerance);
  EXPECT_NEAR(got.d, want.d, tolerance);
  EXPECT_NEAR(got.e, want.e, tolerance);
  EXPECT_NEAR(got.f, want.f, tolerance);
}

struct Distortion {
  const char* name;
  Matrix d;
};

class KnownDistortion : public testing::TestWithParam<Distortion> {};

TEST_P(KnownDistortion, TouchesOnTheTargetsGiveItBack) {
  const Matrix d = GetParam().d;
  std::vector<Point> touched;
  for (const auto& target : targets) touched.push_back(touched_on(d, target));
  Matrix solved{};
  ASSERT_TRUE(calibration::solve(touched, targets, solved));
  expect_matrix_near(solved, d, 1e-9);
  for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_LT(calibration::miss(solved, touched[i], targets[i]), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, KnownDistortion,
    testing::Values(Distortion{"none", calibration::identity}, Distortion{"swapped_axes", {0, 1, 0, 1, 0, 0}},
                    Distortion{"mirrored_x", {-1, 0, 1, 0, 1, 0}}, Distortion{"mounted_at_90", {0, -1, 1, 1, 0, 0}},
                    Distortion{"mounted_at_180", {-1, 0, 1, 0, -1, 1}},
                    Distortion{"scaled_and_offset", {1.08, 0, -0.04, 0, 0.93, 0.05}},
                    Distortion{"sheared_and_rotated_a_little", {0.99, 0.03, -0.01, -0.02, 1.01, 0.015}}),
    [](const testing::TestParamInfo<Distortion>& info) { return std::string(info.param.name); });

TEST(Solve, FitsNoisyTouchesByLeastSquares) {
  const Matrix d{0, -1, 1, 1, 0, 0};
  // Each touch up to 0.3% off where the panel should report it.
  const double noise[][2] = {{0.003, -0.002}, {-0.003, 0.001}, {0.002, 0.003}, {-0.001, -0.003}, {0.0, 0.002}};
  std::vector<Point> touched;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Point exact = touched_on(d, targets[i]);
    touched.push_back({exact.x + noise[i][0], exact.y + noise[i][1]});
  }
  Matrix solved{};
  ASSERT_TRUE(calibration::solve(touched, targets, solved));
  expect_matrix_near(solved, d, 0.01);
  for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_LT(calibration::miss(solved, touched[i], targets[i]), 0.005);
}

TEST(Solve, ThreePointsFixTheMatrixExactly) {
  const Matrix d{1.1, 0.05, -0.02, 0.0, 0.9, 0.04};
  std::vector<Point> three(targets.begin(), targets.begin() + 3), touched;
  for (const auto& target : three) touched.push_back(touched_on(d, target));
  Matrix solved{};
  ASSERT_TRUE(calibration::solve(touched, three, solved));
  expect_matrix_near(solved, d, 1e-9);
}

struct Degenerate {
  const char* name;
  std::vector<Point> touched;
};

class DegenerateTouches : public testing::TestWithParam<Degenerate> {};

TEST_P(DegenerateTouches, AreRefused) {
  const auto& touched = GetParam().touched;
  const std::vector<Point> some_targets(targets.begin(), targets.begin() + static_cast<long>(touched.size()));
  Matrix solved = calibration::identity;
  EXPECT_FALSE(calibration::solve(touched, some_targets, solved));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DegenerateTouches,
    testing::Values(
        Degenerate{"all_on_one_spot", {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}},
        Degenerate{"on_a_line", {{0.1, 0.1}, {0.3, 0.3}, {0.5, 0.5}, {0.7, 0.7}, {0.9, 0.9}}},
        Degenerate{"all_but_a_hair_on_a_line", {{0.1, 0.5}, {0.3, 0.5}, {0.5, 0.5001}, {0.7, 0.5}, {0.9, 0.5}}},
        Degenerate{"two_touches", {{0.1, 0.1}, {0.9, 0.1}}}, Degenerate{"none", {}}),
    [](const testing::TestParamInfo<Degenerate>& info) { return std::string(info.param.name); });

TEST(Solve, RefusesTouchesAndTargetsOfDifferentCounts) {
  Matrix solved{};
  const std::vector<Point> four(targets.begin(), targets.begin() + 4);
  EXPECT_FALSE(calibration::solve(four, targets, solved));
}

TEST(Normalised, IsLibinputsShareOfTheAxisRange) {
  // An axis from 200 to 3895: libinput divides by max - min + 1.
  const calibration::AxisRange range{200, 3895};
  EXPECT_DOUBLE_EQ(calibration::normalised(200, range), 0.0);
  EXPECT_DOUBLE_EQ(calibration::normalised(3896, range), 1.0);
  EXPECT_DOUBLE_EQ(calibration::normalised(2048, range), 1848.0 / 3696.0);
  EXPECT_LT(calibration::normalised(3895, range), 1.0);
  EXPECT_DOUBLE_EQ(calibration::normalised(-100, {-100, 99}), 0.0);
}

// Where wlroots puts a calibrated position on a transformed output
// (wlr_cursor.c, apply_output_transform), written out for the test.
Point as_wlroots_shows(Point p, calibration::Transform transform) {
  using calibration::Transform;
  switch (transform) {
    case Transform::normal: return p;
    case Transform::rotated_90: return {1 - p.y, p.x};
    case Transform::rotated_180: return {1 - p.x, 1 - p.y};
    case Transform::rotated_270: return {p.y, 1 - p.x};
    case Transform::flipped: return {1 - p.x, p.y};
    case Transform::flipped_90: return {p.y, p.x};
    case Transform::flipped_180: return {p.x, 1 - p.y};
    case Transform::flipped_270: return {1 - p.y, 1 - p.x};
  }
  return p;
}

TEST(BeforeTransform, IsWhatTheDesktopTurnsIntoThePointSeen) {
  using calibration::Transform;
  for (const auto transform : {Transform::normal, Transform::rotated_90, Transform::rotated_180, Transform::rotated_270,
                               Transform::flipped, Transform::flipped_90, Transform::flipped_180, Transform::flipped_270}) {
    for (const auto& seen : targets) {
      const Point shown = as_wlroots_shows(calibration::before_transform(seen, transform), transform);
      EXPECT_NEAR(shown.x, seen.x, 1e-12) << static_cast<int>(transform);
      EXPECT_NEAR(shown.y, seen.y, 1e-12) << static_cast<int>(transform);
    }
  }
}

TEST(ToText, IsPlainDecimalsInAnyLocale) {
  // A locale with a decimal comma, where there is one.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(calibration::to_text(calibration::identity), "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000");
  EXPECT_EQ(calibration::to_text({0, -1, 1, 1, 0, 0}), "0.000000 -1.000000 1.000000 1.000000 0.000000 0.000000");
  // No exponent for the tiny, no "-0" for what rounds to nothing.
  EXPECT_EQ(calibration::to_text({1e-9, -1e-9, 1234.5, -0.0000004, 0.1234567, 2.5e-7}),
            "0.000000 0.000000 1234.500000 0.000000 0.123457 0.000000");
  if (comma) std::setlocale(LC_ALL, "C");
}

}  // namespace
