#include "backends/sdl_input/axis_smoother.hpp"

#include <algorithm>
#include <cmath>

namespace {
float moveToward(float from, float to, float step) {
  if (from < to) return std::min(from + step, to);
  return std::max(from - step, to);
}
}  // namespace

float AxisSmoother::update(float target, float dt) {
  if (!std::isfinite(target)) target = 0.0f;
  target = std::clamp(target, -1.0f, 1.0f);
  // Input keeps working while the game is paused, so this runs on real time; a stall or a
  // clock going backwards must not fling the axis.
  if (!std::isfinite(dt) || dt <= 0.0f) return value_;
  dt = std::min(dt, 0.1f);

  if (target == 0.0f) {
    value_ = moveToward(value_, 0.0f, gravity * dt);
    return value_;
  }
  const bool reversed = value_ != 0.0f && (value_ > 0.0f) != (target > 0.0f);
  if (reversed && snap) value_ = 0.0f;
  // Easing off a stick part-way is a release, so it falls at the gravity rate.
  const bool easingOff = !reversed && std::fabs(target) < std::fabs(value_);
  value_ = moveToward(value_, target, (easingOff ? gravity : sensitivity) * dt);
  return value_;
}
