// The device axis eases toward what is held, falls back on release and snaps through zero.
#include <gtest/gtest.h>

#include <cmath>

#include "backends/sdl_input/axis_smoother.hpp"

namespace {

// Runs `frames` frames of `dt` holding `target`.
float hold(AxisSmoother& a, float target, int frames, float dt = 0.05f) {
  for (int i = 0; i < frames; ++i) a.update(target, dt);
  return a.value();
}

TEST(AxisSmoother, RampsTowardTheTargetAtTheSensitivityRateAndStopsThere) {
  AxisSmoother a;  // 3 units a second
  EXPECT_NEAR(a.update(1.0f, 0.1f), 0.3f, 1e-6f);
  EXPECT_NEAR(hold(a, 1.0f, 2), 0.6f, 1e-6f);
  EXPECT_FLOAT_EQ(hold(a, 1.0f, 20), 1.0f);
  // A target past full is held to full; a half-pushed stick settles at half.
  EXPECT_FLOAT_EQ(hold(a, 5.0f, 5), 1.0f);
  AxisSmoother stick;
  EXPECT_FLOAT_EQ(hold(stick, -0.5f, 20), -0.5f);
}

TEST(AxisSmoother, FallsBackToZeroAtTheGravityRateWithoutOvershooting) {
  AxisSmoother a;
  a.gravity = 2.0f;
  hold(a, 1.0f, 20);
  EXPECT_NEAR(a.update(0.0f, 0.1f), 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(hold(a, 0.0f, 20), 0.0f);
  // Easing a stick off part-way is a release too: it falls at the gravity rate.
  hold(a, 1.0f, 20);
  EXPECT_NEAR(a.update(0.5f, 0.1f), 0.8f, 1e-6f);
}

TEST(AxisSmoother, ReversalSnapsThroughZeroUnlessSnapIsOff) {
  AxisSmoother snapping;
  hold(snapping, 1.0f, 20);
  EXPECT_NEAR(snapping.update(-1.0f, 0.1f), -0.3f, 1e-6f);

  AxisSmoother gliding;
  gliding.snap = false;
  hold(gliding, 1.0f, 20);
  EXPECT_NEAR(gliding.update(-1.0f, 0.1f), 0.7f, 1e-6f);
}

TEST(AxisSmoother, BadOrHugeTimeStepsDoNotFlingTheAxis) {
  struct Case {
    float dt;
    float expect;
  } cases[] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f}, {5.0f, 0.3f}};
  for (const Case& c : cases) {
    AxisSmoother a;
    EXPECT_NEAR(a.update(1.0f, c.dt), c.expect, 1e-6f) << c.dt;
  }
  AxisSmoother a;
  EXPECT_FLOAT_EQ(a.update(NAN, 0.1f), 0.0f);
}

}  // namespace
