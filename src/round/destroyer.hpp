// Destroyer: a colour wall (or target) that destroys a ball of any other colour touching it.
#pragma once
#include "platform/script.hpp"

class Destroyer : public ScriptBase<Destroyer> {
 public:
  OptString colorName;  // this wall's colour, not the ball's

  void OnCollisionEnter(ObjectRef other) override;
};
