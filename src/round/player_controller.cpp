#include "round/player_controller.hpp"

#include "platform/script_host.hpp"

namespace {
const glm::vec3 kForward{0.0f, 0.0f, 1.0f};
const glm::vec3 kRight{1.0f, 0.0f, 0.0f};
}  // namespace

void PlayerController::Start() { ballPlayer = gameObject; }

void PlayerController::Update() {
  const InputState& in = eng().input();
  const float player = static_cast<float>(playerSpeed);
  // Each move reads the frame time afresh and multiplies left to right, as the drive is tuned.
  TranslateOwn(ballPlayer, kForward * static_cast<float>(forceSpeed) * DeltaTime());
  TranslateOwn(ballPlayer, kRight * player * in.axis("Horizontal") * DeltaTime());
  TranslateOwn(ballPlayer, kForward * player * in.axis("Vertical") * DeltaTime());
  TranslateOwn(ballPlayer, kRight * player * in.joystickAxis("Horizontal") * DeltaTime());
  TranslateOwn(ballPlayer, kForward * player * in.joystickAxis("Vertical") * DeltaTime());
  if (boolGun) {
    SetActive(gun, true);
    SetActive(gunIcon, true);
  }
}
