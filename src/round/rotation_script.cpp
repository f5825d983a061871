/*
 * Spins its object by speed times the frame time each frame.
 */
#include "round/rotation_script.hpp"

void RotationScript::Update() { RotateOwn(gameObject, glm::vec3(0.0f, 1.0f, 0.0f), speed * DeltaTime()); }
