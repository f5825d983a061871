// A device axis that eases toward its target instead of jumping: keys and sticks feel like the
// axes players know from other games (ramp up, fall back, snap through zero on a reversal).
#pragma once

class AxisSmoother {
 public:
  // Units per second toward a target away from zero, and back toward zero on release.
  float sensitivity = 3.0f;
  float gravity = 3.0f;
  // Reversing direction starts from 0 at once instead of gliding back through the centre.
  bool snap = true;

  // Advances by `dt` real seconds toward `target` (clamped to [-1, 1]); returns the new value.
  float update(float target, float dt);
  float value() const { return value_; }
  void reset() { value_ = 0.0f; }

 private:
  float value_ = 0.0f;
};
