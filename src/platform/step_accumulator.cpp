#include "platform/step_accumulator.hpp"

#include <algorithm>
#include <cmath>

namespace {
// Frame times summed in floating point land a hair short of a whole step now and then; without
// this tolerance a steady 60 Hz display would run 0 steps in one frame and 2 in the next.
constexpr double kTolerance = 1e-6;
}  // namespace

StepAccumulator::StepAccumulator(double step, double maxFrame)
    : step_(step > 0.0 && std::isfinite(step) ? step : 1.0 / 60.0),
      maxFrame_(std::max(step_, std::isfinite(maxFrame) ? maxFrame : step_)) {}

int StepAccumulator::add(double elapsed) {
  if (!std::isfinite(elapsed)) elapsed = 0.0;
  pending_ += std::clamp(elapsed, 0.0, maxFrame_);
  const int steps = std::max(0, static_cast<int>(std::floor((pending_ + kTolerance) / step_)));
  pending_ -= steps * step_;
  return steps;
}

void StepAccumulator::borrow() { pending_ -= step_; }

double StepAccumulator::alpha() const { return std::clamp(pending_ / step_, 0.0, 1.0); }
