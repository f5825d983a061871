// CameraMovement: drives the camera forward along its own axis at a constant speed; it never
// follows the ball's steering.
#pragma once
#include "platform/script.hpp"

class CameraMovement : public ScriptBase<CameraMovement> {
 private:
  ObjectRef cameraTransform;  // taken from the script's own object when it starts

 public:
  int forceSpeed = 0;

  void Start() override;
  void Update() override;
};
