// FireButtonColor: on the on-screen Fire button, paints the button in the gun's colour every frame
// by the gun's own rule, so the button says what the gun will clear (the renderer adds the
// colour's symbol when colour assist is on).
#pragma once
#include "platform/script.hpp"

class FireButtonColor : public ScriptBase<FireButtonColor> {
 public:
  MaterialRef yellow, orange, red, blue, pink, green, purple, black, white;

  void Update() override;
};
