// DestroyerObjects: a sweeper that removes whatever collides with it; meeting the ball ends the
// round as the end of the ground does.
#pragma once
#include "platform/script.hpp"

class DestroyerObjects : public ScriptBase<DestroyerObjects> {
 public:
  void OnCollisionEnter(ObjectRef other) override;
};
