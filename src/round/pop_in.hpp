// PopIn: a UI element that appears with a small pop (a taken star in the HUD): it is shown larger
// and settles to its own size over `duration` real seconds. Under reduced motion it just appears.
#pragma once
#include <glm/glm.hpp>

#include "platform/script.hpp"

class PopIn : public ScriptBase<PopIn> {
 public:
  float scale = 1.4f;      // size at the moment it appears, as a multiple of its own
  float duration = 0.35f;  // real seconds to settle

  void Start() override;
  void Update() override;

  // The size multiple drawn in this frame.
  float current() const { return current_; }

 private:
  glm::vec2 size_{0.0f};
  float elapsed_ = 0.0f;
  float current_ = 1.0f;
  void apply();
};
