// Ammo: a fired round. It wears the gun colour, lives 4 seconds at most, and at its first contact
// removes itself and the object it hit when that object carries the gun colour's tag.
#pragma once
#include "platform/script.hpp"

class Ammo : public ScriptBase<Ammo> {
 public:
  static constexpr float kLifetime = 4.0f;

  MaterialRef yellow, orange, red, blue, pink, green, purple, black, white;

  void Start() override;
  void Update() override;
  void OnCollisionEnter(ObjectRef other) override;
};
