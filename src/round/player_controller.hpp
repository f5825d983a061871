// PlayerController: drives the ball forward and by the input axes, and shows an armed gun.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

class PlayerController : public ScriptBase<PlayerController> {
 public:
  int playerSpeed = 0;
  int forceSpeed = 0;

 private:
  ObjectRef ballPlayer;  // taken from the script's own object when it starts

 public:
  ObjectRef gun;
  ObjectRef gunIcon;
  static inline bool& boolGun = ::progress::g_table.boolGun;

  void Start() override;
  void Update() override;
};
