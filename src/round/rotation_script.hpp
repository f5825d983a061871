// RotationScript: spins its object about its own up axis at a constant angular speed.
#pragma once
#include "platform/script.hpp"

class RotationScript : public ScriptBase<RotationScript> {
 public:
  float speed = 0.0f;  // degrees per second

  void Update() override;
};
