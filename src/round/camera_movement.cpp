/*
 * Scales each step by the frame time, so speed holds at any frame rate.
 */
#include "round/camera_movement.hpp"

void CameraMovement::Start() { cameraTransform = gameObject; }

void CameraMovement::Update() {
  TranslateOwn(cameraTransform, glm::vec3(0.0f, 0.0f, 1.0f) * static_cast<float>(forceSpeed) * DeltaTime());
}
