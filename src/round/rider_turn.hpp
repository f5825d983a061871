// RiderTurn: a turning platform that turns by how far the ball riding it has come toward its
// centre: up to `degrees` at the centre and back to its resting pose by the time the ball is
// `reach` from it. A rider always leaves on the heading it came in on, whatever its path across
// or its stick, because the platform is at rest again wherever the ball can leave it.
#pragma once
#include "platform/script.hpp"

class RiderTurn : public ScriptBase<RiderTurn> {
 public:
  float degrees = 180.0f;  // the turn with the rider at the centre; the sign gives the sense
  float reach = 5.0f;      // beyond this distance from the centre the platform is at rest

  void Start() override;
  void Update() override;
  void OnTriggerEnter(ObjectRef other) override;
  void OnTriggerExit(ObjectRef other) override;

  // The turn for a rider `distance` from the centre (sideways distance, height ignored).
  float angleAt(float distance) const;

 private:
  glm::quat rest_{1.0f, 0.0f, 0.0f, 0.0f};
  ObjectRef rider_;
};
