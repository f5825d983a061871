// Star: a star object of the course that removes itself when the ball touches it.
#pragma once
#include "platform/script.hpp"

class Star : public ScriptBase<Star> {
 public:
  void OnTriggerEnter(ObjectRef other) override;
};
