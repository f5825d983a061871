// CameraMovement: drives the camera forward along its own axis at a constant speed; it never
// follows the ball's steering.
#pragma once
#include "platform/script.hpp"

class CameraMovement : public ScriptBase<CameraMovement> {
 public:
  int forceSpeed = 0;

  void Start() override;
  void Update() override;

 private:
  ObjectRef cameraTransform;
};
