// DestroyerObjects: a sweeper that removes whatever collides with it.
#pragma once
#include "platform/script.hpp"

class DestroyerObjects : public ScriptBase<DestroyerObjects> {
 public:
  void OnCollisionEnter(ObjectRef other) override;
};
