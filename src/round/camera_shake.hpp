// CameraShake: a short, gentle shake of the camera when the round is lost, so the loss is felt as
// well as seen. It moves only the camera's own offset on its rig, never the rig or anything that
// takes part in play, and it is off when the player asked for reduced motion.
#pragma once
#include <glm/glm.hpp>

#include "platform/script.hpp"

class CameraShake : public ScriptBase<CameraShake> {
 public:
  float amplitude = 0.3f;  // at most this far from rest, in world units, at the start
  float duration = 0.6f;   // real seconds to die away

  void Start() override;
  void Update() override;

  // The offset from the camera's resting place in this frame.
  glm::vec3 offset() const { return offset_; }

 private:
  glm::vec3 rest_{0.0f};
  glm::vec3 offset_{0.0f};
  bool wasLost_ = false;
  float elapsed_ = -1.0f;  // since the loss; below 0 while no shake runs
};
