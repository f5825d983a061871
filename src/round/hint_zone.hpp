// HintZone: a trigger volume on the course that shows a short on-screen hint while the ball is
// inside it, so a hint appears where it applies and goes once the ball has passed.
#pragma once
#include "platform/script.hpp"

class HintZone : public ScriptBase<HintZone> {
 public:
  ObjectRef hint;

  void OnTriggerEnter(ObjectRef other) override;
  void OnTriggerExit(ObjectRef other) override;
};
