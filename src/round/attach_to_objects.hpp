// AttachToObjects: a platform's carry volume; the ball rides the platform while inside it.
#pragma once
#include "platform/script.hpp"

class AttachToObjects : public ScriptBase<AttachToObjects> {
 public:
  void OnTriggerEnter(ObjectRef other) override;
  void OnTriggerExit(ObjectRef other) override;
};
