// Star: a star object of the course that removes itself when the ball touches it, letting its
// sparkle (when it has one) play on where it was.
#pragma once
#include "platform/script.hpp"

class Star : public ScriptBase<Star> {
 public:
  ObjectRef takenEffect;
  // How long the sparkle is kept after the star is taken, in game seconds: its pieces are gone
  // well before.
  static constexpr float kEffectLife = 1.0f;

  void OnTriggerEnter(ObjectRef other) override;
};
