#include "round/camera_shake.hpp"

#include <cmath>

#include "platform/script_host.hpp"
#include "round/manager.hpp"

void CameraShake::Start() {
  if (const Object* o = scene().get(gameObject)) rest_ = o->transform.position;
  offset_ = glm::vec3(0.0f);
  wasLost_ = Manager::gameOverBool;
  elapsed_ = -1.0f;
}

void CameraShake::Update() {
  const bool lost = Manager::gameOverBool;
  if (lost && !wasLost_) elapsed_ = 0.0f;
  wasLost_ = lost;
  offset_ = glm::vec3(0.0f);
  if (elapsed_ >= 0.0f) {
    // Real time: the game-over menu may stop the game's clock while the shake plays out.
    elapsed_ += eng().unscaledDeltaTime();
    const float t = duration > 0.0f ? elapsed_ / duration : 1.0f;
    if (t >= 1.0f) {
      elapsed_ = -1.0f;
    } else if (!eng().preferences().reducedMotion) {
      // Two incommensurate wobbles per axis, fading with the square of the time left; each axis
      // reaches at most 1/sqrt(2), so the camera never moves more than `amplitude`.
      const float fade = 0.7071f * (1.0f - t) * (1.0f - t);
      const float s = elapsed_;
      offset_ = amplitude * fade *
                glm::vec3(std::sin(s * 47.0f) * 0.7f + std::sin(s * 83.0f) * 0.3f,
                          std::sin(s * 59.0f + 1.3f) * 0.7f + std::sin(s * 97.0f) * 0.3f, 0.0f);
    }
  }
  if (Object* o = scene().get(gameObject)) o->transform.position = rest_ + offset_;
}
